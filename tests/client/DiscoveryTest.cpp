// Device discovery in the device interface directory.
#include "client/DtpClient.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The environment variable points discovery at an empty temporary folder, so real devices on the
// machine cannot affect the result. It applies to the whole process, so TearDown has to clear it.
class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kivo-discovery-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        setenv("KIVO_DEVICE_DIR", folder.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("KIVO_DEVICE_DIR");
        fs::remove_all(folder);
    }
    void Link(const std::string& name, const std::string& target) {
        // The target need not exist, which is how a test registers a device that is gone.
        fs::create_symlink(target, folder / name);
    }

    fs::path folder;
};

TEST_F(DiscoveryTest, NothingRegisteredMeansNoDevice) {
    EXPECT_FALSE(dtp::IsDevicePresent());
    EXPECT_STREQ(dtp::FindDevicePath(), "");
}

TEST_F(DiscoveryTest, FindsTheFirstPresentInterfaceByName) {
    const std::string guid = dtp::DEVICE_INTERFACE_CLASS;
    // By name the dangling "-a-gone" comes first, then "-b-file", which leads to a regular file;
    // both are passed over. "-c" wins over "-d" although it is created later, so the name decides
    // and not the order of creation.
    Link(guid + "-a-gone", "/nonexistent/device");
    std::ofstream(folder / "plain") << "not a device";
    Link(guid + "-b-file", (folder / "plain").string());
    Link("other-class", "/dev/null");
    Link(guid + "-d", "/dev/zero");
    Link(guid + "-c", "/dev/null");
    EXPECT_TRUE(dtp::IsDevicePresent());
    EXPECT_EQ(std::string(dtp::FindDevicePath()), (folder / (guid + "-c")).string());
}

TEST_F(DiscoveryTest, APathTooLongForTheBufferIsPassedOver) {
    // The temporary folder's 26 characters, a slash and 180 more make 207 before any link name is
    // added.
    const fs::path deep = folder / std::string(180, 'd');
    fs::create_directory(deep);
    setenv("KIVO_DEVICE_DIR", deep.c_str(), 1);
    const std::string guid = dtp::DEVICE_INTERFACE_CLASS;
    // The twenty extra characters push this path over the limit. It sorts before "-b", so the
    // search has to skip it and go on, not stop or return a shortened path.
    fs::create_symlink("/dev/null", deep / (guid + "-a" + std::string(20, 'x')));
    EXPECT_FALSE(dtp::IsDevicePresent());
    fs::create_symlink("/dev/null", deep / (guid + "-b"));
    EXPECT_EQ(std::string(dtp::FindDevicePath()), (deep / (guid + "-b")).string());
}

} // namespace

// The private temporary folder: made private, and refused when it is not.
#include "platform/Platform.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <system_error>

namespace platform {
namespace {

// Runs PrivateTempFolder against a fresh runtime folder, to which the fixture points
// XDG_RUNTIME_DIR for the length of one test. One test lets the function create its folder and
// looks at the mode; the other puts something unfit in its place first and expects an exception.
class PrivateTempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kivo-runtime-XXXXXX").string();
        m_runtime = mkdtemp(pattern.data());
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // Copied at once, because the setenv below may invalidate the pointer from getenv.
        m_oldRuntime = old ? old : "";
        setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    }
    void TearDown() override {
        if (m_oldRuntime.empty()) {
            unsetenv("XDG_RUNTIME_DIR");
        } else {
            setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
        }
        std::filesystem::remove_all(m_runtime);
    }

    std::filesystem::path m_runtime;
    std::string m_oldRuntime;
};

TEST_F(PrivateTempFolderTest, IsCreatedPrivate) {
    const std::string folder = PrivateTempFolder();
    EXPECT_EQ(folder, m_runtime.string() + "/kivo-temp/");
    struct stat status {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // A second call must accept the folder the first one made.
    EXPECT_EQ(PrivateTempFolder(), folder);
}

TEST_F(PrivateTempFolderTest, RefusesAFolderOthersCanReach) {
    const auto folder = m_runtime / "kivo-temp";
    std::filesystem::create_directory(folder);
    // Set explicitly, since the mode of a new folder depends on the umask.
    chmod(folder.c_str(), 0755);
    EXPECT_THROW(PrivateTempFolder(), std::system_error);
    std::filesystem::remove(folder);
    // The link's target came from mkdtemp with mode 0700, so a check that followed the link would
    // find nothing wrong.
    std::filesystem::create_directory_symlink(m_runtime, folder);
    EXPECT_THROW(PrivateTempFolder(), std::system_error);
}

} // namespace
} // namespace platform

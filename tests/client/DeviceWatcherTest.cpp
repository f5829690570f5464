// The device watcher: interfaces coming and going, other names left alone, and
// directories that appear, vanish and come back under it.
#include "client/DtpClient.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Held as a std::string so that suffixes can be appended. A link counts as a device interface when
// its name begins with this class.
const std::string kGuid = dtp::DEVICE_INTERFACE_CLASS;

// Waits up to `ms` for the watcher's descriptor, then reads what happened.
bool ChangedWithin(dtp::CDeviceWatcher& watcher, int ms) {
    // False covers two cases: the descriptor stayed quiet, or it became readable but TakeChanges
    // found nothing that concerns an interface.
    pollfd entry{watcher.Descriptor(), POLLIN, 0};
    if (poll(&entry, 1, ms) != 1) {
        return false;
    }
    return watcher.TakeChanges();
}

class DeviceWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this buffer, so it must be a modifiable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/kivo-watcher-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
};

TEST_F(DeviceWatcherTest, InterfacesComingAndGoingAreNoticedOthersAreNot) {
    dtp::CDeviceWatcher watcher({root.string() + "/"});
    ASSERT_GE(watcher.Descriptor(), 0);
    EXPECT_FALSE(watcher.TakeChanges());

    fs::create_symlink("/dev/null", root / "other-class");
    std::ofstream(root / "notes.txt") << "x";
    EXPECT_FALSE(ChangedWithin(watcher, 100));

    fs::create_symlink("/dev/null", root / (kGuid + "-a"));
    EXPECT_TRUE(ChangedWithin(watcher, 1000));
    // A change is reported once; taking it clears it.
    EXPECT_FALSE(watcher.TakeChanges());

    // Renaming an interface to another name counts as its removal.
    fs::rename(root / (kGuid + "-a"), root / "renamed-away");
    EXPECT_TRUE(ChangedWithin(watcher, 1000));
    // The link is gone again before anyone looks, but its coming and going still count. Both are
    // taken in one call, so nothing is left for the check after it.
    fs::create_symlink("/dev/zero", root / (kGuid + "-b"));
    fs::remove(root / (kGuid + "-b"));
    EXPECT_TRUE(ChangedWithin(watcher, 1000));
    EXPECT_FALSE(ChangedWithin(watcher, 100));
}

// The per-user directory may not exist when the program starts: the simulator
// creates it, several levels deep, and may remove it again.
TEST_F(DeviceWatcherTest, FollowsADirectoryThatAppearsVanishesAndComesBack) {
    // Neither of the two levels exists yet, so the watcher has to start from a directory above
    // them and follow each level as it appears.
    const fs::path devices = root / "run" / "kivo";
    dtp::CDeviceWatcher watcher({devices.string() + "/"});
    fs::create_directories(root / "unrelated");
    EXPECT_FALSE(ChangedWithin(watcher, 100));

    fs::create_directories(devices);
    EXPECT_TRUE(ChangedWithin(watcher, 1000));
    // Creating several levels can be reported more than once. Draining until 100 ms pass quietly
    // makes sure that the next success comes from the new link.
    while (ChangedWithin(watcher, 100)) {
    }
    fs::create_symlink("/dev/null", devices / (kGuid + "-a"));
    EXPECT_TRUE(ChangedWithin(watcher, 1000));

    fs::remove_all(root / "run");
    EXPECT_TRUE(ChangedWithin(watcher, 1000));
    while (ChangedWithin(watcher, 100)) {
    }
    fs::create_directories(devices);
    // The link is made before the watcher has read anything about the new directory, so a change
    // has to be reported even if no watch was in place there yet.
    fs::create_symlink("/dev/null", devices / (kGuid + "-b"));
    EXPECT_TRUE(ChangedWithin(watcher, 1000));
    while (ChangedWithin(watcher, 100)) {
    }
    // This removal can only be noticed if the watcher now follows the recreated directory and not
    // the deleted one.
    fs::remove(devices / (kGuid + "-b"));
    EXPECT_TRUE(ChangedWithin(watcher, 1000));
}

TEST_F(DeviceWatcherTest, TheStandardDirectoriesAreWatchedByDefault) {
    // The variable is needed only while the watcher is constructed. It is cleared right away, and
    // the link created afterwards must still be noticed.
    setenv("KIVO_DEVICE_DIR", (root.string() + "/").c_str(), 1);
    dtp::CDeviceWatcher watcher;
    unsetenv("KIVO_DEVICE_DIR");
    fs::create_symlink("/dev/null", root / (kGuid + "-a"));
    EXPECT_TRUE(ChangedWithin(watcher, 1000));
}

} // namespace

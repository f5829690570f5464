// The command-line client end to end against kivo-device.
#include "DeviceProcess.h"
#include "KivoRun.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Starts kivo through a shell against a kivo-device process and judges it by exit status, printed
// text and the files left on both sides. The device's storage is a plain folder on the PC, so
// results are checked there directly and not only through the client. The tests expect status 1
// for a failed operation, 2 for a wrong command line and 3 when no device is found. Those needing
// special device options or no device at all do without the fixture and set up their own
// surroundings.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(device.Ready()); }
    DeviceProcess device;
};

TEST_F(CliTest, PutAndGetRoundTrip) {
    const fs::path local = device.Scratch("local");
    std::string bytes(700000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 + i / 1000);
    }
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before kivo reads it.
    std::ofstream(local / "song.mp3", std::ios::binary) << bytes;
    KivoRun run = Kivo("mkdir '\\My Flash Disk\\MP3'");
    ASSERT_EQ(run.status, 0) << run.out;
    // The trailing backslash names a folder as the target, and the file keeps its own name in it.
    run = Kivo("put " + (local / "song.mp3").string() + " '\\My Flash Disk\\MP3\\'");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(ReadAll(device.Folder() / "My Flash Disk" / "MP3" / "song.mp3") == bytes)
        << "contents differ";
    run = Kivo("ls '\\My Flash Disk\\MP3'");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("700000"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("song.mp3"), std::string::npos) << run.out;
    const fs::path back = device.Scratch("back");
    run = Kivo("get '\\My Flash Disk\\MP3\\song.mp3' " + back.string());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(ReadAll(back / "song.mp3") == bytes) << "contents differ";
    EXPECT_EQ(Kivo("mv '\\My Flash Disk\\MP3\\song.mp3' '\\My Flash Disk\\MP3\\tune.mp3'").status,
              0);
    // The copy goes outside MP3, so stat has something to find that does not depend on the folder
    // deleted below.
    EXPECT_EQ(Kivo("cp '\\My Flash Disk\\MP3\\tune.mp3' '\\My Flash Disk\\tune.mp3'").status, 0);
    run = Kivo("stat '\\My Flash Disk\\tune.mp3'");
    EXPECT_NE(run.out.find("700000 bytes"), std::string::npos) << run.out;
    // The folder still holds tune.mp3 at this point, so this checks removal with contents and not
    // just of an empty folder.
    EXPECT_EQ(Kivo("rm -r '\\My Flash Disk\\MP3'").status, 0);
    EXPECT_FALSE(fs::exists(device.Folder() / "My Flash Disk" / "MP3"));
    run = Kivo("df");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("bytes free"), std::string::npos) << run.out;
}

TEST_F(CliTest, VerifiedRoundTrip) {
    const fs::path local = device.Scratch("local");
    std::string bytes(600000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 31 + i / 4096);
    }
    std::ofstream(local / "clip.avi", std::ios::binary) << bytes;
    // Both directions run with --verify, so a mismatch kivo detects itself would show in the
    // status; the bytes are compared here as well.
    KivoRun run = Kivo("put --verify " + (local / "clip.avi").string() + " '\\My Flash Disk\\'");
    ASSERT_EQ(run.status, 0) << run.out;
    const fs::path back = device.Scratch("back");
    run = Kivo("get --verify '\\My Flash Disk\\clip.avi' " + back.string());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(ReadAll(back / "clip.avi") == bytes) << "contents differ";
}

TEST_F(CliTest, FailuresSayWhyAndExitNonZero) {
    // The target of the failing download exists already, which lets the test see that a failure
    // neither replaces nor empties it.
    const fs::path kept = device.Scratch("x") / "kept.mp3";
    std::ofstream(kept) << "mine";
    KivoRun run = Kivo("get '\\My Flash Disk\\none.mp3' " + kept.string());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("Transmit Path Not Exists"), std::string::npos) << run.out;
    EXPECT_EQ(ReadAll(kept), "mine");
    // One entry means that only kept.mp3 is there: the failed download left no partial file beside
    // it.
    EXPECT_EQ(std::distance(fs::directory_iterator(kept.parent_path()), {}), 1);
    run = Kivo("rmdir '\\My Flash Disk\\none'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("DeleteFile Failure"), std::string::npos) << run.out;
    run = Kivo("get");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("kivo get --help"), std::string::npos) << run.out;
    EXPECT_EQ(Kivo("frobnicate").status, 2);
    EXPECT_EQ(Kivo("ls -z").status, 2);
    // A name taken from the device path that would leave the folder is refused.
    run = Kivo("get '\\My Flash Disk\\..' " + device.Scratch("y").string());
    EXPECT_EQ(run.status, 1) << run.out;
}

TEST(CliOnAFullDevice, UploadBeyondTheFreeSpaceIsRefusedAndLeavesNothing) {
    // With 4096 bytes free, 5000 bytes must be refused and 4000 accepted. The second upload also
    // shows that the refusal did not leave the device unusable.
    DeviceProcess device({"--free-hdd", "4096"});
    ASSERT_TRUE(device.Ready());
    const fs::path local = device.Scratch("local") / "big.mp3";
    std::ofstream(local, std::ios::binary) << std::string(5000, 'b');
    KivoRun run = Kivo("put " + local.string() + " '\\My Flash Disk\\'");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("FileSize Exceed Limit"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(device.Folder() / "My Flash Disk" / "big.mp3"));
    std::ofstream(local, std::ios::binary) << std::string(4000, 's');
    run = Kivo("put " + local.string() + " '\\My Flash Disk\\'");
    EXPECT_EQ(run.status, 0) << run.out;
}

TEST_F(CliTest, EveryCommandExplainsItself) {
    for (const char* name :
         {"ls", "get", "put", "rm", "rmdir", "mkdir", "mv", "cp", "df", "stat", "contacts"}) {
        const KivoRun run = Kivo(std::string(name) + " --help");
        EXPECT_EQ(run.status, 0) << name;
        // rfind with position 0 can match only at the start, so the usage line has to be the first
        // thing printed.
        EXPECT_EQ(run.out.rfind(std::string("Usage: kivo ") + name, 0), 0u) << run.out;
    }
    EXPECT_EQ(Kivo("--help").status, 0);
}

TEST(CliWithoutDevice, SaysSoInOneLine) {
    char pattern[] = "/tmp/kivo-none-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Points kivo to an empty directory, where no device is registered. The child process inherits
    // the variable, so it has to be set before Kivo is called.
    setenv("KIVO_DEVICE_DIR", pattern, 1);
    const KivoRun run = Kivo("ls");
    EXPECT_EQ(run.status, 3);
    // Exactly one line break: the message must not be followed by usage text or a second line.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    fs::remove_all(pattern);
}

// kivo --wait against a device directory that does not exist yet: a second
// after kivo started waiting, the directory is made and the device registers.
TEST(CliWaitingForDevice, RunsOnceTheDeviceRegisters) {
    char pattern[] = "/tmp/kivo-wait-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    // The folder "waited" is what ls should list later, which proves that the answer came from
    // this device.
    fs::create_directories(root / "device" / "My Flash Disk" / "waited");
    setenv("KIVO_DEVICE_DIR", (root / "later" / "devices").c_str(), 1);
    const std::string device = DeviceProcess::Binary("kivo-device") + " " +
                               (root / "device").string() + " >/dev/null 2>&1";
    // The subshell sleeps, makes the directory and then becomes the device through exec, so $! is
    // the device's own process and kill reaches it. The status of kivo is saved at once, because
    // kill and wait would overwrite $? before the final exit.
    const KivoRun run =
        RunShell("(sleep 1; mkdir -p " + (root / "later" / "devices").string() + "; exec " +
                 device + ") & device=$!; " + DeviceProcess::Binary("kivo") +
                 " --wait=60 ls '\\My Flash Disk'; status=$?; "
                 "kill $device; wait $device; exit $status");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("waited"), std::string::npos) << run.out;
    fs::remove_all(root);
}

TEST(CliWaitingForDevice, GivesUpAfterItsLimit) {
    char pattern[] = "/tmp/kivo-wait-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    setenv("KIVO_DEVICE_DIR", pattern, 1);
    const auto start = std::chrono::steady_clock::now();
    KivoRun run = Kivo("--wait=1 df");
    // Only a lower bound is checked, so a slow machine cannot fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(run.status, 3) << run.out;
    EXPECT_NE(run.out.find("no device appeared within 1 s"), std::string::npos) << run.out;
    // A limit that is not a whole number of seconds is a wrong command line.
    for (const char* wrong : {"--wait=", "--wait=soon", "--wait=-1", "--wait=1.5", "--waiting"}) {
        // "--waiting" is in the list to show that an option merely beginning with --wait is not
        // taken for it.
        run = Kivo(std::string(wrong) + " df");
        EXPECT_EQ(run.status, 2) << wrong << ": " << run.out;
    }
    fs::remove_all(pattern);
}

} // namespace

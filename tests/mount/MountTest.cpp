// kivo mount end to end against kivo-device: trees copied in and out with cp and
// rsync and compared with diff, find and du; renames, deletes, appends and reads
// at an offset; names the device cannot hold, a full device, a write-protected
// card; listings that answer while a large file is read or written; and an
// unplug in the middle of a copy each way, then the device plugged back in under
// the same mount.
#include "DeviceProcess.h"
#include "KivoRun.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The sorted relative paths below a folder, one a line.
std::string Tree(const fs::path& folder) {
    return RunShell("cd " + Quoted(folder) + " && find . | LC_ALL=C sort").out;
}

// The device mounted on a scratch folder for as long as the object lives.
class Mounted {
public:
    explicit Mounted(DeviceProcess& device) : point(device.Scratch("mnt")) {
        const KivoRun run = Kivo("mount " + Quoted(point));
        status = run.status;
        message = run.out;
    }
    ~Mounted() {
        RunShell("fusermount3 -u " + Quoted(point) + " || fusermount3 -uz " + Quoted(point));
    }
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;

    fs::path point;
    int status = -1;
    std::string message;
};

class MountTest : public ::testing::Test {
protected:
    void Start(const std::vector<std::string>& options = {}) {
        device = std::make_unique<DeviceProcess>(options);
        ASSERT_TRUE(device->Ready());
        served = device->Folder() / "My Flash Disk";
        local = device->Scratch("local");
        mounted = std::make_unique<Mounted>(*device);
        ASSERT_EQ(mounted->status, 0) << mounted->message;
        flash = mounted->point / "My Flash Disk";
    }
    void TearDown() override {
        mounted.reset();
        device.reset();
    }

    std::unique_ptr<DeviceProcess> device;
    std::unique_ptr<Mounted> mounted;
    fs::path served;
    fs::path local;
    fs::path flash;
};

TEST_F(MountTest, CopiesTreesBothWaysWithCpAndRsync) {
    Start();
    const fs::path tree = local / "tree";
    // Larger than two chunks of the chunked transfers, with a short last one.
    WriteFile(tree / "MP3" / "song.mp3", RandomBytes(600000, 1));
    WriteFile(tree / "MP3" / "empty.txt", "");
    WriteFile(tree / "Docs" / "Deep" / "note.txt", "a note\n");
    fs::create_directories(tree / "Empty folder");

    KivoRun run = RunShell("cp -r " + Quoted(tree) + " " + Quoted(flash / "cp-in"));
    ASSERT_EQ(run.status, 0) << run.out;
    run = RunShell("diff -r " + Quoted(tree) + " " + Quoted(served / "cp-in"));
    EXPECT_EQ(run.status, 0) << run.out;
    run = RunShell("rsync -r " + Quoted(tree) + "/ " + Quoted(flash / "rsync-in"));
    ASSERT_EQ(run.status, 0) << run.out;
    run = RunShell("diff -r " + Quoted(tree) + " " + Quoted(served / "rsync-in"));
    EXPECT_EQ(run.status, 0) << run.out;

    run = RunShell("cp -r " + Quoted(flash / "cp-in") + " " + Quoted(local / "cp-out"));
    ASSERT_EQ(run.status, 0) << run.out;
    run = RunShell("diff -r " + Quoted(tree) + " " + Quoted(local / "cp-out"));
    EXPECT_EQ(run.status, 0) << run.out;
    run = RunShell("rsync -r " + Quoted(flash / "rsync-in") + "/ " + Quoted(local / "rsync-out"));
    ASSERT_EQ(run.status, 0) << run.out;
    run = RunShell("diff -r " + Quoted(tree) + " " + Quoted(local / "rsync-out"));
    EXPECT_EQ(run.status, 0) << run.out;

    // The whole device read through the mount is the served folder, and holds no
    // temporary file of a safe replace or of rsync.
    run = RunShell("diff -r " + Quoted(mounted->point) + " " + Quoted(device->Folder()));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(Tree(mounted->point), Tree(device->Folder()));
    EXPECT_EQ(RunShell("find " + Quoted(device->Folder()) + " -name '*kivo*' -o -name '.*.*'").out,
              "");
    run = RunShell("du -b --apparent-size " + Quoted(flash / "cp-in" / "MP3" / "song.mp3"));
    EXPECT_EQ(run.out.substr(0, run.out.find('\t')), "600000") << run.out;
    run = RunShell("du -s " + Quoted(mounted->point));
    EXPECT_EQ(run.status, 0) << run.out;
}

TEST_F(MountTest, RenamesDeletesAppendsAndReadsAtAnOffset) {
    // The mount's requests are traced, to tell the reads at an offset from the
    // download of a whole file.
    const fs::path trace =
        fs::temp_directory_path() / ("kivo-mount-trace-" + std::to_string(getpid()));
    setenv("KIVO_TRACE", trace.c_str(), 1);
    Start();
    unsetenv("KIVO_TRACE");
    // Reads far enough from the start are not taken for a file being read through.
    const std::string bytes = RandomBytes(1500000, 2);
    WriteFile(served / "a.bin", bytes);
    WriteFile(served / "b.txt", "old");

    KivoRun run = RunShell("mv " + Quoted(flash / "a.bin") + " " + Quoted(flash / "c.bin"));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_FALSE(fs::exists(served / "a.bin"));
    EXPECT_TRUE(ReadAll(served / "c.bin") == bytes);

    // A rename over an existing file replaces it; one that changes the case only
    // renames the same entry.
    run = RunShell("mv " + Quoted(flash / "c.bin") + " " + Quoted(flash / "b.txt") + " && mv " +
                   Quoted(flash / "b.txt") + " " + Quoted(flash / "B.TXT"));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(Tree(served), ".\n./B.TXT\n");
    EXPECT_TRUE(ReadAll(served / "B.TXT") == bytes);

    // Reads at offsets, as a player's seek or tail makes them, go through the
    // device's seek and read requests.
    run = RunShell("dd if=" + Quoted(flash / "B.TXT") + " bs=1000 skip=1200 count=3 status=none");
    EXPECT_TRUE(run.out == bytes.substr(1200000, 3000));
    run = RunShell("tail -c 5000 " + Quoted(flash / "B.TXT"));
    EXPECT_TRUE(run.out == bytes.substr(bytes.size() - 5000));
    const std::string traced = ReadAll(trace);
    fs::remove(trace);
    EXPECT_NE(traced.find("send type 78 "), std::string::npos) << "no seek request";
    EXPECT_NE(traced.find("send type 73 "), std::string::npos) << "no read request";
    EXPECT_EQ(traced.find("send type 18 "), std::string::npos) << "a whole download";

    run = RunShell("echo hello > " + Quoted(flash / "B.TXT") + " && echo more >> " +
                   Quoted(flash / "B.TXT") + " && cat " + Quoted(flash / "B.TXT"));
    EXPECT_EQ(run.out, "hello\nmore\n");
    EXPECT_EQ(ReadAll(served / "B.TXT"), "hello\nmore\n");

    run = RunShell("mkdir " + Quoted(flash / "dir") + " && touch " + Quoted(flash / "dir" / "f") +
                   " && rmdir " + Quoted(flash / "dir"));
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.out.find("Directory not empty"), std::string::npos) << run.out;
    run = RunShell("rm -r " + Quoted(flash / "dir") + " && rm " + Quoted(flash / "B.TXT"));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(Tree(served), ".\n");
}

TEST_F(MountTest, NamesTheDeviceCannotHoldAreInvalid) {
    Start();
    WriteFile(served / "ok.txt", "ok");
    for (const std::string& command :
         {"touch " + Quoted(flash / "a:b"), "mkdir " + Quoted(flash / "what?"),
          "touch " + Quoted(flash / "trailing.")}) {
        const KivoRun run = RunShell(command);
        EXPECT_NE(run.status, 0) << command;
        EXPECT_NE(run.out.find("Invalid argument"), std::string::npos) << command << run.out;
    }
    // mv words the refused rename its own way.
    const KivoRun run = RunShell("mv " + Quoted(flash / "ok.txt") + " " + Quoted(flash / "x|y"));
    EXPECT_NE(run.status, 0) << run.out;
    EXPECT_EQ(Tree(served), ".\n./ok.txt\n");
}

TEST_F(MountTest, FullDeviceRefusesWithNoSpaceAndKeepsTheOldFile) {
    Start({"--free-hdd", "100000"});
    WriteFile(served / "old.bin", "old");
    WriteFile(local / "big.bin", RandomBytes(300000, 3));
    WriteFile(local / "small.bin", RandomBytes(1000, 4));

    for (const char* target : {"new.bin", "old.bin"}) {
        const KivoRun run =
            RunShell("cp " + Quoted(local / "big.bin") + " " + Quoted(flash / target));
        EXPECT_NE(run.status, 0) << target;
        EXPECT_NE(run.out.find("No space left on device"), std::string::npos) << run.out;
    }
    EXPECT_FALSE(fs::exists(served / "new.bin"));
    EXPECT_EQ(ReadAll(served / "old.bin"), "old");
    const KivoRun run = RunShell("cp " + Quoted(local / "small.bin") + " " + Quoted(flash));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(ReadAll(served / "small.bin"), ReadAll(local / "small.bin"));
}

TEST_F(MountTest, WriteProtectedCardIsReadOnly) {
    Start({"--card-read-only"});
    const fs::path card = mounted->point / "Storage Card";
    WriteFile(local / "f.txt", "text");
    for (const std::string& command :
         {"cp " + Quoted(local / "f.txt") + " " + Quoted(card), "mkdir " + Quoted(card / "new")}) {
        const KivoRun run = RunShell(command);
        EXPECT_NE(run.status, 0) << command;
        EXPECT_NE(run.out.find("Read-only file system"), std::string::npos) << command << run.out;
    }
    EXPECT_EQ(Tree(device->Folder() / "Storage Card"), ".\n");
    // The flash disk takes files as before.
    const KivoRun run = RunShell("cp " + Quoted(local / "f.txt") + " " + Quoted(flash));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(ReadAll(served / "f.txt"), "text");
}

// While a large file travels through the mount, listings of folders never
// listed before answer within a few chunks' time at the link's rate rather than
// waiting for the whole file; the file arrives whole either way.
TEST_F(MountTest, ListingsAnswerWhileALargeFileIsReadOrWritten) {
    // At 2 MB/s a chunk takes about 130 ms and the file about 4 s.
    Start({"--speed", "2000000"});
    const std::string bytes = RandomBytes(8 * 1024 * 1024, 6);
    WriteFile(served / "big.bin", bytes);
    WriteFile(local / "big.bin", bytes);
    constexpr int kFolders = 40;
    for (int folder = 0; folder < kFolders; ++folder) {
        WriteFile(served / ("folder" + std::to_string(folder)) / "inside.txt", "x");
    }
    // Generous for a loaded machine, yet a fraction of the file's time.
    constexpr auto kBound = std::chrono::milliseconds(1200);
    struct Case {
        const char* what;
        std::string command;
        fs::path copy;
    };
    const std::vector<Case> cases = {
        {"read", "cat " + Quoted(flash / "big.bin") + " > " + Quoted(local / "out.bin"),
         local / "out.bin"},
        {"written", "cp " + Quoted(local / "big.bin") + " " + Quoted(flash / "copy.bin"),
         served / "copy.bin"},
    };
    int folder = 0;
    for (const Case& test : cases) {
        auto transfer = std::async(std::launch::async, [&] { return RunShell(test.command); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<std::chrono::milliseconds> waits;
        std::string listed;
        while (transfer.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready &&
               folder < kFolders) {
            const auto start = std::chrono::steady_clock::now();
            const KivoRun run =
                RunShell("ls " + Quoted(flash / ("folder" + std::to_string(folder++))));
            waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start));
            EXPECT_EQ(run.out, "inside.txt\n") << test.what;
            listed += RunShell("ls " + Quoted(flash)).out;
        }
        const KivoRun run = transfer.get();
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_TRUE(ReadAll(test.copy) == bytes) << test.what;
        for (const auto wait : waits) {
            EXPECT_LT(wait, kBound)
                << "a listing waited " << wait.count() << " ms while a file was " << test.what;
        }
        // Without a few listings while the file travelled, nothing was shown.
        EXPECT_GE(waits.size(), 3U) << test.what << ": the transfer ended too soon";
        // A file being sent never shows under a temporary name.
        EXPECT_EQ(listed.find("kivo"), std::string::npos) << listed;
    }
}

TEST_F(MountTest, UnplugEndsCopiesWithIoErrorAndReplugWorksWithoutRemounting) {
    const std::string bytes = RandomBytes(4000000, 5);
    Start({"--unplug-after", "1500000"});
    WriteFile(served / "big.bin", bytes);
    WriteFile(served / "keep.bin", "keep");

    // Reading: cp ends with an I/O error, well within the bound users expect.
    KivoRun run = RunShell("timeout 10 cp " + Quoted(flash / "big.bin") + " " + Quoted(local));
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.status, 124) << "cp hung after the unplug";
    EXPECT_NE(run.out.find("Input/output error"), std::string::npos) << run.out;
    run = RunShell("timeout 10 ls " + Quoted(mounted->point));
    EXPECT_NE(run.out.find("Input/output error"), std::string::npos) << run.out;

    // Plugged back in (and unplugged again in the middle of a write): the old
    // file stays whole and nothing half-written takes its name.
    ASSERT_TRUE(device->Replug({"--unplug-after", "1500000"}));
    WriteFile(local / "new.bin", bytes);
    run = RunShell("timeout 10 cp " + Quoted(local / "new.bin") + " " + Quoted(flash / "keep.bin"));
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.status, 124) << "cp hung after the unplug";
    EXPECT_NE(run.out.find("Input/output error"), std::string::npos) << run.out;

    // A new file cut off the same way does not appear at all.
    ASSERT_TRUE(device->Replug({"--unplug-after", "1500000"}));
    run =
        RunShell("timeout 10 cp " + Quoted(local / "new.bin") + " " + Quoted(flash / "fresh.bin"));
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.status, 124) << "cp hung after the unplug";

    ASSERT_TRUE(device->Replug());
    run = RunShell("cat " + Quoted(flash / "keep.bin"));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "keep");
    run = RunShell("cmp " + Quoted(flash / "big.bin") + " " + Quoted(local / "new.bin"));
    EXPECT_EQ(run.status, 0) << run.out;
    // What the interrupted write left on the device is gone after the reconnection.
    EXPECT_EQ(Tree(served), ".\n./big.bin\n./keep.bin\n");
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) {
        std::printf("mount_test skipped: /dev/fuse cannot be opened, so nothing can be mounted\n");
        return 77;
    }
    close(fuse);
    if (RunShell("command -v fusermount3").status != 0) {
        std::printf("mount_test skipped: fusermount3 is missing (Debian package fuse3)\n");
        return 77;
    }
    return RUN_ALL_TESTS();
}

// kivo get and put as batches end to end: several sources, device patterns, the
// summary and exit status, skip-existing moving no file data (counted in the
// trace), and an upload over an existing file interrupted by an unplug or a
// SIGKILL, which must leave the old file whole and no temporary file after the
// next command.
#include "DeviceProcess.h"
#include "KivoRun.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program. Both direct posix_spawn calls below pass it on, so
// a child started that way sees the same environment as the test process.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so it is flushed and closed when the statement ends, and a kivo
// started on the next line finds the bytes on disk. A file already there is truncated first, which
// lets the tests put an old version back under the same name.
void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Fills the string with seed + i * 13 + i / 5000, cut to one byte. With seed 'o' (111), byte 0 is
// 111, byte 1 is 124 and byte 5000 is 65112 mod 256 = 88. The i / 5000 term breaks the 256-byte
// cycle of i * 13, so the sequence repeats only after 1,280,000 bytes and a chunk written at the
// wrong offset shows up. Two seeds from one to 255 apart differ at every position, so old and new
// contents cannot be mistaken for each other.
std::string Pattern(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(seed + i * 13 + i / 5000);
    }
    return bytes;
}

// Walks the subfolders too, so a temporary left deeper in the tree is found. rfind with start 0
// can match at the first character only, which makes it a prefix test: "~kivo-1" counts,
// "a~kivo-1" does not.
bool HasTemporary(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("~kivo-", 0) == 0) {
            return true;
        }
    }
    return false;
}

// Counts occurrences, which equals lines as long as the part stands at most once on a line.
// Callers end the part with a space so that "send type 8" followed by another digit is not taken
// for type 8. The search resumes one character further on, so overlapping matches count as well.
std::size_t CountLines(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// A second kivo-device serving the same folder in the same device directory, as
// when the user plugs the device in again.
class Replugged {
public:
    // Returns once the new process has printed a line or closed its output, so a kivo command may
    // follow directly. The first process must be gone by then, which is why the tests call
    // device.Wait() before they create this object.
    explicit Replugged(const fs::path& folder) {
        const std::string program = DeviceProcess::Binary("kivo-device");
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the write end of the pipe. The read end is closed in
        // the child because it belongs to the parent alone.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // posix_spawn takes non-const pointers and finds the end of the list by the null. The
        // strings are owned by program and folder, which outlive the call.
        std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                                   const_cast<char*>(folder.c_str()), nullptr};
        posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to give up its own write end before reading. With it open, a child that
        // exits without printing a newline would never produce an end of file and the loop below
        // would hang.
        close(out[1]);
        char c = 0;
        // Reads byte by byte up to the first newline, taken as the sign that the device is up. End
        // of file or an error makes read return something other than 1 and ends the wait too.
        while (read(out[0], &c, 1) == 1 && c != '\n') {
        }
        close(out[0]);
    }
    ~Replugged() {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    // A copy would hold the same process id, and both destructors would signal and wait for it.
    Replugged(const Replugged&) = delete;
    Replugged& operator=(const Replugged&) = delete;

private:
    pid_t m_pid = -1;
};

// GoogleTest builds a new fixture for each TEST_F, so the tests here share no device and no files.
// Tests that need device options such as --unplug-after use plain TEST and create their own
// DeviceProcess.
class CopyCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works with unset
        // paths.
        ASSERT_TRUE(device.Ready());
        local = device.Scratch("local");
        // The PC-side view of what kivo addresses as \My Flash Disk. Through it the tests plant
        // and inspect device files without going through the program under test.
        flash = device.Folder() / "My Flash Disk";
    }
    DeviceProcess device;
    fs::path local;
    fs::path flash;
};

TEST_F(CopyCliTest, SeveralSourcesPatternsSummaryAndExitStatus) {
    WriteAll(local / "a.mp3", "aaa");
    WriteAll(local / "b.mp3", "bbbb");
    WriteAll(local / "c.txt", "cc");
    // The single quotes are for the shell: they hold the path together at its spaces and keep the
    // backslashes literal. Commands started with posix_spawn further down pass the same path
    // without quotes.
    ASSERT_EQ(Kivo("mkdir '\\My Flash Disk\\MP3'").status, 0);
    KivoRun run = Kivo("put " + (local / "a.mp3").string() + " " + (local / "b.mp3").string() +
                       " " + (local / "c.txt").string() + " '\\My Flash Disk\\MP3'");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("3 copied, 0 skipped, 0 failed"), std::string::npos) << run.out;
    const fs::path back = device.Scratch("back");
    run = Kivo("get '\\My Flash Disk\\MP3\\*.mp3' " + back.string());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(ReadAll(back / "a.mp3"), "aaa");
    EXPECT_EQ(ReadAll(back / "b.mp3"), "bbbb");
    // Shows that the pattern picked by extension and did not take the whole folder. It also makes
    // the later check on c.txt meaningful, since the file is not in the folder yet.
    EXPECT_FALSE(fs::exists(back / "c.txt"));
    // One missing source fails the run, the others are still copied.
    run =
        Kivo("get '\\My Flash Disk\\MP3\\none.mp3' '\\My Flash Disk\\MP3\\c.txt' " + back.string());
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("1 copied, 0 skipped, 1 failed"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("none.mp3: Transmit Path Not Exists"), std::string::npos) << run.out;
    EXPECT_EQ(ReadAll(back / "c.txt"), "cc");
    // Several sources need a folder to go into.
    run = Kivo("get '\\My Flash Disk\\MP3\\a.mp3' '\\My Flash Disk\\MP3\\b.mp3' " +
               (back / "nofolder").string());
    EXPECT_EQ(run.status, 1) << run.out;
    // A wrong command line gives status 2, apart from the status 1 of a run whose copies failed.
    EXPECT_EQ(Kivo("put --frobnicate a b").status, 2);
}

// A full PC file system is named as the cause, the file there before stays whole
// and the batch goes on with the next file.
TEST_F(CopyCliTest, FullPcDiskIsNamedAndKeepsTheOldFile) {
    const fs::path small = device.Scratch("small");
    if (mount("kivo-test", small.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
    }
    // The mount holds 1,048,576 bytes, so the 3,000,000 of big.bin cannot fit while the 6 of
    // little.bin can. The old file is written after mounting, because a file put there before
    // would be hidden under the mount.
    WriteAll(flash / "big.bin", Pattern(3000000, 'b'));
    WriteAll(flash / "little.bin", "little");
    WriteAll(small / "big.bin", "old");
    const KivoRun run =
        Kivo("get '\\My Flash Disk\\big.bin' '\\My Flash Disk\\little.bin' " + small.string());
    // The contents vanish with the mount, so they are read before umount and judged after it. No
    // ASSERT stands between mount and umount: one that failed would return early and leave the
    // file system mounted.
    const std::string little = ReadAll(small / "little.bin");
    const std::string old = ReadAll(small / "big.bin");
    umount(small.c_str());
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("big.bin: no space left on the PC"), std::string::npos) << run.out;
    EXPECT_EQ(old, "old");
    EXPECT_EQ(little, "little");
}

TEST_F(CopyCliTest, SkipExistingMovesNoFileData) {
    // The three files have the same size but different seeds, so a file landing in the wrong
    // folder would be noticed by its contents.
    for (int i = 0; i < 3; ++i) {
        fs::create_directories(local / "tree" / ("d" + std::to_string(i)) / "inner");
        WriteAll(local / "tree" / ("d" + std::to_string(i)) / "inner" / "f.bin",
                 Pattern(300000, static_cast<char>(i)));
    }
    // No file lies in this folder, so it reaches the other side only if folders are created for
    // their own sake and not merely on the way to a file.
    fs::create_directories(local / "tree" / "empty");
    const std::string put =
        "put -r --skip-existing " + (local / "tree").string() + " '\\My Flash Disk\\'";
    KivoRun run = Kivo("--trace " + put);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(fs::is_directory(flash / "tree" / "empty"));
    // Planning a tree that is new to the device lists the target folder (whose
    // attributes kivo may ask for) and asks nothing about the folders below it,
    // which cannot exist yet.
    EXPECT_EQ(CountLines(run.out, "send type 83 "), 1u) << run.out;
    EXPECT_LE(CountLines(run.out, "send type 81 "), 1u) << run.out;
    run = Kivo("--trace " + put);
    ASSERT_EQ(run.status, 0) << run.out;
    // The summary counts files: three are skipped and the eight folders of the tree do not appear
    // in it.
    EXPECT_NE(run.out.find("0 copied, 3 skipped"), std::string::npos) << run.out;
    EXPECT_EQ(CountLines(run.out, "send type 16 "), 0u) << "an upload was started";
    EXPECT_EQ(CountLines(run.out, "send type 17 "), 0u) << "file data was sent";
    const fs::path back = device.Scratch("back");
    const std::string get = "get -r --skip-existing '\\My Flash Disk\\tree' " + back.string();
    // The first download fills the folder, so the traced one after it has something to skip.
    ASSERT_EQ(Kivo(get).status, 0);
    EXPECT_TRUE(fs::is_directory(back / "tree" / "empty"));
    EXPECT_EQ(ReadAll(back / "tree" / "d2" / "inner" / "f.bin"), Pattern(300000, 2));
    run = Kivo("--trace " + get);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("0 copied, 3 skipped"), std::string::npos) << run.out;
    EXPECT_EQ(CountLines(run.out, "send type 18 "), 0u) << "a download was started";
    EXPECT_EQ(CountLines(run.out, "recv type 19 "), 0u) << "file data was received";
}

TEST(InterruptedReplace, UnplugKeepsTheOldFileAndTheNextCommandRemovesTheTemporary) {
    const std::string oldBytes = Pattern(1500000, 'o');
    const std::string newBytes = Pattern(2000000, 'n');
    // The new file has 2,000,000 bytes, so the cuts range from near the start to 1000 short of its
    // size. Each round gets its own device, because an unplugged one does not come back.
    for (const char* unplugAfter : {"2000", "300000", "1200000", "1999000"}) {
        SCOPED_TRACE(unplugAfter);
        DeviceProcess device({"--unplug-after", unplugAfter});
        ASSERT_TRUE(device.Ready());
        const fs::path flash = device.Folder() / "My Flash Disk";
        WriteAll(flash / "keep.bin", oldBytes);
        const fs::path source = device.Scratch("local") / "keep.bin";
        WriteAll(source, newBytes);
        const KivoRun run = Kivo("put " + source.string() + " '\\My Flash Disk\\'");
        device.Wait();
        const std::string now = ReadAll(flash / "keep.bin");
        // The old contents are accepted whatever the status, the new ones only if kivo also
        // reported success. A mixture, a shortened file or an empty one fails. Comparing inside
        // EXPECT_TRUE keeps megabytes of data out of a failure message.
        EXPECT_TRUE(now == oldBytes || (run.status == 0 && now == newBytes)) << run.out;
        Replugged again(device.Folder());
        // A listing copies nothing itself, so if the temporary is gone afterwards, it was removed
        // as a side effect of running a command and not by a new upload to the same name.
        const KivoRun next = Kivo("ls '\\My Flash Disk'");
        EXPECT_EQ(next.status, 0) << next.out;
        EXPECT_FALSE(HasTemporary(flash)) << next.out;
        // The copy given again starts the file over and replaces the old one.
        const KivoRun retried = Kivo("put " + source.string() + " '\\My Flash Disk\\'");
        EXPECT_EQ(retried.status, 0) << retried.out;
        EXPECT_TRUE(ReadAll(flash / "keep.bin") == newBytes) << "contents differ";
        EXPECT_FALSE(HasTemporary(flash)) << retried.out;
    }
}

TEST(InterruptedNewFile, AnUnplugNeverLeavesAPartUnderItsName) {
    // A file of several chunks travels under a temporary name; one of a single
    // chunk is written by the device in one go, so it is absent, empty or whole.
    const struct {
        std::size_t size;
        const char* unplugAfter;
    } cases[] = {{2000000, "2000"},
                 {2000000, "300000"},
                 {2000000, "1999000"},
                 {200000, "100000"},
                 {200000, "150000"}};
    for (const auto& cut : cases) {
        SCOPED_TRACE(std::to_string(cut.size) + " bytes, unplugged after " + cut.unplugAfter);
        DeviceProcess device({"--unplug-after", cut.unplugAfter});
        ASSERT_TRUE(device.Ready());
        const fs::path flash = device.Folder() / "My Flash Disk";
        const std::string bytes = Pattern(cut.size, 'w');
        const fs::path source = device.Scratch("local") / "new.bin";
        WriteAll(source, bytes);
        const KivoRun run = Kivo("put " + source.string() + " '\\My Flash Disk\\'");
        device.Wait();
        // A missing file is a valid outcome and needs no further check.
        if (fs::exists(flash / "new.bin")) {
            const std::string now = ReadAll(flash / "new.bin");
            // Empty is tolerated just for sizes that fit into one chunk. The 2,000,000-byte file
            // has to be absent or complete.
            EXPECT_TRUE(now == bytes || (cut.size <= 262124 && now.empty()))
                << "a part of " << now.size() << " bytes carries the name; " << run.out;
        }
        Replugged again(device.Folder());
        const KivoRun next = Kivo("ls '\\My Flash Disk'");
        EXPECT_EQ(next.status, 0) << next.out;
        EXPECT_FALSE(HasTemporary(flash)) << next.out;
    }
}

TEST(InterruptedReplace, SigkillKeepsTheOldFileAndTheNextCommandRemovesTheTemporary) {
    // The limit keeps the upload running when the kill comes: at 4,000,000 bytes a second,
    // 6,000,000 bytes take 1.5 s, and the longest delay is 1.1 s. One device serves the three
    // rounds, as here it is the client that dies.
    DeviceProcess device({"--speed", "4000000"});
    ASSERT_TRUE(device.Ready());
    const fs::path flash = device.Folder() / "My Flash Disk";
    const std::string oldBytes = Pattern(1000000, 'o');
    const std::string newBytes = Pattern(6000000, 'n');
    const fs::path source = device.Scratch("local") / "keep.bin";
    WriteAll(source, newBytes);
    for (const int delayMs : {300, 700, 1100}) {
        SCOPED_TRACE(delayMs);
        WriteAll(flash / "keep.bin", oldBytes);
        // Started directly and not through Kivo(), because the test needs the process id while the
        // upload is still running. With no shell in between, the signal hits kivo itself.
        const std::string kivo = DeviceProcess::Binary("kivo");
        std::vector<char*> argv = {const_cast<char*>(kivo.c_str()), const_cast<char*>("put"),
                                   const_cast<char*>(source.c_str()),
                                   const_cast<char*>("\\My Flash Disk\\"), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, kivo.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        // SIGKILL cannot be caught, so kivo gets no chance to tidy up and the removal has to come
        // from the next command. waitpid returns after the process has ended, so the file is not
        // read while kivo is still running.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        EXPECT_EQ(ReadAll(flash / "keep.bin"), oldBytes);
        // The simulated device frees its terminal once it has seen the hang-up of
        // the killed client; until then the terminal still counts as taken.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const KivoRun next = Kivo("ls '\\My Flash Disk'");
        EXPECT_EQ(next.status, 0) << next.out;
        EXPECT_FALSE(HasTemporary(flash)) << next.out;
    }
    // An upload cut off starts over when given again.
    const KivoRun retried = Kivo("put " + source.string() + " '\\My Flash Disk\\'");
    EXPECT_EQ(retried.status, 0) << retried.out;
    EXPECT_TRUE(ReadAll(flash / "keep.bin") == newBytes) << "contents differ";
    EXPECT_FALSE(HasTemporary(flash)) << retried.out;
}

TEST(InterruptedGet, TheNextCopyOfTheSameFileGoesOnFromTheLastWholeChunk) {
    // Must equal the chunk size kivo resumes by, since the expected amount of remaining data is
    // worked out from it.
    constexpr std::size_t kChunk = 262124;
    const std::string bytes = Pattern(3000000, 'r');
    DeviceProcess device({"--unplug-after", "1500000"});
    ASSERT_TRUE(device.Ready());
    const fs::path flash = device.Folder() / "My Flash Disk";
    WriteAll(flash / "big.bin", bytes);
    const fs::path target = device.Scratch("target");
    WriteAll(target / "big.bin", "the old file");
    KivoRun run = Kivo("get '\\My Flash Disk\\big.bin' " + target.string());
    EXPECT_EQ(run.status, 1) << run.out;
    device.Wait();
    EXPECT_EQ(ReadAll(target / "big.bin"), "the old file");
    const fs::path partial = target / "big.bin.kivo-partial";
    ASSERT_TRUE(fs::exists(partial)) << run.out;
    // The partial file is readable and writable by its owner alone. The mask leaves the permission
    // bits, and the companion file checked next records which device file the part came from.
    EXPECT_EQ(fs::status(partial).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(ReadAll(target / "big.bin.kivo-partial.from").find("\\My Flash Disk\\big.bin"),
              std::string::npos);
    // Taken before the second get, which removes the partial file. With less than one whole chunk
    // there would be nothing to resume and the counts at the end would prove nothing.
    const std::size_t held = fs::file_size(partial);
    ASSERT_GE(held, kChunk);

    Replugged again(device.Folder());
    run = Kivo("--trace get '\\My Flash Disk\\big.bin' " + target.string());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(ReadAll(target / "big.bin") == bytes) << "contents differ";
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(target / "big.bin.kivo-partial.from"));
    // Only the rest came again, in reads of at most 65534 bytes: none of the chunks
    // the partial file held whole.
    EXPECT_EQ(CountLines(run.out, "recv type 19 "), 0u);
    // Integer division rounds the held size down to whole chunks. If 1,400,000 bytes were held,
    // that is 5 chunks or 1,310,620 bytes, leaving 1,689,380 to fetch.
    const std::size_t rest = bytes.size() - held / kChunk * kChunk;
    // For a rest of 1,689,380 bytes the bounds are 25 and 26 reads, and the last, shorter read
    // makes it 26. Starting over from zero would need 46 and fail here.
    EXPECT_LE(CountLines(run.out, "recv type 73 "), rest / 65534 + 1);
    EXPECT_GE(CountLines(run.out, "recv type 73 "), rest / 65534);
}

TEST(InterruptedGet, APartialOfAChangedDeviceFileIsNotUsed) {
    DeviceProcess device({"--unplug-after", "1500000"});
    ASSERT_TRUE(device.Ready());
    const fs::path flash = device.Folder() / "My Flash Disk";
    WriteAll(flash / "big.bin", Pattern(3000000, 'a'));
    const fs::path target = device.Scratch("target");
    EXPECT_EQ(Kivo("get '\\My Flash Disk\\big.bin' " + target.string()).status, 1);
    device.Wait();
    ASSERT_TRUE(fs::exists(target / "big.bin.kivo-partial"));
    // Both size and contents differ from the first version, and seeds 'a' and 'b' give a different
    // byte at every position, so a single reused chunk would spoil the comparison.
    const std::string changed = Pattern(2900000, 'b');
    WriteAll(flash / "big.bin", changed);
    Replugged again(device.Folder());
    const KivoRun run = Kivo("get '\\My Flash Disk\\big.bin' " + target.string());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(ReadAll(target / "big.bin") == changed) << "contents differ";
    EXPECT_FALSE(fs::exists(target / "big.bin.kivo-partial"));
}

} // namespace

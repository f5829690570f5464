// kivo as a Unix tool, end to end against kivo-device: what a get does to each
// kind of target (FIFO, symbolic link, standard output, an existing file's mode,
// the umask), put from standard input, errors that name their cause, ls's times,
// sizes and JSON, the option parser's unknown options and "--", and the help's
// command list.
#include "DeviceProcess.h"
#include "KivoRun.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The path brings its own single quotes because the command lines here are read by a shell:
// unquoted, its spaces would split it into several arguments and its backslashes would be eaten.
constexpr char kRemote[] = "'\\My Flash Disk\\song.mp3'";

// The path itself must hold no single quote, which would end the quoting early.
std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// lstat looks at the link itself rather than at what it leads to, so a symbolic link and a file
// put in its place can be told apart. A missing path gives 0, which passes none of the S_IS
// checks.
mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Counts direct children only, and a dangling link counts as one. The iterator throws when the
// folder is missing, so a caller unsure of the folder has to check that first.
std::size_t EntriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

class UnixCliTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body. The stream is a temporary that
    // closes at the end of its statement, so song.mp3 is complete on disk before any kivo runs.
    void SetUp() override {
        ASSERT_TRUE(device.Ready());
        flash = device.Folder() / "My Flash Disk";
        local = device.Scratch("local");
        std::ofstream(flash / "song.mp3", std::ios::binary) << bytes;
        kivo = DeviceProcess::Binary("kivo");
    }
    DeviceProcess device;
    fs::path flash;
    fs::path local;
    std::string kivo;
    // 300000 + 7 = 300007 bytes, the size the ls test expects to the digit. The distinct tail
    // makes a copy that lost its end differ in content too.
    const std::string bytes = std::string(300000, 'x') + "the end";
};

TEST_F(UnixCliTest, GetWritesEachKindOfTargetWithoutReplacingIt) {
    // A FIFO is written to and stays a FIFO.
    const fs::path fifo = local / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader starts in the background first, since opening a FIFO for writing blocks until
    // someone opens it for reading. The wait holds the shell until cat has drained the FIFO, so
    // from-fifo is complete when it is compared.
    KivoRun run = RunShell("cat " + Quoted(fifo) + " > " + Quoted(local / "from-fifo") + " & " +
                           kivo + " get " + kRemote + " " + Quoted(fifo) + "; wait");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
    EXPECT_TRUE(ReadAll(local / "from-fifo") == bytes);

    // "-" and /dev/stdout are standard output, here a pipe.
    for (const char* name : {"-", "/dev/stdout"}) {
        run = RunShell(kivo + " get " + kRemote + " " + name + " | cat > " +
                       Quoted(local / "from-stdout"));
        EXPECT_EQ(run.status, 0) << name << run.out;
        EXPECT_TRUE(ReadAll(local / "from-stdout") == bytes) << name;
    }

    // A symbolic link stays; the file it leads to gets the copy and keeps its mode.
    const fs::path real = local / "real.mp3";
    std::ofstream(real) << "old";
    // 0640 is neither the 0644 nor the 0600 that a newly made file gets under the common umasks,
    // so finding it afterwards shows that the old file was written into.
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    fs::create_symlink(real, local / "link.mp3");
    run = Kivo(std::string("get ") + kRemote + " " + Quoted(local / "link.mp3"));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(S_ISLNK(ModeOf(local / "link.mp3")));
    EXPECT_TRUE(ReadAll(real) == bytes);
    // The mask drops the file type bits and leaves the permission bits to compare.
    EXPECT_EQ(ModeOf(real) & 07777, 0640u);

    // A character device is written to, never replaced.
    run = Kivo(std::string("get ") + kRemote + " /dev/null");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));
}

TEST_F(UnixCliTest, TargetsThatCannotBeWrittenAreRefusedAndLeftAlone) {
    fs::create_symlink(local / "nowhere" / "x", local / "dangling");
    KivoRun run = Kivo(std::string("get ") + kRemote + " " + Quoted(local / "dangling"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("leads nowhere"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(local / "nowhere"));
    // The one entry is the dangling link itself, so the refused get left neither a target nor a
    // partial file beside it.
    EXPECT_EQ(EntriesIn(local), 1u);
    // More than one file, or a pattern, cannot go to standard output.
    run = Kivo("get '\\My Flash Disk\\*.mp3' -");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("standard output takes one file"), std::string::npos) << run.out;
}

TEST_F(UnixCliTest, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
    // A new file gets 0666 without the umask's bits: 022 leaves 0644 and 077 leaves 0600. The last
    // case keeps 0664 under 077, where a file made anew would have come out as 0600.
    const struct {
        const char* umask;
        bool existing;
        mode_t mode;
    } cases[] = {{"022", false, 0644}, {"077", false, 0600}, {"077", true, 0664}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.umask) + (c.existing ? " existing" : " new"));
        const fs::path target = local / "target.mp3";
        // Without this, the second case would find the first one's copy and test a replaced file
        // instead of a new one.
        fs::remove(target);
        if (c.existing) {
            std::ofstream(target) << "old";
            ASSERT_EQ(chmod(target.c_str(), 0664), 0);
        }
        // The umask is set in the shell that starts kivo, so the test process keeps its own.
        const KivoRun run = RunShell(std::string("umask ") + c.umask + "; " + kivo + " get " +
                                     kRemote + " " + Quoted(target));
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_TRUE(ReadAll(target) == bytes);
        EXPECT_EQ(ModeOf(target) & 07777, c.mode);
    }
}

TEST_F(UnixCliTest, PutReadsStandardInputThroughAPrivateFileItRemoves) {
    const fs::path spool = device.Scratch("tmp");
    // With XDG_RUNTIME_DIR unset and TMPDIR pointing at a scratch folder, the private files land
    // under spool, where the test can look for leftovers.
    const std::string privately = "env -u XDG_RUNTIME_DIR TMPDIR=" + Quoted(spool) + " " + kivo;
    KivoRun run =
        RunShell("printf 'from a pipe' | " + privately + " put - '\\My Flash Disk\\piped.txt'");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(ReadAll(flash / "piped.txt"), "from a pipe");
    // A get to standard output also passes through a private file.
    run = RunShell(privately + " get '\\My Flash Disk\\piped.txt' - | cat > " +
                   Quoted(local / "back.txt"));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(ReadAll(local / "back.txt"), "from a pipe");
    const fs::path folder = spool / ("kivo-temp-" + std::to_string(getuid()));
    // The folder's presence proves that the private route was taken; without this check, an empty
    // count could not show that files had been made there and removed.
    ASSERT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(EntriesIn(folder), 0u);
    // The device file must be named: a folder would get the temporary file's name.
    run = RunShell("printf x | " + kivo + " put - '\\My Flash Disk\\'");
    EXPECT_EQ(run.status, 2) << run.out;
    // Without the trailing backslash the spelling no longer gives the folder away, so this is a
    // failed command with status 1, not a usage error with status 2.
    run = RunShell("printf x | " + kivo + " put - '\\My Flash Disk'");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("is a folder"), std::string::npos) << run.out;
}

TEST_F(UnixCliTest, ErrorsNameTheirCause) {
    std::ofstream(local / "a.txt") << "a";
    fs::create_directories(flash / "full");
    std::ofstream(flash / "full" / "x.txt") << "x";
    const fs::path big = local / "big.bin";
    std::ofstream(big).close();
    // Growing an empty file sets its size without writing 5 GiB of data. The shift is done in
    // uintmax_t because 5 << 30 does not fit a 32-bit int.
    fs::resize_file(big, (std::uintmax_t{5} << 30));
    // The last case adds --trace so that the output lists what was sent, which the check for "send
    // type 16 " in the loop relies on. The space after 16 keeps longer numbers such as 160 from
    // matching.
    const struct {
        std::string args;
        const char* cause;
    } cases[] = {
        {"put " + Quoted(local / "a.txt") + " '\\My Flash Disk\\missing\\a.txt'",
         "no such folder on the device"},
        {"put " + Quoted(local / "a.txt") + " '\\My Flash Disk\\missing\\'",
         "no such folder on the device"},
        {"ls '\\My Flash Disk\\missing'", "no such folder on the device"},
        {"get '\\My Flash Disk\\full' " + Quoted(local), "is a folder (use -r)"},
        {"rmdir '\\My Flash Disk\\full'", "folder not empty"},
        {"rmdir '\\My Flash Disk\\missing'", "no such folder on the device"},
        {"--trace put " + Quoted(big) + " '\\My Flash Disk\\'",
         "files of 4 GiB or more cannot be copied to the device"},
    };
    for (const auto& c : cases) {
        const KivoRun run = Kivo(c.args);
        EXPECT_EQ(run.status, 1) << c.args << '\n' << run.out;
        EXPECT_NE(run.out.find(c.cause), std::string::npos) << c.args << '\n' << run.out;
        // Nothing of a refused upload reaches the device.
        EXPECT_EQ(run.out.find("send type 16 "), std::string::npos) << run.out;
    }
    EXPECT_TRUE(fs::exists(flash / "full" / "x.txt"));
}

TEST_F(UnixCliTest, LsShowsLocalTimeWithItsZoneExactSizesAndJson) {
    // 2026-03-01 10:30:00 UTC.
    const std::time_t when = 1772361000;
    // The file clock may count from another epoch than the system clock, so the date is carried
    // over as its distance from now.
    const auto stamp =
        fs::file_time_type::clock::now() +
        (std::chrono::system_clock::from_time_t(when) - std::chrono::system_clock::now());
    fs::last_write_time(flash / "song.mp3", stamp);
    fs::create_directories(flash / "say \"hi\"\t");
    // POSIX TZ values count westward, so UTC-2 lies two hours east of UTC and 10:30 UTC is shown
    // as 12:30 +0200.
    KivoRun run = RunShell("TZ=UTC-2 " + kivo + " ls -l '\\My Flash Disk'");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("300007  2026-03-01 12:30 +0200  song.mp3"), std::string::npos)
        << run.out;
    run = RunShell("TZ=UTC-2 " + kivo + " ls --utc '\\My Flash Disk'");
    EXPECT_NE(run.out.find("300007  2026-03-01 10:30 +0000  song.mp3"), std::string::npos)
        << run.out;
    run = Kivo("ls --json '\\My Flash Disk'");
    EXPECT_EQ(run.status, 0) << run.out;
    // The expected text stops after the time, without a closing brace, so further fields may
    // follow it.
    EXPECT_NE(run.out.find("{\"name\": \"song.mp3\", \"folder\": false, \"size\": 300007, "
                           "\"modified\": \"2026-03-01T10:30:00Z\""),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("{\"name\": \"say \\\"hi\\\"\\u0009\", \"folder\": true"),
              std::string::npos)
        << run.out;
}

TEST_F(UnixCliTest, UnknownOptionsAreUsageErrorsAndDoubleDashEndsTheOptions) {
    for (const char* args : {"get -x '\\My Flash Disk\\song.mp3'", "put --nope a", "ls -z",
                             "rm -q '\\x'", "mkdir -p '\\x'", "stat -v '\\x'", "df -x"}) {
        const KivoRun run = Kivo(args);
        EXPECT_EQ(run.status, 2) << args << '\n' << run.out;
        EXPECT_NE(run.out.find("unknown option"), std::string::npos) << args << '\n' << run.out;
    }
    std::ofstream(local / "-r.txt") << "dash";
    // Only from inside the folder can the file be named with a leading dash; a full path would
    // start with a slash and never look like an option.
    KivoRun run =
        RunShell("cd " + Quoted(local) + " && " + kivo + " put -- -r.txt '\\My Flash Disk\\'");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(ReadAll(flash / "-r.txt"), "dash");
    run = RunShell("cd " + Quoted(local) + " && " + kivo +
                   " get -- '\\My Flash Disk\\-r.txt' -back.txt");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(ReadAll(local / "-back.txt"), "dash");
}

// A plain TEST without the fixture, because the help needs no device.
TEST(UnixCliHelp, TheCommandListKeepsOneCommandToALine) {
    const KivoRun run = Kivo("--help");
    ASSERT_EQ(run.status, 0);
    const std::size_t list = run.out.find("Commands:\n");
    ASSERT_NE(list, std::string::npos) << run.out;
    // 10 is the length of "Commands:\n", so reading starts at the first command; a blank line or
    // the end of the output closes the list.
    std::istringstream lines(run.out.substr(list + 10));
    std::string line;
    int commands = 0;
    while (std::getline(lines, line) && !line.empty()) {
        // "  NAME       summary": the name column stays narrow.
        EXPECT_LE(line.size(), 79u) << line;
        // The search skips the two-space indent, finds the end of the name, then the summary,
        // which must start at column 13: 2 for the indent and 11 for the padded name. A name of 11
        // letters or more would push it further right.
        EXPECT_EQ(line.find_first_not_of(' ', line.find(' ', 2)), 13u) << line;
        ++commands;
    }
    // A wrapped summary indented to column 13 would pass the column check but raise this count. A
    // command added to the help has to be counted here too.
    EXPECT_EQ(commands, 13) << run.out;
}

} // namespace

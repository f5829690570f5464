// kivo's commands run in-process with their output and messages captured: the
// usage texts, command-line mistakes, and listings from kivo-device.
#include "cli/CommandLine.h"

#include "DeviceProcess.h"
#include "link/DtpCore.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// What a caller of the program would see: the exit code and the two streams, kept apart so tests
// can check that a text went to the right one.
struct KivoRun {
    int status;
    std::string out;
    std::string err;
};

KivoRun Kivo(const std::vector<std::string>& args) {
    // String streams take the place of the terminal, so the command runs inside the test process
    // and its texts can be compared.
    std::ostringstream out;
    std::ostringstream err;
    const int status = cli::RunCommandLine(args, out, err, false);
    // --trace asks for a trace through the environment; it must not reach later runs.
    unsetenv("KIVO_TRACE");
    return {status, out.str(), err.str()};
}

TEST(CommandLine, HelpTextsGoToTheOutput) {
    // Each row gives a command line and the text its output must start with. Help for the unknown
    // command frob falls back to the general usage and still ends with 0.
    const struct {
        std::vector<std::string> args;
        std::string start;
    } cases[] = {
        {{"--help"}, "Usage: kivo [--trace] [--wait[=SECONDS]] COMMAND [ARGUMENT]...\n"},
        {{"-h"}, "Usage: kivo [--trace] [--wait[=SECONDS]] COMMAND [ARGUMENT]...\n"},
        {{"help", "frob"}, "Usage: kivo [--trace] [--wait[=SECONDS]] COMMAND [ARGUMENT]...\n"},
        {{"--help", "ls"}, "Usage: kivo ls [-a] [-l] [--utc] [--json] [FOLDER]\nLists the files"},
        {{"ls", "--help"}, "Usage: kivo ls [-a] [-l] [--utc] [--json] [FOLDER]\nLists the files"},
        {{"--trace", "rm", "-h"}, "Usage: kivo rm "},
    };
    for (const auto& test : cases) {
        const KivoRun run = Kivo(test.args);
        EXPECT_EQ(run.status, 0) << test.args[0];
        // Compares just the beginning, so the rest of a help text may change. An output shorter
        // than expected simply compares unequal.
        EXPECT_EQ(run.out.substr(0, test.start.size()), test.start) << run.out;
        EXPECT_EQ(run.err, "") << test.args[0];
    }
}

TEST(CommandLine, UsageListsEveryCommand) {
    const KivoRun run = Kivo({"--help"});
    // The leading line break ties each entry to the start of a line, so a command name mentioned
    // inside another text does not count.
    for (const char* line : {"\n  ls         list a device folder\n", "\n  df         ",
                             "\n  stat       ", "\n  contacts   ", "\n  --version "}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
}

TEST(CommandLine, WrongCommandLinesAreRefusedWithExitCodeTwo) {
    // An option without a command counts as no command, and command names are case-sensitive, so
    // LS is unknown.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, "kivo: no command given (see kivo --help)\n"},
        {{"--trace"}, "kivo: no command given (see kivo --help)\n"},
        {{"frob", "x"}, "kivo: unknown command \"frob\" (see kivo --help)\n"},
        {{"LS"}, "kivo: unknown command \"LS\" (see kivo --help)\n"},
    };
    for (const auto& test : cases) {
        const KivoRun run = Kivo(test.args);
        // The expected message serves as the label, because the first row has no arguments to
        // name.
        EXPECT_EQ(run.status, 2) << test.err;
        EXPECT_EQ(run.err, test.err);
        EXPECT_EQ(run.out, "");
    }
}

TEST(CommandLine, VersionNamesTheProgram) {
    const KivoRun run = Kivo({"--version"});
    EXPECT_EQ(run.status, 0);
    // rfind with position 0 can match only at the very start, which makes it a test for a prefix.
    EXPECT_EQ(run.out.rfind("kivo ", 0), 0u) << run.out;
    EXPECT_EQ(run.out.back(), '\n');
}

TEST(CommandLine, NoDeviceEndsWithExitCodeThree) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/kivo-cli-nodevice-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Points kivo at a folder in which no device runs, so the failure does not depend on what is
    // attached to the machine.
    setenv("KIVO_DEVICE_DIR", folder, 1);
    const KivoRun run = Kivo({"ls"});
    // Removed before the checks, so the folder is gone even when one of them fails.
    fs::remove_all(folder);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("kivo: ", 0), 0u) << run.err;
}

// Gives each test its own running device whose folder the test fills directly, so a listing can be
// compared with files of known size and time.
class CommandLineOnDevice : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so no command runs against a
    // device that did not start.
    void SetUp() override { ASSERT_TRUE(device.Ready()); }
    // kivo runs one command per process; here the runs share the process's one
    // link, which stays open on this device unless closed.
    void TearDown() override { dtp::CDtpComm::Instance().Close(); }

    // A file of `size` bytes last written at 2021-03-04 05:06 UTC.
    fs::path MakeFile(const fs::path& path, std::size_t size) {
        fs::create_directories(path.parent_path());
        // The unnamed stream is closed at the end of this statement. It has to be, because a write
        // after the next line would replace the time set there.
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        fs::last_write_time(path, kFileTime);
        return path;
    }
    fs::path Flash() const { return device.Folder() / "My Flash Disk"; }

    // 2021-03-04 05:06:00 UTC.
    const fs::file_time_type kFileTime = fs::file_time_type::clock::from_sys(
        std::chrono::sys_seconds{std::chrono::seconds{1614834360}});
    DeviceProcess device;
};

TEST_F(CommandLineOnDevice, LsPrintsSizeTimeAndNameOfEachEntry) {
    MakeFile(Flash() / "MP3" / "song.mp3", 1234);
    const KivoRun run = Kivo({"ls", "--utc", "\\My Flash Disk\\MP3"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The size is right-aligned in 13 places after the type mark: nine spaces and the four digits
    // of 1234. With --utc the time does not depend on the machine's zone.
    EXPECT_EQ(run.out, "-         1234  2021-03-04 05:06 +0000  song.mp3\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(CommandLineOnDevice, LsMarksFolders) {
    fs::create_directories(Flash() / "MP3" / "Albums");
    const KivoRun run = Kivo({"ls", "\\My Flash Disk\\MP3"});
    EXPECT_EQ(run.status, 0) << run.err;
    // A folder has no size: the 13 size places stay blank, and with the two separating spaces that
    // makes 15 spaces after the d.
    EXPECT_EQ(run.out.rfind("d" + std::string(15, ' '), 0), 0u) << run.out;
    // The last eight characters are the six letters of the name, the backslash that marks a folder
    // and the line break. The time in between is not compared.
    EXPECT_EQ(run.out.substr(run.out.size() - 8), "Albums\\\n") << run.out;
}

TEST_F(CommandLineOnDevice, LsEscapesControlCharactersOfNames) {
    // Printed raw, this name would be read by many terminals as a sequence that changes the window
    // title.
    MakeFile(Flash() / "\x1b]0;owned\x07tune.mp3", 5);
    const KivoRun run = Kivo({"ls", "\\My Flash Disk"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x07'), std::string::npos) << run.out;
    // The control characters come out as visible text, \x and two upper-case hexadecimal digits,
    // and the rest of the name is unchanged.
    EXPECT_NE(run.out.find("  \\x1B]0;owned\\x07tune.mp3\n"), std::string::npos) << run.out;
}

TEST_F(CommandLineOnDevice, FailureNamesThePathOnTheMessageStream) {
    const KivoRun run = Kivo({"ls", "\\My Flash Disk\\Missing"});
    // A command that fails on the device ends with 1, apart from 2 for a wrong command line and 3
    // for no device.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // Just the command and the path are fixed; the reason after them is left open.
    EXPECT_EQ(run.err.rfind("kivo ls: \\My Flash Disk\\Missing: ", 0), 0u) << run.err;
}

TEST_F(CommandLineOnDevice, UsageMistakeOfACommandEndsWithExitCodeTwo) {
    const KivoRun run = Kivo({"ls", "-x"});
    // A wrong option ends with 2 even though a device is ready, and the message points to the help
    // of ls, not to the general one.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "kivo ls: unknown option -x (see kivo ls --help)\n");
}

} // namespace

// What kivo tells the user when the device cannot be used (none there, no access,
// held by another program), the exclusive lock on the device, and the protocol
// trace for bug reports.
#include "DeviceProcess.h"
#include "KivoRun.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Shared by the three ways the device can be out of reach here: none found, held by another
// program, and no permission. The message tells them apart, not the status.
constexpr int kExitNoDevice = 3;

// The terminal behind the device's registration.
std::string DeviceTerminal(const DeviceProcess& device) {
    for (const fs::directory_entry& entry : fs::directory_iterator(device.DeviceDirectory())) {
        return fs::canonical(entry.path()).string();
    }
    return {};
}

// A child process that opens the terminal and takes its exclusive lock, as a
// terminal program would; killed with the object.
class TerminalHolder {
public:
    // The child sends one byte, 'y' or 'n', after trying to take the lock, and the constructor
    // blocks until it arrives. When it returns, the lock is either in place or known to have
    // failed, so callers check Held() before going on. If fork fails, closing the write end leads
    // to an end of file and Held() stays false.
    explicit TerminalHolder(const std::string& tty) {
        int ready[2];
        if (pipe(ready) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            // O_NOCTTY prevents the opened terminal from becoming the controlling terminal of the
            // child.
            const int fd = open(tty.c_str(), O_RDWR | O_NOCTTY);
            // A failed open gives 'n' without trying the ioctl. TIOCEXCL makes later opens of the
            // terminal fail with EBUSY, except for privileged processes.
            const char held = fd >= 0 && ioctl(fd, TIOCEXCL) == 0 ? 'y' : 'n';
            [[maybe_unused]] const ssize_t told = write(ready[1], &held, 1);
            // Sleeps with the descriptor open, because the terminal counts as in use only while
            // somebody has it open.
            pause();
            // _exit skips the exit handlers and the buffered output that the child inherited from
            // the test program by fork.
            _exit(0);
        }
        // Without this close the parent would hold a write end itself, and a child dying before
        // its report would leave the read below waiting for ever.
        close(ready[1]);
        char held = 'n';
        m_held = read(ready[0], &held, 1) == 1 && held == 'y';
        close(ready[0]);
    }
    ~TerminalHolder() { Kill(); }
    TerminalHolder(const TerminalHolder&) = delete;
    TerminalHolder& operator=(const TerminalHolder&) = delete;

    bool Held() const { return m_held; }
    pid_t Pid() const { return m_pid; }
    // Ends the holder without letting it hand the lock back.
    void Kill() {
        // The check and the reset to -1 let a test call Kill() early and the destructor call it
        // again without effect. They also keep kill from getting -1, which would address every
        // process the user may signal. waitpid returns after the holder has ended and its
        // descriptors are closed.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    bool m_held = false;
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class DiagnosticsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(device.Ready()); }
    DeviceProcess device;
};

TEST_F(DiagnosticsTest, NoDeviceNamesTheFolderSearched) {
    const fs::path empty = device.Scratch("nothing-here");
    const KivoRun run =
        RunShell("KIVO_DEVICE_DIR=" + empty.string() + " " + DeviceProcess::Binary("kivo") + " ls");
    EXPECT_EQ(run.status, kExitNoDevice) << run.out;
    // The folder is passed without a final slash, yet the message shows it with one.
    EXPECT_TRUE(Contains(run.out, "no device found in " + empty.string() + "/")) << run.out;
}

TEST_F(DiagnosticsTest, DeviceHeldByAnotherProgramIsNamedAndRefused) {
    const std::string tty = DeviceTerminal(device);
    ASSERT_FALSE(tty.empty());
    TerminalHolder holder(tty);
    ASSERT_TRUE(holder.Held());
    const KivoRun run = Kivo("ls");
    EXPECT_EQ(run.status, kExitNoDevice) << run.out;
    EXPECT_TRUE(Contains(run.out, "the device " + tty + " is in use by")) << run.out;
    // The process id proves that kivo found the actual holder and did not just report the terminal
    // as busy.
    EXPECT_TRUE(Contains(run.out, "(process " + std::to_string(holder.Pid()) + ")")) << run.out;
    // The device's own end of the terminal is not another program.
    EXPECT_FALSE(Contains(run.out, "(process " + std::to_string(device.Pid()) + ")")) << run.out;
}

TEST_F(DiagnosticsTest, LockOfAKilledProgramDoesNotShutOutTheNext) {
    const std::string tty = DeviceTerminal(device);
    TerminalHolder holder(tty);
    ASSERT_TRUE(holder.Held());
    holder.Kill();
    KivoRun run{};
    // The terminal may need a moment to become usable after the kill, so the command is repeated
    // every 100 ms for up to 10 s. The loop body runs at least once, and the check after it sees
    // the result and output of the last attempt.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        run = Kivo("ls");
        if (run.status == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < limit);
    EXPECT_EQ(run.status, 0) << run.out;
}

TEST_F(DiagnosticsTest, ProgramsTakeTurnsOnTheDevice) {
    // kivo keeps the device for the length of one command and hands it back.
    for (int round = 0; round < 3; ++round) {
        const KivoRun run = Kivo("df");
        ASSERT_EQ(run.status, 0) << run.out;
    }
}

TEST_F(DiagnosticsTest, NoPermissionNamesTheGroupAndTheFix) {
    const std::string tty = DeviceTerminal(device);
    struct stat before {};
    ASSERT_EQ(stat(tty.c_str(), &before), 0);
    // The super-user passes every file mode, so kivo then runs as nobody.
    const bool root = geteuid() == 0;
    // The skip is decided before the mode of the terminal is changed, so there is nothing to
    // restore on this way out.
    if (root && system("command -v setpriv >/dev/null") != 0) {
        GTEST_SKIP() << "setpriv is not installed";
    }
    // As root the mode 0600 is enough, because kivo then runs as another user. Otherwise the test
    // user may own the terminal, and mode 0 shuts out the owner as well.
    ASSERT_EQ(chmod(tty.c_str(), root ? 0600 : 0), 0);
    // A registration folder that nobody may read as well.
    const fs::path shared = device.Scratch("shared-registry");
    // Search permission on the parent is needed for another user to reach the folder below it.
    // Listing the parent stays forbidden.
    fs::permissions(shared.parent_path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(shared, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    // A second registration for the same terminal in a folder the other user can list. The search
    // thus succeeds and the failure comes from opening the device, which is the case under test.
    fs::create_symlink(tty, shared / "{25DBCE51-6C8F-4A72-8A6D-B54C2B4FC835}-test");
    // Without --clear-groups the process would keep the supplementary groups of root, one of which
    // might still grant access.
    const std::string as = root ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    const KivoRun run = RunShell("KIVO_DEVICE_DIR=" + shared.string() + " " + as +
                                 DeviceProcess::Binary("kivo") + " ls");
    // Restored before the expectations and with no ASSERT in between, so a failing check cannot
    // leave the terminal closed. The mask drops the file type bits of st_mode, which chmod does
    // not take.
    chmod(tty.c_str(), before.st_mode & 07777);
    EXPECT_EQ(run.status, kExitNoDevice) << run.out;
    EXPECT_TRUE(Contains(run.out, "no permission to open the device " + tty + " (group "))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "70-kivo.rules")) << run.out;
    EXPECT_TRUE(Contains(run.out, "sudo adduser ")) << run.out;
}

TEST_F(DiagnosticsTest, TraceNamesEveryPacketOnStderrOrInAFile) {
    const KivoRun toStderr = Kivo("--trace df");
    ASSERT_EQ(toStderr.status, 0) << toStderr.out;
    EXPECT_TRUE(Contains(toStderr.out, "kivo-trace ")) << toStderr.out;
    EXPECT_TRUE(Contains(toStderr.out, " send type 0 flags 0x00")) << toStderr.out;
    EXPECT_TRUE(Contains(toStderr.out, " recv type 0 flags 0x40")) << toStderr.out;

    const fs::path file = device.Scratch("trace") / "kivo.trace";
    const KivoRun toFile =
        RunShell("KIVO_TRACE=" + file.string() + " " + DeviceProcess::Binary("kivo") + " df");
    ASSERT_EQ(toFile.status, 0) << toFile.out;
    EXPECT_FALSE(Contains(toFile.out, "kivo-trace")) << toFile.out;
    const std::string trace = ReadAll(file);
    EXPECT_TRUE(Contains(trace, " send type 0 ")) << trace;
    EXPECT_TRUE(Contains(trace, " recv type ")) << trace;
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // 077 covers the permissions of the group and of others, so any access beyond the owner's
    // fails.
    EXPECT_EQ(info.st_mode & 077, 0u) << "the trace holds file names and data";

    const KivoRun quiet = Kivo("df");
    EXPECT_FALSE(Contains(quiet.out, "kivo-trace")) << quiet.out;
}

TEST(DiagnosticsFaultTest, TraceGivesTheReasonOfALinkReset) {
    // Takes options, so it cannot use the fixture. The 300,000 bytes of data.bin carry the
    // device's output past the 5001st byte many times over, which makes a damaged packet certain
    // to occur.
    DeviceProcess device({"--corrupt-every", "5001"});
    ASSERT_TRUE(device.Ready());
    std::string bytes(300000, 'k');
    const fs::path served = device.Folder() / "My Flash Disk" / "data.bin";
    std::FILE* out = std::fopen(served.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    const fs::path local = device.Scratch("local");
    const KivoRun run = Kivo("--trace get '\\My Flash Disk\\data.bin' " + local.string());
    // The exit status is left open, since this is about the reason in the trace. The trace of a
    // whole download is long, so a failure prints its first 4000 characters; substr accepts a
    // shorter text.
    EXPECT_TRUE(Contains(run.out, "link reset: bad checksum")) << run.out.substr(0, 4000);
}

TEST(DiagnosticsFaultTest, FaultSeedMovesTheFaultsAndAFirstResetIsAskedAgain) {
    // 20-byte answers: from 990 on, the 10th byte the device sends is the 1000th.
    for (const char* seed : {"0", "990"}) {
        SCOPED_TRACE(seed);
        DeviceProcess device({"--corrupt-every", "1000", "--fault-seed", seed});
        ASSERT_TRUE(device.Ready());
        const KivoRun run = Kivo("--trace df");
        EXPECT_EQ(run.status, 0) << run.out;
        // A reset is expected exactly when the seed is not 0. With 990 the fault falls into the
        // first answer, with 0 the short df exchange ends before the 1000th byte. Status 0 in both
        // rounds shows that kivo recovered. Wrapping the seed in std::string compares the text and
        // not the pointers.
        EXPECT_EQ(Contains(run.out, "link reset: bad checksum"), std::string(seed) != "0")
            << run.out;
    }
}

} // namespace

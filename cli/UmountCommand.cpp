// kivo umount: ends a mount of the device.
#include "cli/CliSession.h"

#include <sys/wait.h>
#include <unistd.h>

namespace cli {
namespace {

// Runs fusermount3 as a child process, waits for it and turns its end into an exit status. No
// shell is involved, so the mount point arrives as one argument whatever characters it holds, and
// the "--" keeps it from being read as an option. The child inherits standard error, where its own
// messages appear.
constexpr char kUnmounter[] = "fusermount3";

int RunUmount(CliSession& session, const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return session.Usage("expects one MOUNTPOINT");
    }
    const std::string& mountPoint = args[0];
    const pid_t child = fork();
    if (child == 0) {
        execlp(kUnmounter, kUnmounter, "-u", "--", mountPoint.c_str(), static_cast<char*>(nullptr));
        // Reached only when execlp failed. _exit skips the exit handlers and stream buffers copied
        // from the parent, which would otherwise run or be flushed twice.
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return session.Fail(mountPoint, "cannot run fusermount3");
    }
    // 127 is the status the child gives itself above when the program could not be started.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        return session.Fail(mountPoint, "fusermount3 is missing: install the package fuse3");
    }
    // fusermount3 has said on standard error why it failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? EXIT_OK : EXIT_FAILED;
}

} // namespace

extern const CliCommand kUmountCommand = {
    "umount",
    "MOUNTPOINT",
    "unmount the device",
    "Unmounts the device mounted on MOUNTPOINT by \"kivo mount\", as fusermount3 -u\n"
    "does. A file still being written reaches the device first.\n",
    "",
    false,
    RunUmount};

} // namespace cli

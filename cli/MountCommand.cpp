// kivo mount: the device as a folder of the PC.
#include "cli/CliSession.h"
#include "mount/Mount.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace cli {
namespace {

constexpr auto kMountWait = std::chrono::seconds(10);
constexpr auto kMountPoll = std::chrono::milliseconds(20);

bool DeviceOf(const std::string& path, dev_t& device) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return false;
    }
    device = info.st_dev;
    return true;
}

// Runs this kivo again in the foreground as a process of its own: the device
// link of a process lives in its threads, which a fork leaves behind.
// `messages` receives the read end of a pipe that carries the server's standard
// error until the caller closes it.
pid_t StartServer(const mount::MountRequest& request, int& messages) {
    std::vector<std::string> arguments = {"kivo", "mount", "--foreground"};
    for (const std::string& option : request.options) {
        arguments.push_back("-o");
        arguments.push_back(option);
    }
    arguments.push_back("--");
    arguments.push_back(request.mountPoint);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child != 0) {
        close(ends[1]);
        messages = ends[0];
        return child;
    }
    // A session of its own, so that the terminal closing does not end the mount.
    // Its complaints reach the user through the pipe while the mount is made;
    // later ones find the pipe closed and are lost (FUSE ignores SIGPIPE), so
    // that no caller waits for the end of a server's output.
    setsid();
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(ends[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // Started by its own name, so that it shows as kivo where the device's
    // holders are named.
    std::string self(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    self.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    execv(self.empty() ? "/proc/self/exe" : self.c_str(), argv.data());
    _exit(127);
}

// Copies what the server wrote to standard error, waiting at most `wait` for it.
void PassOn(CliSession& session, int messages, std::chrono::milliseconds wait) {
    pollfd ready{messages, POLLIN, 0};
    char text[4096];
    while (poll(&ready, 1, static_cast<int>(wait.count())) > 0) {
        const ssize_t count = read(messages, text, sizeof(text));
        if (count <= 0) {
            // The server has closed its end: nothing more comes.
            std::this_thread::sleep_for(wait);
            return;
        }
        session.Err().write(text, count);
        session.Err().flush();
        wait = std::chrono::milliseconds(0);
    }
}

// Waits until the mount point shows the mount (EXIT_OK) or the server ended
// without it (EXIT_FAILED).
// Meanwhile the server's messages are passed on.
int AwaitMount(CliSession& session, const std::string& mountPoint, dev_t before, pid_t server,
               int messages) {
    const auto deadline = std::chrono::steady_clock::now() + kMountWait;
    int result = -1;
    while (result < 0 && std::chrono::steady_clock::now() < deadline) {
        PassOn(session, messages, kMountPoll);
        int status = 0;
        dev_t now = before;
        if (waitpid(server, &status, WNOHANG) == server) {
            PassOn(session, messages, std::chrono::milliseconds(0));
            result = EXIT_FAILED;
        } else if (DeviceOf(mountPoint, now) && now != before) {
            result = EXIT_OK;
        }
    }
    close(messages);
    return result >= 0 ? result : session.Fail(mountPoint, "the mount did not appear in time");
}

// Reads "[-f|--foreground] [-o OPTIONS]... [--] MOUNTPOINT"; false with the
// problem said.
bool ParseMount(const std::vector<std::string>& args, mount::MountRequest& request,
                std::string& problem) {
    std::size_t operands = 0;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            request.mountPoint = arg;
            ++operands;
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "-f" || arg == "--foreground") {
            request.foreground = true;
        } else if (arg == "-o" && i + 1 < args.size()) {
            request.options.push_back(args[++i]);
        } else if (arg.starts_with("-o") && arg.size() > 2) {
            request.options.push_back(arg.substr(2));
        } else {
            problem = arg == "-o" ? "-o needs its options" : "unknown option " + arg;
            return false;
        }
    }
    if (operands != 1) {
        problem = "expects one MOUNTPOINT";
        return false;
    }
    return true;
}

int RunMount(CliSession& session, const std::vector<std::string>& args) {
    mount::MountRequest request;
    if (std::string problem; !ParseMount(args, request, problem)) {
        return session.Usage(problem);
    }
    // Checked here, while the message still reaches the terminal: once mounted,
    // the mount runs in the background and a device gone answers EIO.
    if (const std::string trouble = dtp::DescribeDeviceTrouble(); !trouble.empty()) {
        session.Err() << "kivo: " << trouble << '\n';
        return EXIT_NO_DEVICE;
    }
    if (request.foreground) {
        return mount::FuseMount::Run(request) == 0 ? EXIT_OK : EXIT_FAILED;
    }
    dev_t before = 0;
    if (!DeviceOf(request.mountPoint, before)) {
        return session.Fail(request.mountPoint, std::strerror(errno));
    }
    int messages = -1;
    const pid_t server = StartServer(request, messages);
    if (server < 0) {
        return session.Fail(request.mountPoint, std::strerror(errno));
    }
    return AwaitMount(session, request.mountPoint, before, server, messages);
}

} // namespace

extern const CliCommand kMountCommand = {
    "mount",
    "[-f|--foreground] [-o OPTIONS] MOUNTPOINT",
    "mount the device as a folder",
    "Mounts the device on the empty folder MOUNTPOINT, where any program can use\n"
    "its files: the device's root with \"My Flash Disk\" and, while there is one,\n"
    "\"Storage Card\". kivo goes to the background once the device is mounted and\n"
    "holds the device until it is unmounted with \"kivo umount MOUNTPOINT\" (or\n"
    "fusermount3 -u MOUNTPOINT). A file read from its start comes through the fast\n"
    "chunked download; one read at an offset through the device's file requests.\n"
    "A file written is kept on the PC and reaches the device whole when it is\n"
    "closed or synced: a file it replaces stays whole until then. Names the device\n"
    "cannot hold are refused (\"Invalid argument\"), as are writes to a full device\n"
    "(\"No space left on device\") or to a write-protected card (\"Read-only file\n"
    "system\"). While the device is unplugged every access fails with \"Input/output\n"
    "error\"; plugged back, the mount works again. The device keeps no owners,\n"
    "permissions or settable times: changing them changes nothing.\n"
    "  -f, --foreground   stay in the foreground (for debugging)\n"
    "  -o OPTIONS         mount options passed on to FUSE (ro, allow_other, ...)\n",
    nullptr,
    false,
    RunMount};

} // namespace cli

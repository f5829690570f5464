// kivo-device: the simulated Kivo device on a pseudo-terminal.
#include "sim/DemoDevice.h"
#include "sim/DeviceFolder.h"
#include "sim/DeviceService.h"
#include "sim/PtyLink.h"
#include "sim/SimOptions.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the simulated device from the command line to its shutdown. The options lead to a printed
// text, a given folder or a demo folder; then the device folder, the service and the link are
// built, each handed to the next. A stop signal becomes a byte in a pipe whose read end the link
// is given, and this global holds the write end for the handler. The exit code is 2 for a bad
// command line, 1 for a failed start, else 0.
int g_stopWrite = -1;

void OnStopSignal(int) {
    const char byte = 1;
    // write may be called in a signal handler, and the pipe does not block, so a full pipe cannot
    // hang it.
    [[maybe_unused]] ssize_t ignored = write(g_stopWrite, &byte, 1);
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "kivo-device: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    const std::optional<sim::SimOptions> options = sim::ParseSimOptions(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "kivo-device: %s\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(sim::SimUsage(), stdout);
        return 0;
    }
    if (options->version) {
        std::printf("kivo-device %s\n", KIVO_VERSION);
        return 0;
    }
    // Declared before the link and the service, so it is destroyed after them.
    sim::DemoDevice demo;
    std::string folder = options->folder;
    if (folder.empty()) {
        if (!demo.Create(!options->noCard, error)) {
            return Fail(error);
        }
        folder = demo.Folder();
    }
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return Fail(folder + " is not a folder");
    }

    int stopPipe[2];
    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return Fail("cannot create a pipe");
    }
    // Must be set before the handlers are installed, or an early signal would write to -1.
    g_stopWrite = stopPipe[1];
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
    // The link emulation sleeps for fractions of a millisecond; default timer slack
    // would stretch every such sleep.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    sim::DeviceFolder deviceFolder(folder, options->noCard, options->cardReadOnly);
    deviceFolder.SetReportedFreeSpace(options->freeHdd, options->freeCard);
    sim::DeviceService service(deviceFolder, options->refuseChunks);
    sim::PtyLink link(service, *options);
    if (!link.Start(error)) {
        return Fail(error);
    }
    std::printf("kivo-device: serving %s on %s, registered as %s\n", folder.c_str(),
                link.TerminalPath().c_str(), link.RegisteredPath().c_str());
    // Output to a pipe is buffered, so without this a waiting reader would not see the line while
    // Run is working.
    std::fflush(stdout);
    link.Run(stopPipe[0]);
    if (link.Unplugged()) {
        std::printf("kivo-device: unplugged\n");
    }
    return 0;
}

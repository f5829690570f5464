// kivo get: copies a file from the device.
#include "cli/CliSession.h"

#include <sys/stat.h>

namespace cli {
namespace {

int RunGet(CliSession& session, const std::vector<std::string>& given) {
    std::vector<std::string> args;
    const bool verify = TakeVerifyOption(given, args);
    if (args.empty() || args.size() > 2) {
        return session.Usage("expects [--verify] REMOTE [LOCAL]");
    }
    const std::string& remote = args[0];
    std::string local = args.size() == 2 ? args[1] : ".";
    struct stat info {};
    if (stat(local.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        // The name comes from the device path and must stay inside that folder.
        const std::string name = DeviceBaseName(remote);
        if (!dtp::MakeLocalPath(local, name.c_str(), local)) {
            return session.Fail(remote, "not a file name that can be stored here");
        }
    }
    std::string problem;
    if (!session.Get(remote, local, verify, problem)) {
        return problem.empty() ? session.Fail(remote) : session.Fail(remote, problem);
    }
    return EXIT_OK;
}

} // namespace

extern const CliCommand kGetCommand = {
    "get",
    "[--verify] REMOTE [LOCAL]",
    "copy a file from the device",
    "Copies the device file REMOTE (for example \"\\My Flash Disk\\MP3\\a.mp3\") to LOCAL,\n"
    "replacing an existing file. LOCAL defaults to the current folder; when it is a\n"
    "folder, the file keeps its name. A progress bar is shown when stderr is a\n"
    "terminal.\n"
    "  --verify   compare the SHA-256 of both copies afterwards; the target is\n"
    "             replaced only when they agree\n",
    true,
    RunGet};

} // namespace cli

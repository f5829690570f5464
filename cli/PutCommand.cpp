// kivo put: copies a file to the device.
#include "cli/CliSession.h"

#include <sys/stat.h>

namespace cli {
namespace {

constexpr char kDefaultFolder[] = "\\My Flash Disk\\";

int RunPut(CliSession& session, const std::vector<std::string>& given) {
    std::vector<std::string> args;
    const bool verify = TakeVerifyOption(given, args);
    if (args.empty() || args.size() > 2) {
        return session.Usage("expects [--verify] LOCAL [REMOTE]");
    }
    const std::string& local = args[0];
    struct stat info {};
    if (stat(local.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return session.Fail(local, "not a file that can be read");
    }
    const std::string name = local.substr(local.find_last_of('/') + 1);
    std::string remote = args.size() == 2 ? args[1] : kDefaultFolder;
    if (remote.back() == '\\') {
        remote = JoinDevicePath(remote, name);
    }
    std::string problem;
    if (!session.Put(local, remote, verify, problem)) {
        return problem.empty() ? session.Fail(remote) : session.Fail(remote, problem);
    }
    return EXIT_OK;
}

} // namespace

extern const CliCommand kPutCommand = {
    "put",
    "[--verify] LOCAL [REMOTE]",
    "copy a file to the device",
    "Copies the file LOCAL to the device path REMOTE, replacing an existing file.\n"
    "REMOTE defaults to \"\\My Flash Disk\\\"; when it ends in \"\\\" the file keeps its\n"
    "name. A progress bar is shown when stderr is a terminal.\n"
    "  --verify   compare the SHA-256 of both copies afterwards; a difference is a\n"
    "             failure\n",
    true,
    RunPut};

} // namespace cli

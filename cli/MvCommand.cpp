// kivo mv: renames or moves on the device.
#include "cli/CliSession.h"

namespace cli {
namespace {

// Passes exactly two operands unchanged to the session's move request. RunMv parses no options, so
// a leading dash is simply part of a path, and a failure is reported against FROM.
int RunMv(CliSession& session, const std::vector<std::string>& args) {
    if (args.size() != 2) {
        return session.Usage("expects FROM TO");
    }
    if (!session.RemoteMoveFile(args[0].c_str(), args[1].c_str())) {
        return session.Fail(args[0]);
    }
    return EXIT_OK;
}

} // namespace

extern const CliCommand kMvCommand = {
    "mv",
    "FROM TO",
    "rename or move a device file or folder",
    "Renames or moves the device file or folder FROM to TO; TO must not exist.\n",
    "",
    true,
    RunMv};

} // namespace cli

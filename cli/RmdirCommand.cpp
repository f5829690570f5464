// kivo rmdir: removes empty device folders.
#include "cli/CliSession.h"

namespace cli {
namespace {

// Why the device refused to remove `path`, as far as kivo can tell, before the
// device's own code.
std::string RemovalProblem(CliSession& session, const std::string& path) {
    const std::string code = session.GetStringResult() + CodeText(session.GetResult());
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!session.RemoteGetFileAttributesEx(path.c_str(), data)) {
        return "no such folder on the device: " + code;
    }
    std::vector<WIN32_FIND_DATAA> entries;
    if (session.FindEntries(copy::JoinDevicePath(path, "*.*"), entries) && !entries.empty()) {
        return "folder not empty (use rm -r): " + code;
    }
    return code;
}

int RunRmdir(CliSession& session, const std::vector<std::string>& args) {
    if (args.empty()) {
        return session.Usage("expects at least one PATH");
    }
    for (const std::string& path : args) {
        if (!session.RemoteDeleteDirectory(path.c_str())) {
            return session.Fail(TerminalText(path), RemovalProblem(session, path));
        }
    }
    return EXIT_OK;
}

} // namespace

extern const CliCommand kRmdirCommand = {
    "rmdir",
    "PATH...",
    "remove empty device folders",
    "Removes the empty device folders PATH; use rm -r for a folder with contents.\n",
    "",
    true,
    RunRmdir};

} // namespace cli

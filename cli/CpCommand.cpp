// kivo cp: copies a file on the device.
#include "cli/CliSession.h"

namespace cli {
namespace {

// Sorts the arguments into the -n switch and exactly two device paths, then asks the device to do
// the copy and reports a failure under the name of FROM.
int RunCp(CliSession& session, const std::vector<std::string>& args) {
    bool keep = false;
    std::vector<std::string> paths;
    bool optionsEnd = false;
    for (const std::string& arg : args) {
        // Only the first "--" ends the options; a second one is taken as a path, as is a later
        // name that starts with a dash.
        if (arg == "--" && !optionsEnd) {
            optionsEnd = true;
        } else if (!optionsEnd && arg == "-n") {
            keep = true;
        } else if (!optionsEnd && !arg.empty() && arg[0] == '-') {
            return session.Usage("unknown option " + arg);
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) {
        return session.Usage("expects FROM TO");
    }
    if (!session.RemoteCopyFile(paths[0].c_str(), paths[1].c_str(), keep)) {
        return session.Fail(paths[0]);
    }
    return EXIT_OK;
}

} // namespace

extern const CliCommand kCpCommand = {
    "cp",
    "[-n] FROM TO",
    "copy a file on the device",
    "Copies the device file FROM to the device path TO, on the device itself,\n"
    "replacing an existing TO.\n"
    "  -n   fail instead of replacing an existing TO\n",
    "-n",
    true,
    RunCp};

} // namespace cli

// kivo rm: deletes device files, or whole folders with -r.
#include "cli/CliSession.h"

namespace cli {
namespace {

// Deletes the operands in the order given, using the tree request for all of them when -r was seen
// and the file request otherwise. The whole command line is parsed before the first deletion, so
// an unknown option or a missing path ends the run with nothing deleted, and -r works after a path
// too. A failure stops the run at that path; those before it stay deleted.
int RunRm(CliSession& session, const std::vector<std::string>& args) {
    bool tree = false;
    std::vector<std::string> paths;
    bool optionsEnd = false;
    for (const std::string& arg : args) {
        // After "--" a path may begin with a dash, and a second "--" is a path.
        if (arg == "--" && !optionsEnd) {
            optionsEnd = true;
        } else if (!optionsEnd && arg == "-r") {
            tree = true;
        } else if (!optionsEnd && !arg.empty() && arg[0] == '-') {
            return session.Usage("unknown option " + arg);
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.empty()) {
        return session.Usage("expects at least one PATH");
    }
    for (const std::string& path : paths) {
        const bool ok =
            tree ? session.RemoteDeleteTree(path.c_str()) : session.RemoteDeleteFile(path.c_str());
        if (!ok) {
            return session.Fail(path);
        }
    }
    return EXIT_OK;
}

} // namespace

extern const CliCommand kRmCommand = {
    "rm",
    "[-r] PATH...",
    "delete device files (-r: folders with their contents)",
    "Deletes the device files PATH. With -r, each PATH may also be a folder, which\n"
    "is deleted with everything in it. Stops at the first failure.\n",
    "-r",
    true,
    RunRm};

} // namespace cli

// kivo get and kivo put: copies of files and folders in either direction.
#include "cli/CopyCommand.h"

#include "cli/BatchReport.h"
#include "cli/CliSession.h"

#include <chrono>

namespace cli {
namespace {

constexpr char kDefaultDeviceFolder[] = "\\My Flash Disk\\";

// Takes the options out of `args`; false after a usage message in `problem`.
bool TakeOptions(const std::vector<std::string>& args, copy::CopyDirection direction,
                 copy::CopyOptions& options, std::vector<std::string>& paths,
                 std::string& problem) {
    bool optionsEnd = false;
    for (const std::string& arg : args) {
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
            paths.push_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "-r" || arg == "--recursive") {
            options.recursive = true;
        } else if (arg == "--verify") {
            options.verify = true;
        } else if (arg == "--skip-existing") {
            options.skipExisting = true;
        } else if (arg == "--in-place-if-full" && direction == copy::CopyDirection::ToDevice) {
            options.overwriteInPlaceWhenFull = true;
        } else {
            problem = "unknown option " + arg;
            return false;
        }
    }
    return true;
}

} // namespace

int RunCopy(CliSession& session, const std::vector<std::string>& args,
            copy::CopyDirection direction) {
    const bool toDevice = direction == copy::CopyDirection::ToDevice;
    copy::CopyOptions options;
    std::vector<std::string> paths;
    std::string problem;
    if (!TakeOptions(args, direction, options, paths, problem)) {
        return session.Usage(problem);
    }
    if (paths.empty()) {
        return session.Usage(toDevice ? "expects LOCAL... [REMOTE]" : "expects REMOTE... [LOCAL]");
    }
    if (paths.size() == 1) {
        paths.push_back(toDevice ? kDefaultDeviceFolder : ".");
    }
    const std::string target = paths.back();
    paths.pop_back();
    const auto start = std::chrono::steady_clock::now();
    copy::CopyEngine engine(session);
    copy::CopyPlan plan;
    const bool planned = toDevice ? engine.PlanUpload(paths, target, options, plan, problem)
                                  : engine.PlanDownload(paths, target, options, plan, problem);
    if (!planned) {
        return session.Fail(TerminalText(target), problem);
    }
    BatchReport report(session.Err(), toDevice ? "put" : "get", session.DrawsProgress());
    const std::vector<copy::FileOutcome> outcomes = engine.Run(plan, report);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report.Finish(outcomes, seconds);
}

} // namespace cli

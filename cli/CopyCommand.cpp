// kivo get and kivo put: copies of files and folders in either direction.
#include "cli/CopyCommand.h"

#include "cli/BatchReport.h"
#include "cli/CliSession.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace cli {
namespace {

constexpr char kDefaultDeviceFolder[] = "\\My Flash Disk\\";
// The protocol carries a file's size in 32 bits.
constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;
constexpr char kTooLarge[] = "files of 4 GiB or more cannot be copied to the device";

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

// The device's own words after the cause that kivo found: ": Not Found (code 0x8002)".
std::string DeviceReason(CliSession& session) {
    return session.GetResult() == 0
               ? std::string()
               : ": " + std::string(session.GetStringResult()) + CodeText(session.GetResult());
}

// Whether the device folder that an upload to `target` writes into exists: the
// target itself when it ends in "\", else the folder that holds it.
bool DeviceFolderExists(CliSession& session, const std::string& target) {
    std::string folder = target.back() == '\\' ? target : copy::DeviceFolderOf(target);
    while (!folder.empty() && folder.back() == '\\') {
        folder.pop_back();
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return folder.empty() || session.RemoteGetFileAttributesEx(folder.c_str(), data);
}

int CopyBatch(CliSession& session, const std::vector<std::string>& sources,
              const std::string& target, const copy::CopyOptions& options,
              copy::CopyDirection direction) {
    const bool toDevice = direction == copy::CopyDirection::ToDevice;
    const auto start = std::chrono::steady_clock::now();
    if (toDevice && !DeviceFolderExists(session, target)) {
        return session.Fail(TerminalText(target),
                            "no such folder on the device" + DeviceReason(session));
    }
    copy::CopyEngine engine(session);
    copy::CopyPlan plan;
    std::string problem;
    const bool planned = toDevice ? engine.PlanUpload(sources, target, options, plan, problem)
                                  : engine.PlanDownload(sources, target, options, plan, problem);
    if (!planned) {
        return session.Fail(TerminalText(target), problem);
    }
    // A copy to standard output keeps the terminal for the file itself.
    const bool drawProgress =
        session.DrawsProgress() && !copy::SafeDownload::NamesStandardOutput(target);
    BatchReport report(session.Err(), toDevice ? "put" : "get", drawProgress);
    const std::vector<copy::FileOutcome> outcomes = engine.Run(plan, report);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report.Finish(outcomes, seconds);
}

// Reads all of standard input into `path`; false with the reason in `problem`.
// Past the largest size the device takes it stops at once.
bool SpoolStandardInput(const std::string& path, std::string& problem) {
    std::ofstream spool(path, std::ios::binary | std::ios::trunc);
    std::vector<char> buffer(1 << 16);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            problem = std::string("cannot read standard input: ") + std::strerror(errno);
            return false;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<std::uint64_t>(got);
        if (total >= kFourGiB) {
            problem = kTooLarge;
            return false;
        }
        spool.write(buffer.data(), got);
    }
    spool.close();
    if (!spool) {
        problem = "cannot keep standard input in a temporary file";
        return false;
    }
    return true;
}

// kivo put - REMOTE: the device needs the size before the first byte, so standard
// input is first kept whole in a private temporary file.
int PutStandardInput(CliSession& session, const std::vector<std::string>& paths,
                     const copy::CopyOptions& options) {
    if (paths.size() != 2 || paths[0] != "-" || paths[1].empty() || paths[1].back() == '\\') {
        return session.Usage("standard input (-) goes to one named device file: put - REMOTE");
    }
    const std::string& target = paths[1];
    std::string folder;
    std::string problem;
    if (!copy::SafeDownload::TemporaryFolder(folder, problem)) {
        return session.Fail("-", problem);
    }
    copy::TemporaryFileGuard spool(folder + "kivo-put-XXXXXX");
    if (!spool.Created()) {
        return session.Fail("-", std::string("cannot make a temporary file: ") +
                                     std::strerror(spool.Error()));
    }
    if (!SpoolStandardInput(spool.Path(), problem)) {
        return session.Fail("-", problem);
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (session.RemoteGetFileAttributesEx(target.c_str(), data) &&
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return session.Fail(TerminalText(target), "is a folder: name the device file to write");
    }
    return CopyBatch(session, {spool.Path()}, target, options, copy::CopyDirection::ToDevice);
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
    if (toDevice && std::find(paths.begin(), paths.end(), "-") != paths.end()) {
        return PutStandardInput(session, paths, options);
    }
    if (paths.size() == 1) {
        paths.push_back(toDevice ? kDefaultDeviceFolder : ".");
    }
    const std::string target = paths.back();
    paths.pop_back();
    return CopyBatch(session, paths, target, options, direction);
}

} // namespace cli

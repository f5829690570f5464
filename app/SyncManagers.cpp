// The process scan: /proc/PID of this user, its short name and the name it was
// started under, compared without regard to case.
#include "app/SyncManagers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::array<std::string_view, 3> kSyncManagers = {"WCESCOMM.exe", "WCESMgr.exe",
                                                           "rapimgr.exe"};

bool IsSyncManager(std::string_view name) {
    return std::ranges::any_of(kSyncManagers, [name](std::string_view manager) {
        return std::ranges::equal(name, manager, [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        });
    });
}

std::string ReadFirstLine(const std::filesystem::path& file, char end) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line, end);
    return line;
}

// The file name of the program the process runs, as its short name and as the
// first word of its command line (with either kind of separator).
bool RunsSyncManager(const std::filesystem::path& process) {
    if (IsSyncManager(ReadFirstLine(process / "comm", '\n'))) {
        return true;
    }
    const std::string command = ReadFirstLine(process / "cmdline", '\0');
    const auto slash = command.find_last_of("/\\");
    return IsSyncManager(slash == std::string::npos ? command : command.substr(slash + 1));
}

bool OwnedByThisUser(const std::filesystem::path& process) {
    struct stat info {};
    return ::stat(process.c_str(), &info) == 0 && info.st_uid == ::getuid();
}

} // namespace

bool TerminateSyncManagers(const std::string& procRoot) {
    int terminated = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(procRoot, error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::ranges::all_of(name, ::isdigit)) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == ::getpid() || !OwnedByThisUser(entry.path()) || !RunsSyncManager(entry.path())) {
            continue;
        }
        if (::kill(pid, SIGTERM) == 0) {
            ++terminated;
        }
    }
    return terminated > 0;
}

// The holders of a terminal, read from the descriptor tables under /proc.
#include "link/TtyHolders.h"

#include <climits>
#include <dirent.h>
#include <fstream>
#include <unistd.h>

namespace dtp {
namespace {

// Walks /proc to find who has a terminal open: each numeric directory is a process, and the links
// in its fd directory are compared with the terminal's path. A process is reported when it holds
// the slave side and not the matching pseudo-terminal master. Nothing is kept between calls, so
// the answer is a snapshot, and a process whose fd directory cannot be opened counts as holding
// nothing.
constexpr char kPtsPrefix[] = "/dev/pts/";

std::vector<std::string> ProcessIds() {
    std::vector<std::string> ids;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return ids;
    }
    while (const dirent* entry = readdir(proc)) {
        const std::string name = entry->d_name;
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
            ids.push_back(name);
        }
    }
    closedir(proc);
    return ids;
}

// readlink writes no terminator, so the returned length bounds the text. Entries that are not
// links, such as "." and "..", come back empty, as does a descriptor closed in the meantime.
std::string LinkTarget(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// Whether descriptor `fd` of process `pid` is a pseudo-terminal master whose
// slave has the number `index`.
bool IsMasterOf(const std::string& pid, const std::string& fd, const std::string& index) {
    std::ifstream info("/proc/" + pid + "/fdinfo/" + fd);
    for (std::string line; std::getline(info, line);) {
        if (line.rfind("tty-index:", 0) == 0) {
            // The 10 is the length of "tty-index:"; the blanks after it are skipped, so
            // "tty-index:", a tab and "3" compare as "3".
            return line.substr(line.find_first_not_of(" \t", 10)) == index;
        }
    }
    return false;
}

struct Holding {
    bool slave = false;
    bool master = false;
};

Holding HoldingOf(const std::string& pid, const std::string& tty) {
    Holding holding;
    const std::string folder = "/proc/" + pid + "/fd/";
    DIR* fds = opendir(folder.c_str());
    if (fds == nullptr) {
        return holding;
    }
    const bool pts = tty.rfind(kPtsPrefix, 0) == 0;
    // The array size counts the terminator, hence the minus one: "/dev/pts/3" leaves "3".
    const std::string index = pts ? tty.substr(sizeof kPtsPrefix - 1) : std::string();
    while (const dirent* entry = readdir(fds)) {
        // A master's link names the ptmx device whichever pair it belongs to, so the path alone
        // cannot match it to this slave; the index in fdinfo does.
        const std::string target = LinkTarget(folder + entry->d_name);
        if (target == tty) {
            holding.slave = true;
        } else if (pts && target.ends_with("ptmx") && IsMasterOf(pid, entry->d_name, index)) {
            holding.master = true;
        }
    }
    closedir(fds);
    return holding;
}

std::string ProcessName(const std::string& pid) {
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.empty() ? std::string("a program") : name;
}

} // namespace

std::vector<std::string> TtyHolders(const std::string& tty) {
    std::vector<std::string> holders;
    const std::string self = std::to_string(getpid());
    for (const std::string& pid : ProcessIds()) {
        if (pid == self) {
            continue;
        }
        const Holding holding = HoldingOf(pid, tty);
        if (holding.slave && !holding.master) {
            holders.push_back(ProcessName(pid) + " (process " + pid + ")");
        }
    }
    return holders;
}

} // namespace dtp

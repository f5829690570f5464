// Diagnosis of a device that cannot be used: the search folders, the node's access
// rights and the processes that hold it, found through /proc.
#include "DeviceTrouble.h"

#include "DeviceDiscovery.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dtp {
namespace {

constexpr char kPtsPrefix[] = "/dev/pts/";

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    return text;
}

std::string CanonicalPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::vector<std::string> ProcessIds() {
    std::vector<std::string> ids;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return ids;
    while (const dirent* entry = readdir(proc)) {
        const std::string name = entry->d_name;
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
            ids.push_back(name);
    }
    closedir(proc);
    return ids;
}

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
        if (line.rfind("tty-index:", 0) == 0)
            return line.substr(line.find_first_not_of(" \t", 10)) == index;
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
    if (fds == nullptr)
        return holding;
    const bool pts = tty.rfind(kPtsPrefix, 0) == 0;
    const std::string index = pts ? tty.substr(sizeof kPtsPrefix - 1) : std::string();
    while (const dirent* entry = readdir(fds)) {
        const std::string target = LinkTarget(folder + entry->d_name);
        if (target == tty)
            holding.slave = true;
        else if (pts && target.ends_with("ptmx") && IsMasterOf(pid, entry->d_name, index))
            holding.master = true;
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

std::string NoDevice() {
    return "no device found in " + Joined(DeviceInterfaceDirectories()) +
           "; connect the device, or start kivo-device to simulate one";
}

std::string NoPermission(const std::string& tty) {
    struct stat info {};
    stat(tty.c_str(), &info);
    const group* owners = getgrgid(info.st_gid);
    const std::string groupName = owners ? owners->gr_name : std::to_string(info.st_gid);
    const passwd* user = getpwuid(getuid());
    const std::string userName = user ? user->pw_name : "$USER";
    return "no permission to open the device " + tty + " (group " + groupName +
           "): install the udev rule 70-kivo.rules, or join the group with \"sudo adduser " +
           userName + " " + groupName + "\" and log in again";
}

std::string HeldByOthers(const std::string& tty) {
    const std::vector<std::string> holders = TtyHolders(tty);
    return "the device " + tty + " is in use by " +
           (holders.empty() ? std::string("another program") : Joined(holders)) +
           "; close that program and try again";
}

// Tests the node the way the client opens it.
std::string DiagnoseNode(const std::string& tty) {
    const int fd = open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM)
            return NoPermission(tty);
        if (errno == EBUSY)
            return HeldByOthers(tty);
        return "cannot open the device " + tty + ": " + std::strerror(errno);
    }
    int held = 0;
    const bool locked = ioctl(fd, TIOCGEXCL, &held) == 0 && held != 0;
    close(fd);
    return locked ? HeldByOthers(tty) : std::string();
}

} // namespace

std::vector<std::string> TtyHolders(const std::string& tty) {
    std::vector<std::string> holders;
    const std::string self = std::to_string(getpid());
    for (const std::string& pid : ProcessIds()) {
        if (pid == self)
            continue;
        const Holding holding = HoldingOf(pid, tty);
        if (holding.slave && !holding.master)
            holders.push_back(ProcessName(pid) + " (process " + pid + ")");
    }
    return holders;
}

std::string DescribeDeviceTrouble() {
    const char* path = FindDevicePath();
    if (*path == '\0')
        return NoDevice();
    return DiagnoseNode(CanonicalPath(path));
}

} // namespace dtp

// Diagnosis of a device that cannot be used: the search folders, the node's access
// rights and the processes that hold it, found through /proc.
#include "client/DeviceTrouble.h"

#include "client/DeviceDiscovery.h"
#include "client/TerminalText.h"
#include "link/DtpCore.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dtp {
namespace {

// Turns the state of the device into one message for the user, or an empty string when no trouble
// was found. DescribeDeviceTrouble first looks for a node, then resolves its links and tries to
// open it; refused access and a device held by others each get a message with a remedy. The trial
// descriptor is closed before returning, so the answer describes that moment only.
std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

std::string CanonicalPath(const std::string& path) {
    char resolved[PATH_MAX];
    // When the path cannot be resolved it is used as given, so that the later message still names
    // the device.
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string NoDevice() {
    return "no device found in " + Joined(DeviceInterfaceDirectories()) +
           "; connect the device, or start kivo-device to simulate one";
}

std::string NoPermission(const std::string& tty) {
    struct stat info {};
    stat(tty.c_str(), &info);
    // The lookup gives null for a group without an entry; the number is shown instead.
    const group* owners = getgrgid(info.st_gid);
    const std::string groupName = owners ? owners->gr_name : std::to_string(info.st_gid);
    // Without an entry for the user, "$USER" is left in the suggested command for the shell to
    // fill in.
    const passwd* user = getpwuid(getuid());
    const std::string userName = user ? user->pw_name : "$USER";
    return "no permission to open the device " + tty + " (group " + groupName +
           "): install the udev rule 70-kivo.rules, or join the group with \"sudo adduser " +
           userName + " " + groupName + "\" and log in again";
}

std::string HeldByOthers(const std::string& tty) {
    // The list can be empty because /proc hides the open files of other users' processes from an
    // ordinary user; the message then says "another program".
    const std::vector<std::string> holders = TtyHolders(tty);
    return "the device " + tty + " is in use by " +
           (holders.empty() ? std::string("another program") : Joined(holders)) +
           "; close that program and try again";
}

// Tests the node the way the client opens it.
std::string DiagnoseNode(const std::string& tty) {
    // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK keeps the
    // open from waiting for a carrier.
    const int fd = open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM) {
            return NoPermission(tty);
        }
        if (errno == EBUSY) {
            return HeldByOthers(tty);
        }
        return "cannot open the device " + tty + ": " + std::strerror(errno);
    }
    int held = 0;
    // A privileged process can open a terminal that is in exclusive mode, where others get EBUSY,
    // so a successful open does not prove it free. If the query itself fails, the device counts as
    // not held.
    const bool locked = ioctl(fd, TIOCGEXCL, &held) == 0 && held != 0;
    close(fd);
    return locked ? HeldByOthers(tty) : std::string();
}

} // namespace

std::string DescribeDeviceTrouble() {
    // No device is reported as an empty string, not as null, hence the test of the first
    // character.
    const char* path = FindDevicePath();
    if (*path == '\0') {
        return TerminalText(NoDevice());
    }
    // Paths, group and process names come from the system and may hold anything.
    return TerminalText(DiagnoseNode(CanonicalPath(path)));
}

} // namespace dtp

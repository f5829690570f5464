// Finding, creating and checking the private temporary folder.
#include "platform/PrivateTempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

// Picks a per-user path from the environment, creates the folder, then checks what really stands
// there before handing it out.
std::string FolderPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative path is passed over like an unset one.
    if (runtime && *runtime == '/') {
        return std::string(runtime) + "/kivo-temp";
    }
    const char* temporary = std::getenv("TMPDIR");
    const std::string base = temporary && *temporary == '/' ? temporary : "/tmp";
    return base + "/kivo-temp-" + std::to_string(getuid());
}

} // namespace

std::string PrivateTempFolder() {
    const std::string folder = FolderPath();
    // An existing folder is accepted here because the checks below apply to it too.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::system_error(errno, std::generic_category(), "creating " + folder);
    }
    struct stat status {};
    // lstat does not follow a symbolic link, so a link fails the directory test.
    if (lstat(folder.c_str(), &status) != 0) {
        throw std::system_error(errno, std::generic_category(), "checking " + folder);
    }
    // 077 covers the group and other bits: mode 0750 leaves 050 and is refused.
    if (!S_ISDIR(status.st_mode) || status.st_uid != getuid() || (status.st_mode & 077) != 0) {
        throw std::system_error(EACCES, std::generic_category(), folder + " is not private");
    }
    return folder + "/";
}

} // namespace platform

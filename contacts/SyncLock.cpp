// The synchronisation lock as flock(2) on a file of its own: the lock goes
// with the descriptor, so a job that crashes or is killed never leaves it taken.
#include "contacts/SyncLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace contacts {

CSyncLock::CSyncLock(const std::string& folder)
    : m_fd(
          open((folder + kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
    if (m_fd < 0) {
        throw std::system_error(errno, std::generic_category(),
                                "opening " + folder + kLockFileName);
    }
    int status;
    while ((status = flock(m_fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (status != 0 && errno != EWOULDBLOCK) {
        const int error = errno;
        close(m_fd);
        throw std::system_error(error, std::generic_category(),
                                "locking " + folder + kLockFileName);
    }
    m_held = status == 0;
}

CSyncLock::~CSyncLock() {
    close(m_fd);
}

} // namespace contacts

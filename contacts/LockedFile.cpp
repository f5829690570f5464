// Locked file access over POSIX descriptors.
#include "contacts/LockedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace contacts {

// Wraps a POSIX descriptor whose exclusive lock lasts as long as the object, since closing the
// descriptor releases it. The lock is tried without waiting, so a file locked elsewhere counts as
// not open, and callers check IsOpen before they read or write. Reading reports an error as the
// end of the file, while emptying and writing throw.
CLockedFile::CLockedFile(const std::string& path, int flags)
    : m_fd(open(path.c_str(), flags | O_CLOEXEC, 0666)) {
    if (m_fd >= 0 && flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

CLockedFile::~CLockedFile() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

std::size_t CLockedFile::Read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = read(m_fd, buffer, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
}

void CLockedFile::Truncate() {
    if (ftruncate(m_fd, 0) != 0) {
        throw std::system_error(errno, std::generic_category(), "emptying a contact file");
    }
}

void CLockedFile::Write(const std::string& bytes) {
    std::size_t done = 0;
    // A write may take only part of the bytes, so the next one starts at done.
    while (done < bytes.size()) {
        const ssize_t written = write(m_fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            throw std::system_error(errno, std::generic_category(), "writing a contact file");
        }
        done += static_cast<std::size_t>(written);
    }
}

} // namespace contacts

// Hashing a PC file beside a transfer.
#include "copy/LocalDigest.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace copy {
namespace {

// How long the follower of a growing file waits before it looks again.
constexpr auto kFollowInterval = std::chrono::milliseconds(2);

} // namespace

LocalDigest::LocalDigest(const std::string& path, bool growing)
    : m_path(path), m_growing(growing),
      m_done(std::async(std::launch::async, [this] { return Hash(); })) {}

LocalDigest::~LocalDigest() {
    Complete();
    if (m_done.valid()) {
        m_done.wait();
    }
}

void LocalDigest::Complete() {
    {
        std::lock_guard lock(m_lock);
        m_complete = true;
    }
    m_grown.notify_all();
}

bool LocalDigest::Hash() {
    const int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    dtp::CSha256 sum;
    std::vector<unsigned char> buffer(1 << 16);
    off_t hashed = 0;
    for (;;) {
        bool complete = false;
        {
            std::lock_guard lock(m_lock);
            // Read before the file is, so that what was written until then is seen.
            complete = m_complete || !m_growing;
        }
        const ssize_t got = pread(fd, buffer.data(), buffer.size(), hashed);
        if (got > 0) {
            sum.Update(buffer.data(), static_cast<std::size_t>(got));
            hashed += got;
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 || complete) {
            break;
        }
        std::unique_lock lock(m_lock);
        m_grown.wait_for(lock, kFollowInterval, [this] { return m_complete; });
    }
    struct stat info {};
    // A file that shrank meanwhile was written anew: what was hashed is not it.
    const bool whole = fstat(fd, &info) == 0 && info.st_size == hashed;
    close(fd);
    if (whole) {
        m_digest = sum.Finish();
    }
    return whole;
}

bool LocalDigest::Get(dtp::CSha256::Digest& digest) {
    Complete();
    if (!m_done.valid() || !m_done.get()) {
        // A growing file that changed under the follower is hashed once more, whole.
        return m_growing && dtp::CSha256::OfFile(m_path.c_str(), digest);
    }
    digest = m_digest;
    return true;
}

} // namespace copy

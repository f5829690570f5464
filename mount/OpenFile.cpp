// One file the mount has open: staged writes, downloaded and offset reads.
#include "mount/OpenFile.h"

#include "platform/PrivateTempFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace mount {
namespace {

// What a read at an offset fetches at least, for the reads that follow it:
// about one chunk, as long as a listing may wait for it.
constexpr std::size_t kReadAhead = RemoteFile::kMaxPiece;
// A first read this near the start is a file being read through: the kernel's
// read-ahead may ask for a later piece before the first one.
constexpr off_t kReadThroughStart = 1024 * 1024;
// A piece that fails while the device is there is tried this often: the link
// may have been reset, or a connect may have closed the device's handles.
constexpr unsigned kPieceTries = 3;

// pread leaves the descriptor's position alone, so parallel reads and the downloader's writes do
// not disturb each other. Gives 0 at the end of the file.
int ReadLocal(int fd, char* buffer, std::size_t size, off_t offset) {
    const ssize_t got = pread(fd, buffer, size, offset);
    return got < 0 ? -errno : static_cast<int>(got);
}

} // namespace

// m_offsetReads is built from the member m_devicePath, as the parameter has been moved from by
// then; the member must therefore be declared before it.
OpenFile::OpenFile(DeviceLink& link, std::string devicePath, std::uint64_t size, bool exists)
    : m_link(link), m_devicePath(std::move(devicePath)), m_size(size), m_exists(exists),
      m_offsetReads(link, m_devicePath, RemoteFile::Access::Read) {}

OpenFile::~OpenFile() {
    Close();
}

// Gives an open descriptor or a negative errno. An error code of 0 becomes EIO, since 0 would pass
// for a descriptor.
int OpenFile::MakeTemporary(std::string& path) {
    try {
        path = platform::PrivateTempFolder() + "kivo-mount-XXXXXX";
    } catch (const std::system_error& error) {
        return -(error.code().value() != 0 ? error.code().value() : EIO);
    }
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        // Saved first, as later calls may change errno. The path is cleared so that Close has no
        // file to unlink.
        const int error = errno;
        path.clear();
        return -error;
    }
    return fd;
}

// Gives the file a local copy that reads and writes use from then on. Existing content is fetched
// whole before this returns, so a write to one part finds the rest in place.
int OpenFile::Stage(bool truncate) {
    std::lock_guard lock(m_lock);
    if (m_stageFd >= 0) {
        return truncate && ftruncate(m_stageFd, 0) != 0 ? -errno : 0;
    }
    const int fd = MakeTemporary(m_stagePath);
    if (fd < 0) {
        return fd;
    }
    m_stageFd = fd;
    // An existing empty file opened without truncation needs no fetch and stays unchanged: closing
    // it unwritten sends nothing.
    if (truncate || !m_exists || m_size == 0) {
        // A new or emptied file differs from the device's until it is sent.
        m_dirty = truncate || !m_exists;
        return 0;
    }
    return Fetch(m_stageFd, [](std::uint64_t) { return true; });
}

std::uint64_t OpenFile::StagedSize() const {
    struct stat info {};
    return fstat(m_stageFd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// The first failure sticks: later writes get the same errno, and so does DeviceFs::Flush.
int OpenFile::Write(const char* buffer, std::size_t size, off_t offset) {
    std::lock_guard lock(m_lock);
    if (m_stageFd < 0) {
        return -EBADF;
    }
    if (m_writeError != 0) {
        return m_writeError;
    }
    // The limit applies to where the write ends, not to the bytes written so far: with room for
    // 1000, 200 bytes at 800 pass, but 200 at 900 would end at 1100 and are refused before
    // touching the stage.
    const bool full = static_cast<std::uint64_t>(offset) + size > m_room;
    const ssize_t written = full ? -1 : pwrite(m_stageFd, buffer, size, offset);
    if (written < 0) {
        // The writer has heard that its file is incomplete: the stage never
        // reaches the device, and a file it would have replaced stays whole.
        m_writeError = full ? -ENOSPC : -errno;
        m_dirty = false;
        return m_writeError;
    }
    m_dirty = true;
    return static_cast<int>(written);
}

int OpenFile::Truncate(std::uint64_t size) {
    std::lock_guard lock(m_lock);
    if (m_stageFd < 0) {
        return -EBADF;
    }
    if (ftruncate(m_stageFd, static_cast<off_t>(size)) != 0) {
        return -errno;
    }
    m_dirty = true;
    return 0;
}

// Write, Truncate and Read take this same lock, so they wait until the sender lets go. SendStage
// and StagedSize do not take it themselves; a sender holds it around both, which keeps size and
// content fixed during the upload.
std::unique_lock<std::mutex> OpenFile::HoldStage() {
    return std::unique_lock(m_lock);
}

// Expects `device` to be held and gives it back held on success and failure alike, though it is
// released between pieces. An empty stage sends no piece; the remote file is just opened and
// closed.
bool OpenFile::SendStage(std::unique_lock<TurnLock>& device, const std::string& devicePath) {
    RemoteFile remote(m_link, devicePath, RemoteFile::Access::WriteNew);
    if (remote.Open() != 0) {
        return false;
    }
    std::vector<char> piece(RemoteFile::kMaxPiece);
    const std::uint64_t size = StagedSize();
    for (std::uint64_t done = 0; done < size;) {
        // Whoever waits for the device goes between two pieces.
        device.unlock();
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size - done));
        // The local read happens while the link is free, so a slow disk holds up no other request.
        // A short read fails the upload, as the size was fixed at the start.
        const ssize_t got = pread(m_stageFd, piece.data(), want, static_cast<off_t>(done));
        int error = 0;
        device = m_link.Acquire(error);
        if (error != 0 || got != static_cast<ssize_t>(want) ||
            SendPiece(device, remote, piece.data(), want, done) != 0) {
            remote.Close();
            return false;
        }
        done += want;
    }
    return remote.Close() == 0;
}

// Repeats only -EIO, at the same offset, up to kPieceTries times; a refusal such as -ENOSPC
// returns at once.
int OpenFile::SendPiece(std::unique_lock<TurnLock>& device, RemoteFile& remote, const char* data,
                        std::size_t size, std::uint64_t offset) {
    for (unsigned tried = 1;; ++tried) {
        const int error = remote.WriteAt(data, size, offset);
        if (error != -EIO || tried >= kPieceTries) {
            return error;
        }
        // Unlocked first, because Acquire locks again before the assignment could release the old
        // lock.
        device.unlock();
        int lost = 0;
        device = m_link.Acquire(lost);
        if (lost != 0) {
            return lost;
        }
    }
}

// With the dirty mark gone, a Release after a successful Flush does not send the file again.
void OpenFile::Sent() {
    m_exists = true;
    m_dirty = false;
}

// A staged file is read from its stage. Otherwise the first read picks a full download or reads at
// offsets, and the choice holds for later reads.
int OpenFile::Read(char* buffer, std::size_t size, off_t offset) {
    std::unique_lock lock(m_lock);
    if (m_stageFd >= 0) {
        return ReadLocal(m_stageFd, buffer, size, offset);
    }
    if (static_cast<std::uint64_t>(offset) >= m_size) {
        return 0;
    }
    // The end is cut to the known size: 100 bytes at 950 of a 1000-byte file become 50.
    // ReadDownloaded relies on this, as it waits for the range's end to arrive.
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_size - offset));
    if (m_downloadFd < 0 && !m_readAtOffsets) {
        if (offset >= kReadThroughStart) {
            m_readAtOffsets = true;
        } else if (const int error = StartDownload(); error != 0) {
            return error;
        }
    }
    if (m_readAtOffsets) {
        return ReadAtOffset(buffer, size, offset);
    }
    // The wait for the download may be long; holding the lock would keep other readers from parts
    // that have already arrived.
    lock.unlock();
    return ReadDownloaded(buffer, size, offset);
}

int OpenFile::StartDownload() {
    const int fd = MakeTemporary(m_downloadPath);
    if (fd < 0) {
        return fd;
    }
    // Set before the thread starts, since Download writes to it.
    m_downloadFd = fd;
    m_downloader = std::thread([this] { Download(); });
    return 0;
}

// Runs on its own thread and reports under m_progressLock, not m_lock. The end is announced after
// a failure too, or waiting readers would never wake.
void OpenFile::Download() {
    const int error = Fetch(m_downloadFd, [this](std::uint64_t done) {
        std::lock_guard progress(m_progressLock);
        m_downloaded = done;
        m_arrived.notify_all();
        return !m_abandoned;
    });
    std::lock_guard progress(m_progressLock);
    m_downloadEnded = true;
    m_downloadError = error;
    m_arrived.notify_all();
}

// Copies the device's file in order, calling `arrived` after each piece is on disk, so a reported
// byte can be read locally. When `arrived` gives false, the copy stops with -ECANCELED.
int OpenFile::Fetch(int fd, const std::function<bool(std::uint64_t done)>& arrived) {
    RemoteFile remote(m_link, m_devicePath, RemoteFile::Access::Read);
    std::vector<char> piece(RemoteFile::kMaxPiece);
    std::uint64_t done = 0;
    int error = 0;
    while (done < m_size && error == 0) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), m_size - done));
        const int got = FetchPiece(remote, piece.data(), want, done);
        if (got <= 0) {
            // A file that shrank meanwhile ends early.
            error = got;
            break;
        }
        const ssize_t wrote =
            pwrite(fd, piece.data(), static_cast<std::size_t>(got), static_cast<off_t>(done));
        if (wrote != got) {
            error = wrote < 0 ? -errno : -EIO;
            break;
        }
        done += static_cast<std::uint64_t>(got);
        if (!arrived(done)) {
            error = -ECANCELED;
        }
    }
    CloseRemote(remote);
    return error;
}

// Takes the link anew for each try and frees it on return, so other requests get in between
// pieces. `got` first carries Acquire's error, then the read's result; an unplugged device ends
// the tries early.
int OpenFile::FetchPiece(RemoteFile& remote, char* buffer, std::size_t size, std::uint64_t offset) {
    for (unsigned tried = 1;; ++tried) {
        int got = 0;
        auto device = m_link.Acquire(got);
        if (got == 0) {
            got = remote.ReadAt(buffer, size, offset);
        }
        if (got != -EIO || tried >= kPieceTries || !dtp::IsDevicePresent()) {
            return got;
        }
    }
}

int OpenFile::ReadDownloaded(char* buffer, std::size_t size, off_t offset) {
    const std::uint64_t end = static_cast<std::uint64_t>(offset) + size;
    std::unique_lock progress(m_progressLock);
    // A read of 4096 bytes at 8192 waits until 12288 bytes have arrived or the download has ended.
    m_arrived.wait(progress, [&] { return m_downloadEnded || m_downloaded >= end; });
    // A failed download still serves ranges that arrived before the failure.
    if (m_downloaded < end && m_downloadError != 0) {
        return m_downloadError;
    }
    progress.unlock();
    return ReadLocal(m_downloadFd, buffer, size, offset);
}

// Called with m_lock held, which guards the read-ahead buffer. A request that runs even partly
// outside the buffer refills it from its own offset.
int OpenFile::ReadAtOffset(char* buffer, std::size_t size, off_t offset) {
    const auto aheadEnd = m_aheadOffset + static_cast<off_t>(m_ahead.size());
    if (offset < m_aheadOffset || offset + static_cast<off_t>(size) > aheadEnd) {
        if (const int error = FillReadAhead(offset, size); error != 0) {
            return error;
        }
    }
    const std::size_t from = static_cast<std::size_t>(offset - m_aheadOffset);
    // After a short refill the buffer may hold less than was asked for, even nothing, which reads
    // as the end of the file.
    const std::size_t count = std::min(size, m_ahead.size() - from);
    std::memcpy(buffer, m_ahead.data() + from, count);
    return static_cast<int>(count);
}

// Fetches at least kReadAhead bytes but never past m_size. The old buffer is replaced only on
// success, so an error leaves it usable.
int OpenFile::FillReadAhead(off_t offset, std::size_t size) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::max(size, kReadAhead), m_size - offset));
    std::vector<char> bytes(want);
    std::size_t have = 0;
    int error = 0;
    auto device = m_link.Acquire(error);
    if (error != 0) {
        return error;
    }
    while (have < want) {
        const int got = m_offsetReads.ReadAt(bytes.data() + have, want - have,
                                             static_cast<std::uint64_t>(offset) + have);
        // An error after some bytes is not reported here: those bytes are kept, and a read beyond
        // them asks the device again.
        if (got < 0 && have == 0) {
            return got;
        }
        if (got <= 0) {
            // A file that shrank meanwhile reads short.
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
    m_ahead = std::move(bytes);
    m_aheadOffset = offset;
    return 0;
}

// Closing is a device request, so it needs the link; a file not open there skips the wait. If
// Acquire fails, the connection the handle belonged to is gone.
void OpenFile::CloseRemote(RemoteFile& remote) {
    if (!remote.IsOpen()) {
        return;
    }
    int error = 0;
    auto device = m_link.Acquire(error);
    if (error == 0) {
        remote.Close();
    }
}

// Deletes the stage even if unsent, so DeviceFs::Release sends first. A second call, as from the
// destructor, finds nothing left to close.
void OpenFile::Close() {
    if (m_downloader.joinable()) {
        // The downloader stops after its current piece. It must be joined before the descriptors
        // are closed, or it could write to a closed or reused one.
        m_abandoned = true;
        m_downloader.join();
    }
    std::lock_guard lock(m_lock);
    CloseRemote(m_offsetReads);
    for (int* fd : {&m_stageFd, &m_downloadFd}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
    for (std::string* path : {&m_stagePath, &m_downloadPath}) {
        if (!path->empty()) {
            unlink(path->c_str());
            path->clear();
        }
    }
}

} // namespace mount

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

// A read request's count travels as 16 bits; an even count keeps a pad byte out.
constexpr std::size_t kPiece = 0xFFFE;
// What a read at an offset fetches at least, for the reads that follow it.
constexpr std::size_t kReadAhead = 4 * kPiece;
// A first read this near the start is a file being read through: the kernel's
// read-ahead may ask for a later piece before the first one.
constexpr off_t kReadThroughStart = 1024 * 1024;
constexpr DWORD kGenericRead = 0x80000000;
constexpr DWORD kShareRead = 1;
constexpr DWORD kOpenExisting = 3;
constexpr DWORD kFromStart = 0;

int ReadLocal(int fd, char* buffer, std::size_t size, off_t offset) {
    const ssize_t got = pread(fd, buffer, size, offset);
    return got < 0 ? -errno : static_cast<int>(got);
}

} // namespace

OpenFile::OpenFile(DeviceLink& link, std::string devicePath, std::uint64_t size, bool exists)
    : m_link(link), m_devicePath(std::move(devicePath)), m_size(size), m_exists(exists) {}

OpenFile::~OpenFile() {
    Close();
}

int OpenFile::MakeTemporary(std::string& path) {
    try {
        path = platform::PrivateTempFolder() + "kivo-mount-XXXXXX";
    } catch (const std::system_error& error) {
        return -(error.code().value() != 0 ? error.code().value() : EIO);
    }
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        path.clear();
        return -error;
    }
    return fd;
}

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
    if (truncate || !m_exists || m_size == 0) {
        // A new or emptied file differs from the device's until it is sent.
        m_dirty = truncate || !m_exists;
        return 0;
    }
    int error = 0;
    auto device = m_link.Acquire(error);
    if (error != 0) {
        return error;
    }
    if (!m_link.Download(m_devicePath.c_str(), m_stagePath.c_str(), dtp::TRANSMIT_REPLACE)) {
        return m_link.Failure();
    }
    return 0;
}

std::uint64_t OpenFile::StagedSize() const {
    struct stat info {};
    return fstat(m_stageFd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

int OpenFile::Write(const char* buffer, std::size_t size, off_t offset) {
    std::lock_guard lock(m_lock);
    if (m_stageFd < 0) {
        return -EBADF;
    }
    if (m_writeError != 0) {
        return m_writeError;
    }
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

bool OpenFile::Send(std::string& problem) {
    std::lock_guard lock(m_lock);
    copy::UploadJournal journal;
    copy::CopyObserver observer;
    copy::SafeUpload upload(m_link, journal, observer);
    copy::CopyItem item;
    item.source = m_stagePath;
    item.target = m_devicePath;
    item.sourceStamp.exists = true;
    item.sourceStamp.size = StagedSize();
    // A new file, too, arrives under a temporary name and takes its own only once
    // whole: an unplug that leaves the device unable to remove a partial copy
    // must not leave it under the file's name.
    item.targetStamp.exists = true;
    DWORD code = 0;
    if (!upload.Run(item, copy::CopyOptions(), problem, code)) {
        return false;
    }
    m_exists = true;
    m_dirty = false;
    return true;
}

int OpenFile::Read(char* buffer, std::size_t size, off_t offset) {
    std::unique_lock lock(m_lock);
    if (m_stageFd >= 0) {
        return ReadLocal(m_stageFd, buffer, size, offset);
    }
    if (static_cast<std::uint64_t>(offset) >= m_size) {
        return 0;
    }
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
    lock.unlock();
    return ReadDownloaded(buffer, size, offset);
}

int OpenFile::StartDownload() {
    const int fd = MakeTemporary(m_downloadPath);
    if (fd < 0) {
        return fd;
    }
    m_downloadFd = fd;
    m_downloader = std::thread([this] { Download(); });
    return 0;
}

void OpenFile::Download() {
    int error = 0;
    {
        auto device = m_link.Acquire(error);
        if (error == 0 && BeginDownload()) {
            m_link.SetTransferSink([this](std::uint64_t done, std::uint64_t) {
                std::lock_guard progress(m_progressLock);
                m_downloaded = done;
                m_arrived.notify_all();
            });
            const bool fetched = m_link.Download(m_devicePath.c_str(), m_downloadPath.c_str(),
                                                 dtp::TRANSMIT_REPLACE);
            m_link.SetTransferSink(nullptr);
            // Waits for a cancel under way, which tells the device a moment after
            // the transfer stopped: with the link still held, that word cannot
            // reach the device in the middle of someone else's transfer.
            std::lock_guard cancel(m_cancelLock);
            m_transferring = false;
            error = fetched ? 0 : m_link.Failure();
        } else if (error == 0) {
            error = -ECANCELED;
        }
    }
    std::lock_guard progress(m_progressLock);
    m_downloadEnded = true;
    m_downloadError = error;
    m_arrived.notify_all();
}

bool OpenFile::BeginDownload() {
    std::lock_guard cancel(m_cancelLock);
    m_transferring = !m_abandoned;
    return m_transferring;
}

void OpenFile::AbandonDownload() {
    std::lock_guard cancel(m_cancelLock);
    m_abandoned = true;
    // Only this file's own transfer is ever cancelled, never the next one.
    if (m_transferring) {
        m_link.Cancel(true);
    }
}

int OpenFile::ReadDownloaded(char* buffer, std::size_t size, off_t offset) {
    const std::uint64_t end = static_cast<std::uint64_t>(offset) + size;
    std::unique_lock progress(m_progressLock);
    m_arrived.wait(progress, [&] { return m_downloadEnded || m_downloaded >= end; });
    if (m_downloaded < end && m_downloadError != 0) {
        return m_downloadError;
    }
    progress.unlock();
    return ReadLocal(m_downloadFd, buffer, size, offset);
}

int OpenFile::ReadAtOffset(char* buffer, std::size_t size, off_t offset) {
    const auto aheadEnd = m_aheadOffset + static_cast<off_t>(m_ahead.size());
    if (offset < m_aheadOffset || offset + static_cast<off_t>(size) > aheadEnd) {
        if (const int error = FillReadAhead(offset, size); error != 0) {
            return error;
        }
    }
    const std::size_t from = static_cast<std::size_t>(offset - m_aheadOffset);
    const std::size_t count = std::min(size, m_ahead.size() - from);
    std::memcpy(buffer, m_ahead.data() + from, count);
    return static_cast<int>(count);
}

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
    if (!OpenRemote()) {
        return m_link.Failure();
    }
    if (m_remotePosition != static_cast<std::uint64_t>(offset)) {
        // The device's file pointer moves by a signed 32-bit distance.
        if (offset > 0x7FFFFFFF ||
            m_link.RemoteSetFilePointer(m_remote, static_cast<long>(offset), kFromStart) !=
                static_cast<DWORD>(offset)) {
            return offset > 0x7FFFFFFF ? -EFBIG : m_link.Failure();
        }
        m_remotePosition = static_cast<std::uint64_t>(offset);
    }
    while (have < want) {
        const auto count = static_cast<DWORD>(std::min(kPiece, want - have));
        const DWORD got =
            std::min(m_link.RemoteReadFile(m_remote, bytes.data() + have, count), count);
        if (got == 0) {
            break;
        }
        have += got;
        m_remotePosition += got;
    }
    if (have < std::min(size, want)) {
        // A file that shrank meanwhile reads short; a failure reads nothing.
        if (have == 0 && m_link.GetResult() != 0) {
            return m_link.Failure();
        }
    }
    bytes.resize(have);
    m_ahead = std::move(bytes);
    m_aheadOffset = offset;
    return 0;
}

bool OpenFile::OpenRemote() {
    if (m_remote != nullptr && m_remoteConnection == m_link.Connection()) {
        return true;
    }
    m_remote =
        m_link.RemoteCreateFile(m_devicePath.c_str(), kGenericRead, kShareRead, kOpenExisting, 0);
    if (m_remote == dtp::INVALID_HANDLE_VALUE) {
        m_remote = nullptr;
        return false;
    }
    m_remoteConnection = m_link.Connection();
    m_remotePosition = 0;
    return true;
}

void OpenFile::CloseRemote() {
    if (m_remote == nullptr) {
        return;
    }
    int error = 0;
    auto device = m_link.Acquire(error);
    if (error == 0 && m_remoteConnection == m_link.Connection()) {
        m_link.RemoteCloseHandle(m_remote);
    }
    m_remote = nullptr;
}

void OpenFile::Close() {
    if (m_downloader.joinable()) {
        AbandonDownload();
        m_downloader.join();
    }
    std::lock_guard lock(m_lock);
    CloseRemote();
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

// Uploads and downloads on the device's side, chunk by chunk.
#include "sim/FileTransfers.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

// Moves files in chunks, with at most one upload and one download open at a time. A Begin method
// opens the file and stores a Transfer, the chunk methods work on it, and EndTransfer closes it;
// an fd of -1 means that none is running. DownloadChunk notes where the next chunk starts,
// ReadAhead builds that chunk into m_ahead, and the next DownloadChunk hands it over if the offset
// matches. DropReadAhead must run before a download is replaced, so that no old chunk or offset is
// used for the new file.
FileTransfers::FileTransfers(const DeviceFolder& folder, DWORD refuseChunks)
    : m_folder(folder), m_refuseChunks(refuseChunks) {}

FileTransfers::~FileTransfers() {
    Cancel(false);
}

void FileTransfers::Cancel(bool deletePartial) {
    // The path must be used before EndTransfer clears it. A finished upload has no open
    // descriptor, so its file is not deleted here.
    if (m_upload.fd >= 0 && deletePartial) {
        unlink(m_upload.path.c_str());
    }
    EndTransfer(m_upload);
    EndTransfer(m_download);
}

void FileTransfers::EndTransfer(Transfer& transfer) {
    if (transfer.fd >= 0) {
        close(transfer.fd);
    }
    transfer = Transfer{};
}

void FileTransfers::BeginUpload(ServiceRequest& request) {
    const DWORD failure = dtp::DTP_RESULT_CreateFileFailure;
    const std::optional<std::string> path = request.WritablePathAt(20, failure);
    if (!path) {
        return;
    }
    const bool replace = request.Length() > 18 && request.Bytes()[18] != 0;
    EndTransfer(m_upload);
    // Tested before the open, so that an upload refused for its size neither creates nor empties
    // the file.
    if (request.Param() > RoomFor(*path)) {
        request.Answer(dtp::DTP_RESULT_FileSizeExceedLimit);
        return;
    }
    const int fd =
        open(path->c_str(),
             O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL), 0644);
    if (fd < 0) {
        request.Answer(errno == ENOENT ? dtp::DTP_RESULT_TransmitPathNotExists : failure);
        return;
    }
    request.Answer(dtp::DTP_RESULT_Success);
    // No chunk is needed to complete an empty file, so it is closed at once and no transfer is
    // stored.
    if (request.Param() == 0) {
        close(fd);
        return;
    }
    m_upload = Transfer{fd, *path, request.Param(), 0};
}

void FileTransfers::UploadChunk(ServiceRequest& request) {
    if (m_upload.fd < 0) {
        request.Answer(dtp::DTP_RESULT_NoConnection);
        return;
    }
    if (m_refuseChunks != 0) {
        request.Answer(m_refuseChunks, m_upload.held);
        return;
    }
    // Once offset is known to be at most held, which never exceeds size, size - offset cannot
    // wrap. With size 100 and held 40, offset 30 and count 20 are taken and held becomes 50, while
    // offset 41 is refused.
    const DWORD offset = request.Param();
    const DWORD count = request.Value();
    // A chunk may repeat one already held, never leave a gap before it.
    if (request.Length() < dtp::DTP_HEADER_SIZE ||
        count > request.Length() - dtp::DTP_HEADER_SIZE || offset > m_upload.held ||
        count > m_upload.size - offset) {
        request.Answer(dtp::DTP_RESULT_ErrorFormat, m_upload.held);
        return;
    }
    if (pwrite(m_upload.fd, request.Bytes() + dtp::DTP_HEADER_SIZE, count, offset) !=
        static_cast<ssize_t>(count)) {
        request.Answer(dtp::DTP_RESULT_WriteFileFailure, m_upload.held);
        return;
    }
    // The maximum keeps a repeated earlier chunk from lowering held.
    m_upload.held = std::max(m_upload.held, offset + count);
    request.Answer(dtp::DTP_RESULT_Success, m_upload.held);
    // The answer has to come before this, since EndTransfer sets held back to 0.
    if (m_upload.held >= m_upload.size) {
        EndTransfer(m_upload);
    }
}

std::uint64_t FileTransfers::RoomFor(const std::string& path) const {
    // The free space the device was told to report is the space it has.
    const std::optional<std::uint64_t> free = m_folder.FreeSpace(path.substr(0, path.rfind('/')));
    // Unknown free space counts as none, so that only an empty upload gets past the size test.
    if (!free) {
        return 0;
    }
    std::uint64_t room = *free;
    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        room += static_cast<std::uint64_t>(existing.st_size);
    }
    return room;
}

void FileTransfers::BeginDownload(ServiceRequest& request) {
    const std::optional<std::string> path = request.PathAt(12, 0);
    if (!path) {
        return;
    }
    EndTransfer(m_download);
    const int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 0xFFFFFFFE) {
        if (fd >= 0) {
            close(fd);
        }
        // fd keeps its number after close, so it still tells a file that did not open from one
        // that is too large or not a regular file.
        request.Answer(fd < 0 ? dtp::DTP_RESULT_TransmitPathNotExists
                              : dtp::DTP_RESULT_FileSizeExceedLimit);
        return;
    }
    const auto size = static_cast<DWORD>(info.st_size);
    // Rounds up without adding to size first, which could overflow near the DWORD limit: two full
    // chunks and one byte give 3.
    const DWORD chunks = size / dtp::DTP_CHUNK_SIZE + (size % dtp::DTP_CHUNK_SIZE != 0 ? 1 : 0);
    request.AnswerWords(size, chunks);
    if (size == 0) {
        close(fd);
        return;
    }
    m_download = Transfer{fd, *path, size, 0};
}

void FileTransfers::DownloadChunk(ServiceRequest& request) {
    if (m_download.fd < 0) {
        return;
    }
    const DWORD offset = request.Value();
    // Worked out before DropReadAhead clears the flag; that call leaves the bytes in m_ahead,
    // ready for the swap.
    const bool ahead = m_aheadReady && m_aheadOffset == offset;
    DropReadAhead();
    // The file stays open after its last chunk, so that a chunk can be asked for again. An offset
    // at or past the end closes it, without an answer.
    if (offset >= m_download.size) {
        EndTransfer(m_download);
        return;
    }
    DWORD count = 0;
    if (ahead) {
        count = reinterpret_cast<const dtp::DtpCommonHeader*>(m_ahead.data())->value;
        request.Outbox().swap(m_ahead);
    } else {
        count = BuildChunk(offset, request.Outbox());
    }
    if (count > 0 && count < m_download.size - offset) {
        m_nextChunk = offset + count;
    }
}

void FileTransfers::ReadAhead() {
    // 0 can stand for no next chunk, since one that follows another never starts there.
    if (m_aheadReady || m_nextChunk == 0 || m_download.fd < 0) {
        return;
    }
    m_ahead.clear();
    m_aheadReady = BuildChunk(m_nextChunk, m_ahead) > 0;
    m_aheadOffset = m_nextChunk;
    m_nextChunk = 0;
}

void FileTransfers::DropReadAhead() {
    m_aheadReady = false;
    m_nextChunk = 0;
}

DWORD FileTransfers::BuildChunk(DWORD offset, std::vector<BYTE>& packet) {
    // The offset must be below size, or the subtraction wraps; both callers see to that.
    const DWORD count = std::min(dtp::DTP_CHUNK_SIZE, m_download.size - offset);
    const std::size_t start = packet.size();
    const DWORD length = dtp::DTP_HEADER_SIZE + count;
    packet.resize(start + length + (length & 1));
    BYTE* bytes = packet.data() + start;
    const ssize_t got = pread(m_download.fd, bytes + dtp::DTP_HEADER_SIZE, count, offset);
    // A short read is still sent, with got rather than count in the header; with no bytes, the
    // packet returns to its former size.
    if (got <= 0) {
        packet.resize(start);
        return 0;
    }
    auto* header = reinterpret_cast<dtp::DtpCommonHeader*>(bytes);
    header->flags = dtp::DTP_FLAG_TO_CLIENT | dtp::DTP_FLAG_DATA;
    header->type = dtp::DTP_DownloadChunk;
    header->param = offset;
    header->value = static_cast<DWORD>(got);
    dtp::SealPacket(*header, dtp::DTP_HEADER_SIZE + static_cast<DWORD>(got));
    packet.resize(start + header->length);
    return static_cast<DWORD>(got);
}

} // namespace sim

// The transfer endpoint: its packet buffer and the chunk-level file operations.
#include "link/DtpObject.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace dtp {
namespace {

constexpr DWORD kWritePiece = 65536;
constexpr DWORD kResultCannotOpen = 5;
constexpr DWORD kResultNoSize = 4;
constexpr DWORD kResultWriteFailed = 9;

// Closes the descriptor when the scope ends.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

bool WriteAll(int fd, const BYTE* data, DWORD count, DWORD offset) {
    while (count > 0) {
        const ssize_t written =
            pwrite(fd, data, std::min(count, kWritePiece), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        offset += static_cast<DWORD>(written);
        count -= static_cast<DWORD>(written);
    }
    return true;
}

} // namespace

CDtpObject::CDtpObject()
    : m_buffer(std::make_unique<BYTE[]>(DTP_MAX_PACKET)), m_comm(CDtpComm::Instance()),
      m_header(reinterpret_cast<DtpCommonHeader*>(m_buffer.get())) {}

CDtpObject::~CDtpObject() {
    CloseLocalFile();
}

void CDtpObject::OnReceiveData(const DtpTransFile&) {}

void CDtpObject::OnSendData(const DtpTransFile&) {}

DWORD CDtpObject::TransferOffset() const {
    return std::atomic_ref(const_cast<DWORD&>(m_transFile.offset)).load();
}

void CDtpObject::SetTransferOffset(DWORD offset) {
    std::atomic_ref(m_transFile.offset).store(offset);
}

bool CDtpObject::DoInitFile(const char* path) {
    const FileDescriptor file(open(path, O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!file.valid() || fstat(file.get(), &status) != 0 || S_ISDIR(status.st_mode)) {
        m_result = kResultCannotOpen;
        return false;
    }
    // Sizes travel as 32 bits; a larger file would silently lose its high part.
    if (status.st_size >= off_t{INVALID_FILE_SIZE}) {
        m_result = kResultNoSize;
        return false;
    }
    const auto size = static_cast<DWORD>(status.st_size);
    m_transFile.fileSize = size;
    if (size == 0) {
        return true;
    }
    SetTransferOffset(0);
    m_transFile.chunkCount =
        static_cast<WORD>(size / DTP_CHUNK_SIZE + (size % DTP_CHUNK_SIZE != 0 ? 1 : 0));
    return true;
}

bool CDtpObject::DoSendData(BYTE type) {
    const DWORD offset = TransferOffset();
    if (offset >= m_transFile.fileSize) {
        return false;
    }
    if (m_spareReady && m_spareOffset == offset) {
        std::swap(m_buffer, m_spare);
        m_header = reinterpret_cast<DtpCommonHeader*>(m_buffer.get());
    } else if (ReadChunk(m_buffer.get(), offset) == 0) {
        return false;
    }
    m_spareReady = false;
    m_header->flags |= DTP_FLAG_DATA;
    m_header->type = type;
    const bool sent = m_comm.Send(*m_header, DTP_HEADER_SIZE + m_header->value);
    if (sent) {
        ++m_transFile.chunksDone;
    }
    return sent;
}

void CDtpObject::DoReadAhead(DWORD offset) {
    if (!m_spare) {
        m_spare = std::make_unique<BYTE[]>(DTP_MAX_PACKET);
    }
    m_spareOffset = offset;
    m_spareReady = offset < m_transFile.fileSize && ReadChunk(m_spare.get(), offset) > 0;
}

// Reads the chunk at `offset` behind the header of `packet` and records its place
// there; the number of bytes read, 0 when nothing could be read.
DWORD CDtpObject::ReadChunk(BYTE* packet, DWORD offset) {
    const FileDescriptor opened(m_localFile < 0 ? open(m_transFile.path, O_RDONLY | O_CLOEXEC)
                                                : -1);
    const int fd = m_localFile < 0 ? opened.get() : m_localFile;
    if (fd < 0) {
        return 0;
    }
    const ssize_t count =
        pread(fd, packet + DTP_HEADER_SIZE, DTP_CHUNK_SIZE, static_cast<off_t>(offset));
    if (count <= 0) {
        return 0;
    }
    auto* header = reinterpret_cast<DtpCommonHeader*>(packet);
    header->param = offset;
    header->value = static_cast<DWORD>(count);
    return header->value;
}

bool CDtpObject::DoReceiveData(const DtpCommonHeader* packet) {
    // The chunk's count comes from the device: never write more than the packet holds.
    if (packet->length < DTP_HEADER_SIZE || packet->value > packet->length - DTP_HEADER_SIZE) {
        return true;
    }
    const auto* data = reinterpret_cast<const BYTE*>(packet) + DTP_HEADER_SIZE;
    if (!WriteChunk(packet->param, data, packet->value)) {
        m_result = kResultWriteFailed;
        return false;
    }
    ++m_transFile.chunksDone;
    SetTransferOffset(packet->param + packet->value);
    if (TransferOffset() >= m_transFile.fileSize) {
        // The last hook says that the whole file is on disk; an error held back by
        // the file system shows when the file is closed.
        if (!CloseLocalFile()) {
            m_result = kResultWriteFailed;
            return false;
        }
        m_transFile.transferType = 0;
        m_transFile.path[0] = '\0';
        if (m_holdLastReport) {
            return true;
        }
    }
    OnReceiveData(m_transFile);
    return true;
}

bool CDtpObject::WriteChunk(DWORD offset, const BYTE* data, DWORD count) {
    const FileDescriptor opened(
        m_localFile < 0 ? open(m_transFile.path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666) : -1);
    const int fd = m_localFile < 0 ? opened.get() : m_localFile;
    return fd >= 0 && WriteAll(fd, data, count, offset);
}

bool CDtpObject::DoAckReceive(WORD flagsAndType) {
    return DoAckReceive(flagsAndType, TransferOffset());
}

bool CDtpObject::DoAckReceive(WORD flagsAndType, DWORD offset) {
    // Built apart from the packet buffer, so that asking for the next chunk never
    // disturbs a packet being prepared there.
    DtpCommonHeader request{};
    request.flags = static_cast<BYTE>(flagsAndType & 0xFF);
    request.type = static_cast<BYTE>(flagsAndType >> 8);
    request.param = 0;
    request.value = offset;
    return m_comm.Send(request, DTP_HEADER_SIZE);
}

bool CDtpObject::CloseLocalFile() {
    if (m_localFile < 0) {
        return true;
    }
    const int result = close(m_localFile);
    m_localFile = -1;
    return result == 0;
}

} // namespace dtp

// The transfer endpoint: its packet buffer and the chunk-level file operations.
#include "DtpObject.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dtp {
namespace {

constexpr DWORD kWritePiece = 65536;
constexpr DWORD kResultCannotOpen = 5;
constexpr DWORD kResultNoSize = 4;

// Closes the descriptor when the scope ends.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

bool WriteAll(int fd, const BYTE* data, DWORD count) {
    while (count > 0) {
        const ssize_t written = write(fd, data, std::min(count, kWritePiece));
        if (written <= 0)
            return false;
        data += written;
        count -= static_cast<DWORD>(written);
    }
    return true;
}

} // namespace

CDtpObject::CDtpObject()
    : m_buffer(std::make_unique<BYTE[]>(DTP_MAX_PACKET)), m_comm(CDtpComm::Instance()),
      m_header(reinterpret_cast<DtpCommonHeader*>(m_buffer.get())) {}

CDtpObject::~CDtpObject() = default;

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
    if (size == 0)
        return true;
    SetTransferOffset(0);
    m_transFile.chunkCount =
        static_cast<WORD>(size / DTP_CHUNK_SIZE + (size % DTP_CHUNK_SIZE != 0 ? 1 : 0));
    return true;
}

bool CDtpObject::DoSendData(BYTE type) {
    m_header->flags |= DTP_FLAG_DATA;
    m_header->type = type;
    const DWORD offset = TransferOffset();
    if (offset >= m_transFile.fileSize)
        return false;
    const FileDescriptor file(open(m_transFile.path, O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        return false;
    const ssize_t count = pread(file.get(), m_buffer.get() + DTP_HEADER_SIZE, DTP_CHUNK_SIZE,
                                static_cast<off_t>(offset));
    if (count <= 0)
        return false;
    m_header->param = offset;
    m_header->value = static_cast<DWORD>(count);
    const bool sent = m_comm.Send(*m_header, DTP_HEADER_SIZE + static_cast<DWORD>(count));
    if (sent)
        ++m_transFile.chunksDone;
    return sent;
}

bool CDtpObject::DoReceiveData(const DtpCommonHeader* packet) {
    // The chunk's count comes from the device: never write more than the packet holds.
    if (packet->length < DTP_HEADER_SIZE || packet->value > packet->length - DTP_HEADER_SIZE)
        return true;
    const FileDescriptor file(open(m_transFile.path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!file.valid())
        return errno != ENOENT && errno != ENOTDIR;
    const auto* data = reinterpret_cast<const BYTE*>(packet) + DTP_HEADER_SIZE;
    if (lseek(file.get(), static_cast<off_t>(packet->param), SEEK_SET) < 0 ||
        !WriteAll(file.get(), data, packet->value))
        return true;
    ++m_transFile.chunksDone;
    SetTransferOffset(packet->param + packet->value);
    if (TransferOffset() >= m_transFile.fileSize) {
        m_transFile.transferType = 0;
        m_transFile.path[0] = '\0';
    }
    OnReceiveData(m_transFile);
    return true;
}

bool CDtpObject::DoAckReceive(WORD flagsAndType) {
    m_header->flags = static_cast<BYTE>(flagsAndType & 0xFF);
    m_header->type = static_cast<BYTE>(flagsAndType >> 8);
    m_header->param = 0;
    m_header->value = TransferOffset();
    return m_comm.Send(*m_header, DTP_HEADER_SIZE);
}

} // namespace dtp

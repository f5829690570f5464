// A device file moved in pieces through the remote file requests.
#include "mount/RemoteFile.h"

#include <algorithm>
#include <cerrno>

namespace mount {
namespace {

// Turns reads and writes at an offset into requests on a device handle that has a moving file
// pointer. ReadAt and WriteAt go through MoveTo, which goes through Open, so each call first gets
// a handle of the current connection and then a pointer at the right place. m_position mirrors the
// device's pointer and is advanced after a transfer that succeeds, so pieces in sequence cost no
// seek. Failed drops the handle, which makes the next read or write open the file again.
constexpr DWORD kGenericRead = 0x80000000;
constexpr DWORD kGenericWrite = 0x40000000;
constexpr DWORD kShareRead = 1;
constexpr DWORD kCreateAlways = 2;
constexpr DWORD kOpenExisting = 3;
constexpr DWORD kFromStart = 0;
// The device's file pointer moves by a signed 32-bit distance.
constexpr std::uint64_t kFarthestSeek = 0x7FFFFFFF;

} // namespace

RemoteFile::RemoteFile(DeviceLink& link, std::string devicePath, Access access)
    : m_link(link), m_devicePath(std::move(devicePath)), m_access(access) {}

int RemoteFile::Open() {
    if (m_handle != nullptr && m_connection == m_link.Connection()) {
        return 0;
    }
    const bool writes = m_access == Access::WriteNew;
    // Opened again after a lost handle, a written file keeps what it has so far.
    const DWORD creation = writes && !m_created ? kCreateAlways : kOpenExisting;
    void* handle =
        m_link.RemoteCreateFile(m_devicePath.c_str(), writes ? kGenericWrite : kGenericRead,
                                writes ? 0 : kShareRead, creation, 0);
    if (handle == dtp::INVALID_HANDLE_VALUE) {
        return Failed();
    }
    m_handle = handle;
    m_created = true;
    m_connection = m_link.Connection();
    m_position = 0;
    return 0;
}

int RemoteFile::MoveTo(std::uint64_t offset) {
    if (const int error = Open(); error != 0) {
        return error;
    }
    // Tested before the seek limit, so a transfer in sequence can pass 0x7FFFFFFF without seeking.
    // After a reopening m_position is 0, and going on at such an offset needs a seek and ends in
    // -EFBIG.
    if (m_position == offset) {
        return 0;
    }
    if (offset > kFarthestSeek) {
        return -EFBIG;
    }
    if (m_link.RemoteSetFilePointer(m_handle, static_cast<long>(offset), kFromStart) !=
        static_cast<DWORD>(offset)) {
        return Failed();
    }
    m_position = offset;
    return 0;
}

int RemoteFile::ReadAt(char* buffer, std::size_t count, std::uint64_t offset) {
    if (const int error = MoveTo(offset); error != 0) {
        return error;
    }
    const auto asked = static_cast<DWORD>(std::min(count, kMaxPiece));
    const DWORD got = std::min(m_link.RemoteReadFileChunk(m_handle, buffer, asked), asked);
    // Zero bytes can mean the file's end or a failed request; the link's result tells them apart.
    if (got == 0 && m_link.GetResult() != 0) {
        return Failed();
    }
    m_position += got;
    return static_cast<int>(got);
}

int RemoteFile::WriteAt(const char* data, std::size_t count, std::uint64_t offset) {
    if (const int error = MoveTo(offset); error != 0) {
        return error;
    }
    const auto size = static_cast<DWORD>(std::min(count, kMaxPiece));
    const DWORD written = m_link.RemoteWriteFile(m_handle, data, size);
    if (written != size) {
        // The device took only part of it: its storage is full.
        return written == 0 && m_link.GetResult() != 0 ? Failed() : -ENOSPC;
    }
    m_position += written;
    return 0;
}

int RemoteFile::Close() {
    void* const handle = m_handle;
    m_handle = nullptr;
    // A handle from an earlier connection means nothing on this one, so it is dropped without a
    // request and counts as closed.
    if (handle == nullptr || m_connection != m_link.Connection()) {
        return 0;
    }
    return m_link.RemoteCloseHandle(handle) ? 0 : m_link.Failure();
}

int RemoteFile::Failed() {
    m_handle = nullptr;
    return m_link.Failure();
}

} // namespace mount

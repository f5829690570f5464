// The device's open files and the requests on their handles.
#include "sim/HandleTable.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sim {
namespace {

constexpr DWORD kGenericWrite = 0x40000000;
constexpr DWORD kCreateNew = 1, kCreateAlways = 2, kOpenExisting = 3, kOpenAlways = 4,
                kTruncateExisting = 5;
// AnswerPayload puts DTP_BASE_HEADER bytes before the data, so a read of this size still fits one
// packet.
constexpr DWORD kMaxReadAnswer = dtp::DTP_MAX_PACKET - dtp::DTP_BASE_HEADER;

// The open flags of a desired access and a creation disposition.
int OpenFlags(DWORD access, DWORD creation) {
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
    int flags = O_CLOEXEC | O_NOFOLLOW | (access & kGenericWrite ? O_RDWR : O_RDONLY);
    switch (creation) {
    case kCreateNew:
        flags |= O_CREAT | O_EXCL;
        break;
    case kCreateAlways:
        flags |= O_CREAT | O_TRUNC;
        break;
    case kOpenAlways:
        flags |= O_CREAT;
        break;
    case kTruncateExisting:
        flags |= O_TRUNC;
        break;
    // kOpenExisting and unknown values end here: without O_CREAT, a missing file makes the open
    // fail.
    default:
        break;
    }
    return flags;
}

} // namespace

HandleTable::~HandleTable() {
    CloseAll();
}

void HandleTable::CloseAll() {
    for (const auto& [handle, fd] : m_handles) {
        close(fd);
    }
    // Emptied so that a later call, such as the destructor's, does not close the same descriptors
    // again.
    m_handles.clear();
}

int HandleTable::Descriptor(DWORD handle) const {
    const auto found = m_handles.find(handle);
    return found == m_handles.end() ? -1 : found->second;
}

void HandleTable::CreateFile(ServiceRequest& request) {
    const DWORD failure = dtp::DTP_RESULT_CreateFileFailure;
    const DWORD access = request.Param();
    const DWORD creation = request.WordAt(20);
    // The other named dispositions can create or empty a file, so they need a writable path even
    // with read access alone.
    const bool writes = (access & kGenericWrite) != 0 || creation != kOpenExisting;
    const std::optional<std::string> path =
        writes ? request.WritablePathAt(28, failure) : request.PathAt(28, failure);
    if (!path) {
        return;
    }
    // The limit is tested before the open, so with 64 files held the next request fails without
    // creating or truncating anything.
    const int fd = m_handles.size() < kMaxHandles
                       ? open(path->c_str(), OpenFlags(access, creation), 0644)
                       : -1;
    struct stat info {};
    // A folder can be opened for reading, hence the test for a regular file. A descriptor refused
    // here is not in the table, so it must be closed now or it would leak.
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) {
            close(fd);
        }
        request.Answer(failure, 0xFFFFFFFF);
        return;
    }
    const DWORD handle = m_nextHandle++;
    m_handles[handle] = fd;
    request.Answer(dtp::DTP_RESULT_Success, handle);
}

void HandleTable::ReadFile(ServiceRequest& request) {
    const int fd = Descriptor(request.Param());
    // The PC carries the count it wants in the second word.
    std::vector<BYTE> data(std::min<DWORD>(request.Value(), kMaxReadAnswer));
    // At the end of the file read gives 0, which is answered as an empty payload, not as a
    // failure.
    const ssize_t got = fd < 0 ? -1 : read(fd, data.data(), data.size());
    if (got < 0) {
        request.Answer(dtp::DTP_RESULT_ReadFileFailure);
        return;
    }
    data.resize(static_cast<std::size_t>(got));
    request.AnswerPayload(data);
}

void HandleTable::WriteFile(ServiceRequest& request) {
    const int fd = Descriptor(request.Param());
    const DWORD count = request.Value();
    // The length is tested first because the unsigned subtraction would wrap for a short packet.
    // With 10 bytes after the header, a count of 10 passes and 11 is refused.
    if (fd < 0 || request.Length() < dtp::DTP_HEADER_SIZE ||
        count > request.Length() - dtp::DTP_HEADER_SIZE) {
        request.Answer(dtp::DTP_RESULT_WriteFileFailure);
        return;
    }
    const ssize_t written = write(fd, request.Bytes() + dtp::DTP_HEADER_SIZE, count);
    if (written < 0) {
        request.Answer(dtp::DTP_RESULT_WriteFileFailure);
        return;
    }
    request.Answer(dtp::DTP_RESULT_Success, static_cast<DWORD>(written));
}

void HandleTable::CloseHandle(ServiceRequest& request) {
    const int fd = Descriptor(request.Param());
    if (fd < 0) {
        request.Answer(dtp::DTP_RESULT_CloseHandleFailure);
        return;
    }
    close(fd);
    // The system may reuse the descriptor's number, and a handle left in the table would then
    // reach another file.
    m_handles.erase(request.Param());
    request.Answer(dtp::DTP_RESULT_Success);
}

void HandleTable::SetFilePointer(ServiceRequest& request) {
    const int fd = Descriptor(request.Param());
    const DWORD method = request.Value();
    // The distance is signed: 0xFFFFFFF6 is -10, which with method 2 on a 100-byte file gives
    // position 90.
    const auto distance = static_cast<LONG>(request.WordAt(20));
    const int whence = method == 1 ? SEEK_CUR : method == 2 ? SEEK_END : SEEK_SET;
    const off_t position = fd < 0 || method > 2 ? -1 : lseek(fd, distance, whence);
    // 0xFFFFFFFF marks a failed answer, so 0xFFFFFFFE is the highest position reported.
    if (position < 0 || position > 0xFFFFFFFE) {
        request.Answer(dtp::DTP_RESULT_SetFilePointerFailure, 0xFFFFFFFF);
        return;
    }
    request.Answer(dtp::DTP_RESULT_Success, static_cast<DWORD>(position));
}

} // namespace sim

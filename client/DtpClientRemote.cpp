// dtp::CDtpClient: the remote file API and the reading of directory entries.
#include "client/DtpClient.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace dtp {
namespace {

// These 36 bytes are the attributes (4), three file times (24) and two size words (8) that open
// WIN32_FIND_DATAA, so they can be copied straight into the record. The wire string with the name
// follows at once.
constexpr std::size_t kEntryFixedPart = 36;
// Room for the longest name a device entry can have, in any character set: fewer
// than MAX_PATH UTF-16 units, each becoming at most an escape of six bytes.
constexpr std::size_t kLongestName = MAX_PATH * 6 + 1;
// Offset in the answer packet where the entries begin; a packet no longer than this holds none.
constexpr DWORD kListingStart = 16;

// Only the low 32 bits of a handle travel to the device. INVALID_HANDLE_VALUE goes out as
// 0xFFFFFFFF, the word HandleFromWord turns back into it.
DWORD HandleWord(void* handle) {
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(handle));
}

void* HandleFromWord(DWORD word) {
    // Where pointers have 64 bits, plain widening would give 0x00000000FFFFFFFF, which differs
    // from INVALID_HANDLE_VALUE, and callers would take a failure for an open handle.
    return word == 0xFFFFFFFF ? INVALID_HANDLE_VALUE
                              : reinterpret_cast<void*>(static_cast<std::uintptr_t>(word));
}

// Reads one entry of a listing from `available` bytes, its whole name into `name`
// and, when it fits the record, into the record too. Returns false when the entry
// is not delivered; `used` is then what to step over, or 0 when the listing ends
// here because the entry runs past its end.
bool ReadEntry(const BYTE* data, std::size_t available, WIN32_FIND_DATAA& entry, std::string& name,
               std::size_t& used) {
    // Zero stands until the entry's full extent is known, so both early returns below tell the
    // caller to end the listing.
    used = 0;
    if (available < kEntryFixedPart) {
        return false;
    }
    const BYTE* wireName = data + kEntryFixedPart;
    const std::size_t nameAvailable = available - kEntryFixedPart;
    const std::size_t nameSize = WireStringSize(wireName, nameAvailable);
    if (nameSize == 0) {
        return false;
    }
    // From here on a failure costs only this entry. A name taking 10 bytes on the wire gives 46,
    // and the next entry is read from there even if this name can't be decoded.
    used = kEntryFixedPart + nameSize;
    // The copy below fills only the front of the record; clearing it first keeps a previous
    // entry's name from showing through.
    entry = WIN32_FIND_DATAA{};
    std::memcpy(&entry, data, kEntryFixedPart);
    char text[kLongestName];
    if (DecodeWireString(wireName, nameAvailable, text, sizeof(text), WireCodePage()) == 0) {
        return false;
    }
    name = text;
    // The strict comparison leaves room for the closing zero. A longer name leaves cFileName empty
    // and the entry still counts as delivered: sinks get the whole name in `name`, while
    // RemoteFindNextFile drops such an entry.
    if (name.size() < sizeof(entry.cFileName)) {
        std::memcpy(entry.cFileName, name.c_str(), name.size() + 1);
    }
    return true;
}

// Hands each readable entry of a listing's `size` bytes to `take`; answers the
// number of entries read, the unreadable ones counted too.
int ReadEntries(const BYTE* bytes, std::size_t size, const CDtpClient::ListingSink& take) {
    std::size_t position = 0;
    int index = 0;
    // The index counts positions in the listing, not deliveries: if the second of three entries is
    // unreadable, `take` sees 0 and 2 and the answer is 3.
    for (; position < size; ++index) {
        WIN32_FIND_DATAA entry;
        std::string name;
        std::size_t used = 0;
        const bool delivered = ReadEntry(bytes + position, size - position, entry, name, used);
        // Without this break a zero step would repeat the same entry forever. It also skips the
        // increment, so the cut-off entry isn't counted.
        if (used == 0) {
            break;
        }
        if (delivered) {
            take(index, entry, name);
        }
        position += used;
    }
    return index;
}

} // namespace

// A copied listing and the offset of its next unread entry. A pointer to it serves callers as the
// find handle.
struct CDtpClient::FindListing {
    std::vector<BYTE> bytes;
    std::size_t position = 0;
};

void CDtpClient::KeepFindListing(const DtpCommonHeader* packet) {
    delete m_findListing;
    // Made even when the packet has no entries: RequestFindListing takes a null pointer for
    // failure, so an empty directory needs an object of its own.
    m_findListing = new FindListing;
    if (packet->length > kListingStart) {
        const BYTE* bytes = reinterpret_cast<const BYTE*>(packet);
        // Copied, since find calls read the entries long after the packet has been handled.
        m_findListing->bytes.assign(bytes + kListingStart, bytes + packet->length);
    }
}

// Frees only a listing nobody has collected yet. One handed out by RequestFindListing is no longer
// reachable from m_findListing and is released by its holder.
void CDtpClient::DeleteFindListing() {
    std::lock_guard lock(m_lock);
    delete m_findListing;
    m_findListing = nullptr;
}

int CDtpClient::ReadListing(const DtpCommonHeader* packet, const ListingSink& take) {
    // Checked before the subtraction below, which would otherwise go below zero and turn into a
    // huge size.
    if (packet->length <= kListingStart) {
        return 0;
    }
    return ReadEntries(reinterpret_cast<const BYTE*>(packet) + kListingStart,
                       packet->length - kListingStart, take);
}

bool CDtpClient::RemoteCreateDirectory(const char* path) {
    return CommandString(DTP_CreateDirectory, path);
}

bool CDtpClient::RemoteDeleteDirectory(const char* path) {
    return CommandString(DTP_RemoveDirectory, path);
}

bool CDtpClient::RemoteDeleteFile(const char* path) {
    return CommandString(DTP_DeleteFile, path);
}

bool CDtpClient::RemoteDeleteTree(const char* path) {
    return CommandString(DTP_DeleteTree, path);
}

bool CDtpClient::RemoteMoveFile(const char* from, const char* to) {
    return CommandString2(DTP_MoveFile, from, to);
}

bool CDtpClient::RemoteCopyFile(const char* from, const char* to, bool failIfExists) {
    return CommandString2(failIfExists ? DTP_CopyFileFailIfExists : DTP_CopyFileOverwrite, from,
                          to);
}

bool CDtpClient::RemoteGetDiskFreeSpace(const char* path, std::uint64_t& freeBytes) {
    // Records are taken whole only: a part of one would pass the rest of the
    // caller's record off as the device's word.
    freeBytes = 0;
    // A null path sends the command without any path argument.
    if (path == nullptr) {
        return CommandResult(DTP_GetDiskFreeSpace, &freeBytes, sizeof(freeBytes),
                             sizeof(freeBytes));
    }
    return CommandStringResult(DTP_GetDiskFreeSpace, path, &freeBytes, sizeof(freeBytes),
                               sizeof(freeBytes));
}

// UploadArrivedWhole relies on this for the size of the file on the device, so a partly filled
// record must count as a failure.
bool CDtpClient::RemoteGetFileAttributesEx(const char* path, WIN32_FILE_ATTRIBUTE_DATA& data) {
    return CommandStringResult(DTP_GetFileAttributesEx, path, &data, sizeof(data), sizeof(data));
}

int CDtpClient::RemoteEnumFiles(const char* path, bool all) {
    DWORD count = 0;
    if (!CommandStringResult(all ? DTP_EnumAllFiles : DTP_EnumFiles, path, &count, sizeof(count),
                             sizeof(count))) {
        return -1;
    }
    if (count > static_cast<DWORD>(std::numeric_limits<int>::max())) {
        // A count that reads as negative would pass for a failure without a reason.
        std::lock_guard lock(m_lock);
        // The command itself succeeded, so the reason for the -1 has to be stored here.
        m_result = RESULT_BAD_ANSWER;
        return -1;
    }
    return static_cast<int>(count);
}

// Returns the listing stored by KeepFindListing, or null on failure. The caller owns it and must
// delete it.
CDtpClient::FindListing* CDtpClient::RequestFindListing(const char* path) {
    // The listing is the answer's data: a success without it is no listing.
    SetResultBuffer(nullptr, 0, 0);
    const bool answered = CommandString(DTP_FindFirstFile, path);
    // Lifts the demand for data on success and failure alike, so that later commands don't inherit
    // it.
    SetResultBuffer(nullptr, 0);
    if (!answered) {
        return nullptr;
    }
    std::lock_guard lock(m_lock);
    FindListing* listing = m_findListing;
    // Ownership moves to the caller; left in place, the pointer would be deleted again by the next
    // KeepFindListing or DeleteFindListing.
    m_findListing = nullptr;
    return listing;
}

// The handle returned is the listing itself and must go to RemoteFindClose. When no entry can be
// delivered the listing is freed here, and the caller has nothing to close.
void* CDtpClient::RemoteFindFirstFile(const char* path, WIN32_FIND_DATAA& entry) {
    FindListing* listing = RequestFindListing(path);
    if (listing == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    if (RemoteFindNextFile(listing, entry)) {
        return listing;
    }
    delete listing;
    return INVALID_HANDLE_VALUE;
}

// True means the listing came, even if it was empty and `take` was not called.
bool CDtpClient::RemoteFindAll(const char* path, const ListingSink& take) {
    const std::unique_ptr<FindListing> listing(RequestFindListing(path));
    if (listing == nullptr) {
        return false;
    }
    ReadEntries(listing->bytes.data(), listing->bytes.size(), take);
    return true;
}

bool CDtpClient::RemoteFindNextFile(void* find, WIN32_FIND_DATAA& entry) {
    if (find == nullptr || find == INVALID_HANDLE_VALUE) {
        return false;
    }
    auto* listing = static_cast<FindListing*>(find);
    // Passes over entries whose name can't be decoded or doesn't fit cFileName, because this
    // caller receives nothing but the record.
    while (listing->position < listing->bytes.size()) {
        std::size_t used = 0;
        std::string name;
        const bool delivered =
            ReadEntry(listing->bytes.data() + listing->position,
                      listing->bytes.size() - listing->position, entry, name, used) &&
            name.size() < sizeof(entry.cFileName);
        if (used == 0) {
            // Moving to the end makes later calls return false at once instead of meeting the same
            // cut-off entry again.
            listing->position = listing->bytes.size();
            break;
        }
        listing->position += used;
        if (delivered) {
            return true;
        }
    }
    return false;
}

// Sends nothing to the device, as the listing is held locally. The handle is dead afterwards and
// must not be used or closed again.
bool CDtpClient::RemoteFindClose(void* find) {
    if (find == nullptr || find == INVALID_HANDLE_VALUE) {
        return false;
    }
    delete static_cast<FindListing*>(find);
    return true;
}

void* CDtpClient::RemoteCreateFile(const char* path, DWORD access, DWORD share, DWORD creation,
                                   DWORD flags) {
    constexpr DWORD kPathOffset = 28;
    // The path follows the creation word at 20 and the flags word at 24. The limit keeps back the
    // four bytes that the length given to Command adds after it: a path of 10 encoded bytes makes
    // a packet of 28 + 10 + 4 = 42.
    const int size = EncodeArgument(path, kPathOffset, DTP_MAX_PACKET - kPathOffset - 4);
    if (size == 0) {
        return INVALID_HANDLE_VALUE;
    }
    m_header->flags = DTP_FLAG_DATA;
    m_header->type = DTP_CreateFile;
    m_header->param = access;
    m_header->value = share;
    std::memcpy(m_buffer.get() + 20, &creation, sizeof(creation));
    std::memcpy(m_buffer.get() + 24, &flags, sizeof(flags));
    if (!Command(*m_header, kPathOffset + size + 4)) {
        return INVALID_HANDLE_VALUE;
    }
    // A device answer of 0xFFFFFFFF also becomes INVALID_HANDLE_VALUE here, so the caller has one
    // value to test.
    return HandleFromWord(AnswerValue());
}

DWORD CDtpClient::RemoteReadFile(void* handle, void* buffer, DWORD count) {
    return ReadRemote(handle, buffer, static_cast<WORD>(count));
}

DWORD CDtpClient::RemoteReadFileChunk(void* handle, void* buffer, DWORD count) {
    // A larger request is cut to one chunk, so callers must go by the returned count and ask again
    // for the rest.
    return ReadRemote(handle, buffer, std::min(count, DTP_CHUNK_SIZE));
}

DWORD CDtpClient::ReadRemote(void* handle, void* buffer, DWORD capacity) {
    // Even the end of the file comes as an answer with data (none of it); one
    // without data says nothing of what was read.
    SetResultBuffer(buffer, capacity, 0);
    m_header->flags = DTP_FLAG_DATA;
    m_header->type = DTP_ReadFile;
    m_header->param = HandleWord(handle);
    // The device's service takes the wanted count from the second word.
    m_header->value = capacity;
    const bool ok = Command(*m_header, DTP_HEADER_SIZE);
    std::lock_guard lock(m_lock);
    // The capacity set before the command is read back as the number of bytes copied. Zero comes
    // back both at the end of the file and on failure.
    const DWORD copied = ok ? m_resultCapacity : 0;
    // The buffer is the caller's and may be gone after the return, so the pointer is dropped under
    // the same lock that read the count.
    m_resultBuffer = nullptr;
    m_requiredData = kNoDataRequired;
    return copied;
}

DWORD CDtpClient::RemoteWriteFile(void* handle, const void* data, DWORD count) {
    // Checked before the copy, since `count` comes from the caller and decides how much is written
    // into the packet buffer.
    if (count > DTP_CHUNK_SIZE) {
        std::lock_guard lock(m_lock);
        m_result = DTP_RESULT_FileSizeExceedLimit;
        return 0;
    }
    m_header->flags = DTP_FLAG_DATA;
    m_header->type = DTP_WriteFile;
    m_header->param = HandleWord(handle);
    m_header->value = count;
    if (count > 0) {
        std::memcpy(m_buffer.get() + DTP_HEADER_SIZE, data, count);
    }
    // The write timeout holds for this one command; the usual one is put back whether or not it
    // succeeds.
    const WORD timeout = m_timeout;
    m_timeout = kWriteFileTimeoutMs;
    const bool ok = Command(*m_header, DTP_HEADER_SIZE + count);
    m_timeout = timeout;
    return ok ? AnswerValue() : 0;
}

bool CDtpClient::RemoteCloseHandle(void* handle) {
    m_header->flags = DTP_FLAG_DATA;
    m_header->type = DTP_CloseHandle;
    m_header->param = HandleWord(handle);
    return Command(*m_header, DTP_HEADER_SIZE);
}

DWORD CDtpClient::RemoteSetFilePointer(void* handle, long distance, DWORD method) {
    m_header->flags = DTP_FLAG_DATA;
    m_header->type = DTP_SetFilePointer;
    m_header->param = HandleWord(handle);
    m_header->value = method;
    // `long` may have 64 bits, but the packet carries exactly four bytes for the distance. A move
    // back by one, -1, travels as 0xFFFFFFFF.
    const LONG distance32 = static_cast<LONG>(distance);
    std::memcpy(m_buffer.get() + DTP_HEADER_SIZE, &distance32, sizeof(distance32));
    if (!Command(*m_header, DTP_HEADER_SIZE + 4)) {
        return 0xFFFFFFFF;
    }
    return AnswerValue();
}

bool CDtpClient::RemoteCommonCall(const char* name, void* out, int outSize, const void* in,
                                  int inSize) {
    constexpr DWORD kInputOffset = 16;
    // A negative size counts as no input; cast directly, it would become a huge length.
    const DWORD inputSize = inSize > 0 ? static_cast<DWORD>(inSize) : 0;
    // Must come before the room for the name is worked out below, because that unsigned
    // subtraction would wrap round for a larger input.
    if (inputSize >= DTP_MAX_PACKET - kInputOffset) {
        std::lock_guard lock(m_lock);
        m_result = DTP_RESULT_FileSizeExceedLimit;
        return false;
    }
    // The name goes behind the input, and `param` carries the input's size. With 10 input bytes
    // and a name of 6 encoded bytes, the name starts at 26 and the packet is 32 long.
    const int size =
        EncodeArgument(name, kInputOffset + inputSize, DTP_MAX_PACKET - kInputOffset - inputSize);
    if (size == 0) {
        return false;
    }
    m_header->flags = DTP_FLAG_DATA;
    m_header->type = DTP_CommonCall;
    m_header->param = inputSize;
    if (in != nullptr && inputSize > 0) {
        std::memcpy(m_buffer.get() + kInputOffset, in, inputSize);
    }
    SetResultBuffer(out, static_cast<WORD>(outSize));
    const bool ok = Command(*m_header, kInputOffset + inputSize + size);
    // Detaches the caller's `out` buffer, which must not be written to once this call has
    // returned.
    SetResultBuffer(nullptr, 0);
    return ok;
}

} // namespace dtp

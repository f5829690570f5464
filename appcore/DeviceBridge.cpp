// Turning device events into window messages.
#include "appcore/DeviceBridge.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Packs progress, error codes and directory entries into window messages, and unpacks an entry's
// name on the receiving side. Progress carries plain numbers and can be posted; an entry's record
// points into the sender's memory, so it has to be sent and handled before the call returns.
// SendDirectoryEntry and DirectoryEntryName share one layout in which cbData alone tells where the
// name is, so they have to change together.
std::uint64_t TransferPercent(DWORD offset, DWORD fileSize) {
    if (fileSize == 0) {
        return 100;
    }
    // Widened before multiplying: in 32 bits the product would overflow for offsets above
    // 42,949,672.
    return std::uint64_t{offset} * 100 / fileSize;
}

void PostTransferProgress(const QPointer<QObject>& target, DWORD offset, DWORD fileSize) {
    PostWindowMessage(target, WM_TRANSFER_PROGRESS, offset,
                      static_cast<LPARAM>(TransferPercent(offset, fileSize)));
}

void SendDeviceError(const QPointer<QObject>& target, DWORD code) {
    SendWindowMessage(target, WM_DEVICE_ERROR, code, 0);
}

void SendDirectoryEntry(const QPointer<QObject>& target, int index, const WIN32_FIND_DATAA& entry,
                        const std::string& name) {
    // Strictly less leaves room for the terminator. The entry is sent as it stands, so its own
    // field must already hold the name; the default empty name comes this way too.
    if (name.size() < sizeof(entry.cFileName)) {
        const COPYDATASTRUCT record{static_cast<std::uintptr_t>(index), sizeof(WIN32_FIND_DATAA),
                                    &entry};
        SendWindowMessage(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
        return;
    }
    // A 300-byte name makes a record of 320 + 300 + 1 = 621 bytes.
    std::vector<char> data(sizeof(WIN32_FIND_DATAA) + name.size() + 1);
    // The name is emptied in a copy, so the caller's entry stays unchanged.
    WIN32_FIND_DATAA shortened = entry;
    shortened.cFileName[0] = '\0';
    std::memcpy(data.data(), &shortened, sizeof(shortened));
    std::memcpy(data.data() + sizeof(shortened), name.c_str(), name.size() + 1);
    const COPYDATASTRUCT record{static_cast<std::uintptr_t>(index), static_cast<DWORD>(data.size()),
                                data.data()};
    SendWindowMessage(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
}

std::string DirectoryEntryName(const COPYDATASTRUCT& record) {
    const auto* bytes = static_cast<const char*>(record.lpData);
    if (record.cbData <= sizeof(WIN32_FIND_DATAA)) {
        // A name not terminated inside its field is no name.
        const auto& entry = *static_cast<const WIN32_FIND_DATAA*>(record.lpData);
        const std::size_t length = strnlen(entry.cFileName, sizeof(entry.cFileName));
        return length < sizeof(entry.cFileName) ? std::string(entry.cFileName, length)
                                                : std::string();
    }
    const char* name = bytes + sizeof(WIN32_FIND_DATAA);
    // The search for the terminator is bounded by the bytes that follow the entry: for a 300-byte
    // name room is 301 and length 300. Without a terminator length equals room and the answer is
    // empty.
    const std::size_t room = record.cbData - sizeof(WIN32_FIND_DATAA);
    const std::size_t length = strnlen(name, room);
    return length < room ? std::string(name, length) : std::string();
}

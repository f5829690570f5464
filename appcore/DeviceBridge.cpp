// Turning device events into window messages.
#include "appcore/DeviceBridge.h"

#include <cstdint>

std::uint64_t TransferPercent(DWORD offset, DWORD fileSize) {
    if (fileSize == 0) {
        return 100;
    }
    return std::uint64_t{offset} * 100 / fileSize;
}

void PostTransferProgress(const QPointer<QObject>& target, DWORD offset, DWORD fileSize) {
    PostWindowMessage(target, WM_TRANSFER_PROGRESS, offset,
                      static_cast<LPARAM>(TransferPercent(offset, fileSize)));
}

void SendDeviceError(const QPointer<QObject>& target, DWORD code) {
    SendWindowMessage(target, WM_DEVICE_ERROR, code, 0);
}

void SendDirectoryEntry(const QPointer<QObject>& target, int index, const WIN32_FIND_DATAA& entry) {
    const COPYDATASTRUCT record{static_cast<std::uintptr_t>(index), sizeof(WIN32_FIND_DATAA),
                                &entry};
    SendWindowMessage(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
}

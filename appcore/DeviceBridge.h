// The three ways the device client's events reach the window that shows them:
// progress is posted, errors and directory entries are sent and waited for.
#pragma once

#include "appcore/WindowMessage.h"

#include <QPointer>
#include <cstdint>
#include <string>

// Percent of a transfer: 100 for an empty file, else offset * 100 / fileSize
// truncated, without overflow and not capped at 100.
std::uint64_t TransferPercent(DWORD offset, DWORD fileSize);

// WM_TRANSFER_PROGRESS with wParam offset and lParam the percent, posted.
void PostTransferProgress(const QPointer<QObject>& target, DWORD offset, DWORD fileSize);

// WM_DEVICE_ERROR with wParam code, sent.
void SendDeviceError(const QPointer<QObject>& target, DWORD code);

// WM_COPYDATA whose record carries index and the 320-byte entry, sent; the entry
// is valid only while the target handles it. A name that the entry's name field
// cannot hold follows the entry in the record's data, terminated (cbData counts
// it), and the entry's own name is then empty.
void SendDirectoryEntry(const QPointer<QObject>& target, int index, const WIN32_FIND_DATAA& entry,
                        const std::string& name = {});
// The whole name of an entry so delivered.
std::string DirectoryEntryName(const COPYDATASTRUCT& record);

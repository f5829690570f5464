// The Dtp code tables: packet types and result codes with their messages, written
// once as lists and expanded wherever an enumeration or a lookup needs them.
#pragma once

#include "platform/WinTypes.h"

namespace dtp {

// X(name, value)
#define DTP_PACKET_TYPES(X)                                                                        \
    X(Connect, 0)                                                                                  \
    X(Disconnect, 1)                                                                               \
    X(LinkError, 2)                                                                                \
    X(Cancel, 3)                                                                                   \
    X(CancelDelete, 4)                                                                             \
    X(GetLastError, 5)                                                                             \
    X(Upload, 16)                                                                                  \
    X(UploadChunk, 17)                                                                             \
    X(Download, 18)                                                                                \
    X(DownloadChunk, 19)                                                                           \
    X(DeleteTree, 20)                                                                              \
    X(EnumFiles, 21)                                                                               \
    X(EnumAllFiles, 22)                                                                            \
    X(CommonCall, 25)                                                                              \
    X(GetDiskFreeSpace, 65)                                                                        \
    X(CreateDirectory, 66)                                                                         \
    X(CopyFileFailIfExists, 67)                                                                    \
    X(CopyFileOverwrite, 68)                                                                       \
    X(MoveFile, 69)                                                                                \
    X(DeleteFile, 70)                                                                              \
    X(RemoveDirectory, 71)                                                                         \
    X(CreateFile, 72)                                                                              \
    X(ReadFile, 73)                                                                                \
    X(WriteFile, 74)                                                                               \
    X(CloseHandle, 75)                                                                             \
    X(SetFilePointer, 78)                                                                          \
    X(GetFileAttributesEx, 81)                                                                     \
    X(FindFirstFile, 83)

// X(name, value, message)
#define DTP_RESULT_CODES(X)                                                                        \
    X(Success, 0, "Success")                                                                       \
    X(ErrorFormat, 1, "Error Format")                                                              \
    X(UnknownCommand, 2, "Unknown Command")                                                        \
    X(NoConnection, 3, "No Connection")                                                            \
    X(ClientAlreadyTransmitting, 4, "Client Already Transmitting")                                 \
    X(ServerAlreadyTransmitting, 5, "Server Already Transmitting")                                 \
    X(FileSizeExceedLimit, 6, "FileSize Exceed Limit")                                             \
    X(CreateFileFailure, 7, "CreateFile Failure")                                                  \
    X(ReadFileFailure, 8, "ReadFile Failure")                                                      \
    X(WriteFileFailure, 9, "WriteFile Failure")                                                    \
    X(FindFirstFileFailure, 10, "FindFirstFile Failure")                                           \
    X(CreateProcessFailure, 11, "CreateProcess Failure")                                           \
    X(CreateDirectoryFailure, 12, "CreateDirectory Failure")                                       \
    X(CopyFileFailure, 13, "CopyFile Failure")                                                     \
    X(MoveFileFailure, 14, "MoveFile Failure")                                                     \
    X(DeleteFileFailure, 15, "DeleteFile Failure")                                                 \
    X(GetDiskFreeSpaceFailure, 16, "GetDiskFreeSpace Failure")                                     \
    X(TransmitDisconnect, 17, "Transmit Disconnect")                                               \
    X(TransmitPathNotExists, 18, "Transmit Path Not Exists")                                       \
    X(CommandTimeOut, 19, "Command Time Out")                                                      \
    X(DirectoryAlreadyExists, 20, "Directory Already Exists")                                      \
    X(SetFilePointerFailure, 21, "SetFilePointer Failure")                                         \
    X(CloseHandleFailure, 22, "CloseHandle Failure")                                               \
    X(OpenStoreFailure, 23, "OpenStore Failure")                                                   \
    X(OpenPartitionFailure, 24, "OpenPartition Failure")                                           \
    X(FormatPartitionExFailure, 25, "FormatPartitionEx Failure")                                   \
    X(MountPartitionFailure, 26, "MountPartition Failure")                                         \
    X(KernelIoControlFailure, 27, "KernelIoControl Failure")                                       \
    X(PostMessageFailure, 28, "PostMessage Failure")                                               \
    X(RegisterWindowMessageFailure, 29, "RegisterWindowMessage Failure")                           \
    X(GetFileAttributesExFailure, 30, "GetFileAttributesEx Failure")                               \
    X(SHGetFileInfoFailure, 31, "SHGetFileInfo Failure")                                           \
    X(RegQueryValueExFailure, 32, "RegQueryValueEx Failure")

// X(name, value, message): codes the PC sets for what the device's table has no
// word for. They lie far above the device's codes and never carry DTP_DEVICE_CODE.
#define DTP_CLIENT_RESULT_CODES(X)                                                                 \
    X(AnswerWithoutData, 0x4001, "the device answered without data")                               \
    X(DeviceCopyDiffers, 0x4002,                                                                   \
      "verification failed: the copy on the device differs from the PC's")                         \
    X(LocalCopyDiffers, 0x4003,                                                                    \
      "verification failed: the copy on the PC differs from the device's")                         \
    X(LocalCopyUnreadable, 0x4004, "verification failed: the copy on the PC cannot be read")       \
    X(VerifyTimedOut, 0x4005, "verification failed: the device's copy took too long to read")

// Expands the lists above into two enumerations, so that a code's number and its text are kept in
// one row and cannot drift apart. Each list takes a macro as X and calls it once per row; the
// caller picks the columns it needs, a constant here, a string or a case label in the lookups.
// Device result codes count up from 0 without gaps because their messages are found by position.
// Client codes start at 0x4001, and the separate bit 0x8000 tells a received code from one set on
// the PC.
enum PacketType : BYTE {
// The row X(Upload, 16) becomes `DTP_Upload = 16,`. A name next to ## is pasted as written, so a
// platform macro that happens to be called CreateFile or MoveFile would not alter the constant.
// The value is always spelled out, so moving a row changes no number.
#define DTP_PACKET_TYPE_ENUM(name, value) DTP_##name = value,
    // The comma left after the last row is legal in an enumeration. The underlying type is BYTE,
    // so a row with a value above 255 does not compile. Two rows with the same value would pass
    // here, but the switch in PacketTypeName would then stop the build with a duplicate case.
    DTP_PACKET_TYPES(DTP_PACKET_TYPE_ENUM)
#undef DTP_PACKET_TYPE_ENUM
};

// Holds device and client codes together, so a DWORD from either source can be compared with these
// constants without a cast. All members lie below 0x8000, so a code still carrying DTP_DEVICE_CODE
// equals none of them: 0x8013 has to be masked to 0x13, which is 19, before it matches
// DTP_RESULT_CommandTimeOut.
enum ResultCode : DWORD {
// Takes the message only because both result lists pass three columns, and drops it:
// X(NoConnection, 3, ...) gives `DTP_RESULT_NoConnection = 3,`.
#define DTP_RESULT_CODE_ENUM(name, value, message) DTP_RESULT_##name = value,
    // The two lists can stand side by side because every row brings its own comma. A new device
    // code has to take the next free number, 33 after the present rows, since a gap fails the
    // static_assert over the message table. A new client code must stay clear of the device range
    // as well as of bit 0x8000: ResultMessage tries the client codes first, so a shared number
    // would hide the device's message.
    DTP_RESULT_CODES(DTP_RESULT_CODE_ENUM) DTP_CLIENT_RESULT_CODES(DTP_RESULT_CODE_ENUM)
#undef DTP_RESULT_CODE_ENUM
};

// Codes received from the device carry this bit; codes set on the PC do not.
inline constexpr DWORD DTP_DEVICE_CODE = 0x8000;

// The message of a code: a code set on the PC by its own table, any other by its
// low 15 bits; "Unknown Error" for values beyond the tables. The text lives as long as the library.
const char* ResultMessage(DWORD code);

// The name of a packet type ("Download"), or null for a type outside the table.
const char* PacketTypeName(BYTE type);

} // namespace dtp

// mount::RemoteFile: a device file reached through the remote file requests
// (create, seek, read, write, close), each call moving one piece at a given
// offset. It keeps the device's handle and file pointer, opens the file again
// when the handle is no longer good (a new connection, or a failed request,
// after which the device may have closed its handles) and moves the pointer
// only when the offset is not where it stands. Every call runs with the link
// held; between two calls the link is free for others.
#pragma once

#include "mount/DeviceLink.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace mount {

class RemoteFile {
public:
    enum class Access {
        Read,
        // Writes a file made anew (emptied when it exists) on first opening.
        WriteNew,
    };

    // What one read or write request carries at most: a chunk.
    static constexpr std::size_t kMaxPiece = dtp::DTP_CHUNK_SIZE;

    RemoteFile(DeviceLink& link, std::string devicePath, Access access);

    // Opens the file unless its handle is still good; 0 or a negative errno.
    int Open();
    // Reads up to `count` (at most kMaxPiece) bytes at `offset`: the number read,
    // 0 at the file's end, or a negative errno.
    int ReadAt(char* buffer, std::size_t count, std::uint64_t offset);
    // Writes `count` (at most kMaxPiece) bytes at `offset`; 0 or a negative errno.
    int WriteAt(const char* data, std::size_t count, std::uint64_t offset);
    bool IsOpen() const { return m_handle != nullptr; }
    // Closes the device's handle if it is good; 0 or a negative errno.
    int Close();

private:
    int MoveTo(std::uint64_t offset);
    // After a failed request: the errno, and the handle is no longer trusted.
    int Failed();

    DeviceLink& m_link;
    const std::string m_devicePath;
    const Access m_access;
    bool m_created = false;
    void* m_handle = nullptr;
    std::uint64_t m_connection = 0;
    std::uint64_t m_position = 0;
};

} // namespace mount

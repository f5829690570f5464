// A file held open with an exclusive lock, as the contact files are read and
// written, so that two synchronisations never work on the same copy at once.
#pragma once

#include <cstddef>
#include <string>

namespace contacts {

class CLockedFile {
public:
    // Opens path with the open(2) flags and locks it; not open when either fails.
    CLockedFile(const std::string& path, int flags);
    ~CLockedFile();
    CLockedFile(const CLockedFile&) = delete;
    CLockedFile& operator=(const CLockedFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Reads up to size bytes; 0 at the end of the file or on a read error.
    std::size_t Read(char* buffer, std::size_t size);
    // Throws std::system_error when the file cannot be emptied or written.
    void Truncate();
    void Write(const std::string& bytes);

private:
    int m_fd;
};

} // namespace contacts

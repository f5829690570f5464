// CSyncLock: one synchronisation at a time per temporary folder. The sync job
// keeps its copies of the device's files under fixed names there, so a second
// job of the same user (the program and the command line, or two terminals)
// would empty, merge and upload the first one's half-written files.
#pragma once

#include <string>

namespace contacts {

class CSyncLock {
public:
    // The lock file beside the temporary copies.
    static constexpr const char* kLockFileName = "Contacts.lock";

    // Takes the lock of folder (with its trailing "/") without waiting; Held()
    // says whether it was free. Throws std::system_error when the lock file
    // cannot be opened.
    explicit CSyncLock(const std::string& folder);
    ~CSyncLock();
    CSyncLock(const CSyncLock&) = delete;
    CSyncLock& operator=(const CSyncLock&) = delete;

    bool Held() const { return m_held; }

private:
    int m_fd;
    bool m_held = false;
};

} // namespace contacts

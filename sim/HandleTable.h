// sim::HandleTable: the files the PC opened through the handle requests, by the
// handle the device gave each, and those requests: open, read, write, seek and
// close. A session holds at most kMaxHandles, so that a PC that never closes them
// cannot use up the device's descriptors; they are all closed when it ends.
#pragma once

#include "sim/ServiceRequest.h"

#include <cstddef>
#include <map>

namespace sim {

class HandleTable {
public:
    static constexpr std::size_t kMaxHandles = 64;

    HandleTable() = default;
    ~HandleTable();
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    void CreateFile(ServiceRequest& request);
    void ReadFile(ServiceRequest& request);
    void WriteFile(ServiceRequest& request);
    void CloseHandle(ServiceRequest& request);
    void SetFilePointer(ServiceRequest& request);
    // Closes every handle: the session that opened them is over. Their numbers
    // are not given out again.
    void CloseAll();

private:
    // The descriptor of a handle, -1 for one the table does not hold.
    int Descriptor(DWORD handle) const;

    std::map<DWORD, int> m_handles;
    DWORD m_nextHandle = 1;
};

} // namespace sim

// sim::FileRequests: the requests on the device's files and folders by path:
// create, copy, move and delete them, describe one, and tell the free space. The
// storage roots stay whatever is asked.
#pragma once

#include "sim/DeviceFolder.h"
#include "sim/ServiceRequest.h"

namespace sim {

class FileRequests {
public:
    explicit FileRequests(const DeviceFolder& folder) : m_folder(folder) {}

    void CreateDirectory(ServiceRequest& request) const;
    void RemoveDirectory(ServiceRequest& request) const;
    void DeleteTree(ServiceRequest& request) const;
    void DeleteFile(ServiceRequest& request) const;
    void CopyFile(ServiceRequest& request) const;
    void MoveFile(ServiceRequest& request) const;
    void GetFileAttributesEx(ServiceRequest& request) const;
    void GetDiskFreeSpace(ServiceRequest& request) const;

private:
    const DeviceFolder& m_folder;
};

} // namespace sim

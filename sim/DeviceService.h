// sim::DeviceService: the device's Dtp service. It takes each request of the
// command set to the part that answers it (the file and folder requests, the
// listings, the transfers, the handle table), keeps the session and the last error,
// and answers the link commands and the named calls itself; its answers, sealed,
// fill an outbox of bytes.
#pragma once

#include "sim/DeviceFolder.h"
#include "sim/FileRequests.h"
#include "sim/FileTransfers.h"
#include "sim/FolderListing.h"
#include "sim/HandleTable.h"
#include "sim/ServiceRequest.h"

#include <map>
#include <vector>

namespace sim {

class DeviceService {
public:
    DeviceService(const DeviceFolder& folder, DWORD refuseChunks);
    DeviceService(const DeviceService&) = delete;
    DeviceService& operator=(const DeviceService&) = delete;

    // Handles one valid packet from the PC; its answers replace what `outbox` held.
    void Handle(const dtp::DtpCommonHeader& packet, std::vector<BYTE>& outbox);
    // Builds the download chunk that follows the last one sent, while the link
    // would otherwise wait for the PC to ask for it; does nothing when there is none.
    void ReadAhead();

private:
    using Handler = void (*)(DeviceService&, ServiceRequest&);

    static const std::map<BYTE, Handler>& Handlers();

    // A connect starts a session and a disconnect ends one: the transfers and the
    // handles of the session before are released.
    void Connect(ServiceRequest& request);
    void GetLastError(ServiceRequest& request) const;
    void CommonCall(ServiceRequest& request) const;

    const DeviceFolder& m_folder;
    DWORD m_lastError = 0;
    FileRequests m_files;
    FolderListing m_listing;
    FileTransfers m_transfers;
    HandleTable m_handles;
};

} // namespace sim

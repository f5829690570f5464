// The sync job's device operations as device client requests.
#include "contacts/DtpContactDevice.h"

#include "link/DtpCodes.h"

namespace contacts {

void CDtpContactDevice::CreateDirectory(const std::string& devicePath) {
    m_client.RemoteCreateDirectory(devicePath.c_str());
}

IContactDevice::DownloadResult CDtpContactDevice::Download(const std::string& devicePath,
                                                           const std::string& localPath) {
    if (m_client.Download(devicePath.c_str(), localPath.c_str(), dtp::TRANSMIT_REPLACE)) {
        return DownloadResult::Done;
    }
    // The device answers a file it does not have with this code; every other
    // failure (the link, a time-out, the local file) says nothing about the file.
    return m_client.GetResult() == (dtp::DTP_DEVICE_CODE | dtp::DTP_RESULT_TransmitPathNotExists)
               ? DownloadResult::Missing
               : DownloadResult::Failed;
}

bool CDtpContactDevice::Upload(const std::string& localPath, const std::string& devicePath) {
    return m_client.Upload(localPath.c_str(), devicePath.c_str(), dtp::TRANSMIT_REPLACE);
}

} // namespace contacts

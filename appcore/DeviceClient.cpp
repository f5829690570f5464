// The device client's events as window messages: progress posted, errors and
// directory entries sent, the sending thread waiting until they are handled.
#include "appcore/DeviceClient.h"

#include "appcore/DeviceBridge.h"

CDeviceClient g_deviceClient;

void CDeviceClient::OnReceiveData(const dtp::DtpTransFile& transfer) {
    copy::CopyClient::OnReceiveData(transfer);
    PostTransferProgress(m_hTargetWnd, transfer.offset, transfer.fileSize);
}

void CDeviceClient::OnSendData(const dtp::DtpTransFile& transfer) {
    copy::CopyClient::OnSendData(transfer);
    PostTransferProgress(m_hTargetWnd, transfer.offset, transfer.fileSize);
}

void CDeviceClient::OnError(DWORD code) {
    SendDeviceError(m_hTargetWnd, code);
}

void CDeviceClient::OnRemoteEnumEntry(int index, WIN32_FIND_DATAA& entry, const std::string& name) {
    SendDirectoryEntry(m_hTargetWnd, index, entry, name);
}

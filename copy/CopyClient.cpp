// The device client of a copy.
#include "copy/CopyClient.h"

#include <cstring>

namespace copy {

CopyClient::~CopyClient() {
    // The hooks use the sink: no call may run once it is gone.
    Shutdown();
}

void CopyClient::SetTransferSink(TransferSink sink) {
    std::lock_guard lock(m_sinkLock);
    m_sink = std::move(sink);
}

bool CopyClient::FindEntries(const std::string& search, std::vector<WIN32_FIND_DATAA>& entries) {
    entries.clear();
    WIN32_FIND_DATAA entry{};
    void* find = RemoteFindFirstFile(search.c_str(), entry);
    if (find == dtp::INVALID_HANDLE_VALUE) {
        // A listing that holds no entry is an empty folder, not a failure.
        return GetResult() == 0;
    }
    do {
        if (std::strcmp(entry.cFileName, ".") != 0 && std::strcmp(entry.cFileName, "..") != 0) {
            entries.push_back(entry);
        }
    } while (RemoteFindNextFile(find, entry));
    RemoteFindClose(find);
    return true;
}

void CopyClient::OnSendData(const dtp::DtpTransFile& transfer) {
    Report(transfer);
}

void CopyClient::OnReceiveData(const dtp::DtpTransFile& transfer) {
    Report(transfer);
}

void CopyClient::Report(const dtp::DtpTransFile& transfer) {
    std::lock_guard lock(m_sinkLock);
    if (m_sink) {
        m_sink(transfer.offset, transfer.fileSize);
    }
}

} // namespace copy

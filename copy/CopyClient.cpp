// The device client of a copy.
#include "copy/CopyClient.h"

namespace copy {

CopyClient::~CopyClient() {
    // The hooks use the sink: no call may run once it is gone.
    Shutdown();
}

void CopyClient::SetTransferSink(TransferSink sink) {
    std::lock_guard lock(m_sinkLock);
    m_sink = std::move(sink);
}

bool CopyClient::FindEntries(const std::string& search, std::vector<WIN32_FIND_DATAA>& entries,
                             std::vector<std::string>* tooLong) {
    entries.clear();
    const auto take = [&](int, const WIN32_FIND_DATAA& entry, const std::string& name) {
        if (name == "." || name == "..") {
            return;
        }
        if (entry.cFileName[0] != '\0') {
            entries.push_back(entry);
        } else if (tooLong != nullptr) {
            tooLong->push_back(name);
        }
    };
    // A search the device answers without a listing found nothing: an empty
    // folder, not a failure.
    return RemoteFindAll(search.c_str(), take) || GetResult() == 0;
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

// copy::CopyClient: the device client a copy runs on. It hands the running
// transfer's progress to whoever copies, and lists device folders synchronously.
// A front end's own client derives from it and calls its hooks when it overrides
// them.
#pragma once

#include "client/DtpClient.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace copy {

class CopyClient : public dtp::CDtpClient {
public:
    // Bytes of the running file done, and its size; called on the link's threads.
    using TransferSink = std::function<void(std::uint64_t done, std::uint64_t size)>;

    CopyClient() = default;
    ~CopyClient() override;

    void SetTransferSink(TransferSink sink);
    // The entries of a search path ("\My Flash Disk\MP3\*.*"), hidden ones included,
    // without "." and ".."; false with the reason in GetResult() when the device
    // refused the listing. Names longer than an entry record holds are left out of
    // `entries`; they go whole to `tooLong` when given.
    bool FindEntries(const std::string& search, std::vector<WIN32_FIND_DATAA>& entries,
                     std::vector<std::string>* tooLong = nullptr);

protected:
    void OnSendData(const dtp::DtpTransFile& transfer) override;
    void OnReceiveData(const dtp::DtpTransFile& transfer) override;

private:
    void Report(const dtp::DtpTransFile& transfer);

    std::mutex m_sinkLock;
    TransferSink m_sink;
};

} // namespace copy

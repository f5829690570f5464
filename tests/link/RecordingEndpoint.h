// An endpoint that records the packets and link resets the dispatcher hands it.
#pragma once

#include "PacketBuilder.h"

#include <atomic>
#include <mutex>

namespace linktest {

// Hooks store copies under a lock, so they may run on another thread than the test that reads
// them. The protected chunk operations are made public for direct calls.
class RecordingEndpoint : public dtp::CDtpObject {
public:
    int DoControl(const dtp::DtpCommonHeader* packet) override {
        const auto* bytes = reinterpret_cast<const unsigned char*>(packet);
        std::lock_guard lock(m_mutex);
        // Copies `length` bytes, because the pointer belongs to the caller. The packet must really
        // be that long.
        m_packets.emplace_back(bytes, bytes + packet->length);
        return 0;
    }
    void DoError() override { ++m_resets; }
    void OnReceiveData(const dtp::DtpTransFile& transfer) override {
        std::lock_guard lock(m_mutex);
        // A snapshot: later changes to the record do not alter what was received.
        m_received.push_back(transfer);
    }

    std::vector<Bytes> Packets() const {
        std::lock_guard lock(m_mutex);
        return m_packets;
    }
    int Resets() const { return m_resets; }
    std::vector<dtp::DtpTransFile> Received() const {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

    using CDtpObject::DoAckReceive;
    using CDtpObject::DoInitFile;
    using CDtpObject::DoReceiveData;
    using CDtpObject::DoSendData;
    // The live record, not a copy and not guarded by m_mutex.
    dtp::DtpTransFile& Transfer() { return m_transFile; }
    DWORD Result() const { return m_result; }

private:
    // Mutable so that the const getters can lock it.
    mutable std::mutex m_mutex;
    std::vector<Bytes> m_packets;
    std::vector<dtp::DtpTransFile> m_received;
    std::atomic<int> m_resets{0};
};

} // namespace linktest

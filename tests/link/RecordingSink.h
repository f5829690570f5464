// A reassembly sink that records the packets and the reset reasons it is handed.
#pragma once

#include "PacketBuilder.h"

#include <string>

namespace linktest {

class RecordingSink : public dtp::CDtpReassembler::Sink {
public:
    void OnPacket(const dtp::DtpCommonHeader* packet) override {
        const auto* bytes = reinterpret_cast<const unsigned char*>(packet);
        m_packets.emplace_back(bytes, bytes + packet->length);
    }
    void OnReset(const char* reason) override { m_reasons.emplace_back(reason); }

    const std::vector<Bytes>& Packets() const { return m_packets; }
    int Resets() const { return static_cast<int>(m_reasons.size()); }
    const std::vector<std::string>& Reasons() const { return m_reasons; }

private:
    std::vector<Bytes> m_packets;
    std::vector<std::string> m_reasons;
};

} // namespace linktest

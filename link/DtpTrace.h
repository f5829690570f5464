// dtp::CDtpTrace: the protocol trace for bug reports. One line per packet sent or
// received and one per link reset with its reason, to stderr or appended to a file.
// KIVO_TRACE switches it on: "1" writes to stderr, any other value names the file.
#pragma once

#include "link/DtpPacket.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace dtp {

class CDtpTrace {
public:
    // The trace KIVO_TRACE asks for, or null when it is unset, empty or "0".
    static std::unique_ptr<CDtpTrace> FromEnvironment();

    explicit CDtpTrace(std::FILE* output, bool owned);
    ~CDtpTrace();
    CDtpTrace(const CDtpTrace&) = delete;
    CDtpTrace& operator=(const CDtpTrace&) = delete;

    // `packet` holds `length` valid bytes of a sealed packet.
    void Sent(const DtpCommonHeader& packet, DWORD length);
    void Received(const DtpCommonHeader& packet);
    void Reset(const char* reason);
    void WriteFailed(const DtpCommonHeader& packet);
    // A line of the client's own, such as a transfer it verified.
    void Note(const char* text);

private:
    void Packet(const char* direction, const DtpCommonHeader& packet, DWORD length);
    void Line(const char* text);

    std::mutex m_lock;
    std::FILE* m_output;
    bool m_owned;
};

} // namespace dtp

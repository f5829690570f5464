// dtp::CDtpComm: the one packet dispatcher of the process. It feeds the received
// bytes to its reassembler, hands each valid packet to its endpoint, seals and
// sends packets, and resets the link on garbage.
#pragma once

#include "link/AsyncComm.h"
#include "link/DtpPacket.h"
#include "link/DtpReassembler.h"
#include "link/DtpTrace.h"

#include <memory>

namespace dtp {

class CDtpObject;

class CDtpComm : public commlib::CAsyncComm, private CDtpReassembler::Sink {
public:
    static constexpr DWORD kReceiveBufferSize = 0x43000;
    static constexpr WORD kBlockSize = 0x3000;

    static CDtpComm& Instance();

    void SetClient(CDtpObject* client) { m_client = client; }
    void SetServer(CDtpObject* server) { m_server = server; }
    // Seals the packet in place and writes it, behind the preamble for upload
    // chunks. Returns the result of writing the packet itself.
    bool Send(DtpCommonHeader& packet, DWORD length);
    // Writes a line of the endpoint's own to the protocol trace, when there is one.
    void Note(const char* text);

    ~CDtpComm() override;

protected:
    void OnRead(void* data, DWORD count) override;
    void OnIdle() override;
    DWORD IdleWaitMs() const override;

private:
    CDtpComm();

    // Hands a valid packet to its endpoint.
    void OnPacket(const DtpCommonHeader* packet) override;
    // Resets the link; `reason` goes to the protocol trace.
    void OnReset(const char* reason) override;

    CDtpObject* m_client = nullptr;
    CDtpObject* m_server = nullptr;
    CDtpReassembler m_reassembler{*this};
    // Null unless KIVO_TRACE asked for a protocol trace.
    const std::unique_ptr<CDtpTrace> m_trace;
};

} // namespace dtp

// dtp::CDtpComm: the one packet dispatcher of the process. It finds, reassembles
// and validates packets in the received bytes, hands each valid one to its
// endpoint, seals and sends packets, and resets the link on garbage.
#pragma once

#include "AsyncComm.h"
#include "DtpPacket.h"
#include "DtpTrace.h"

#include <memory>

namespace dtp {

class CDtpObject;

class CDtpComm : public commlib::CAsyncComm {
public:
    static constexpr DWORD kReceiveBufferSize = 0x43000;
    static constexpr WORD kBlockSize = 0x3000;
    // A partial packet that gets no further bytes for this long is given up.
    static constexpr DWORD kStaleMs = 1000;

    static CDtpComm& Instance();

    void SetClient(CDtpObject* client) { m_client = client; }
    void SetServer(CDtpObject* server) { m_server = server; }
    // Seals the packet in place and writes it, behind the preamble for upload
    // chunks. Returns the result of writing the packet itself.
    bool Send(DtpCommonHeader& packet, DWORD length);

    ~CDtpComm() override;

protected:
    void OnRead(void* data, DWORD count) override;
    void OnIdle() override;
    DWORD IdleWaitMs() const override;

private:
    friend struct DtpCommTestPeer;

    CDtpComm();

    long Process(const char* candidate, DWORD available);
    void Deliver(const DtpCommonHeader* packet);
    void Merge(const char* data, DWORD count);
    bool CompletesPending(const char* data, DWORD count, DWORD& used);
    void ExamineRun(const char* run, DWORD count);
    void ExaminePending();
    // Resets the link; `reason` goes to the protocol trace.
    void DoError(const char* reason);

    CDtpObject* m_client = nullptr;
    CDtpObject* m_server = nullptr;
    std::unique_ptr<char[]> m_pending;
    DWORD m_pendingLength = 0;
    DWORD m_deadline = 0;
    // Null unless KIVO_TRACE asked for a protocol trace.
    const std::unique_ptr<CDtpTrace> m_trace;
};

} // namespace dtp

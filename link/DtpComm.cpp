// The packet dispatcher: runs the reassembly on the receiver thread, routes valid
// packets to their endpoint and resets the link when the stream cannot be followed.
#include "link/DtpComm.h"

#include "link/DtpObject.h"
#include "platform/TickCount.h"

namespace dtp {

CDtpComm& CDtpComm::Instance() {
    static CDtpComm instance;
    return instance;
}

CDtpComm::CDtpComm() : CAsyncComm(kReceiveBufferSize), m_trace(CDtpTrace::FromEnvironment()) {
    SetBlockSize(kBlockSize);
}

CDtpComm::~CDtpComm() {
    // The receiver uses the reassembly buffer, so it stops before the buffer goes.
    StopReceiver();
}

bool CDtpComm::Send(DtpCommonHeader& packet, DWORD length) {
    length = SealPacket(packet, length);
    if (packet.type == DTP_TYPE_UPLOAD_CHUNK) {
        static constexpr BYTE kPreamble[DTP_PREAMBLE_SIZE] = {
            ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        Write(kPreamble, DTP_PREAMBLE_SIZE);
    }
    if (m_trace) {
        m_trace->Sent(packet, length);
    }
    const bool written = Write(&packet, length);
    if (!written && m_trace) {
        m_trace->WriteFailed(packet);
    }
    return written;
}

void CDtpComm::Note(const char* text) {
    if (m_trace) {
        m_trace->Note(text);
    }
}

void CDtpComm::OnRead(void* data, DWORD count) {
    m_reassembler.Feed(static_cast<const char*>(data), count, platform::GetTickCount());
}

void CDtpComm::OnIdle() {
    m_reassembler.CheckStale(platform::GetTickCount());
}

DWORD CDtpComm::IdleWaitMs() const {
    return m_reassembler.IdleWaitMs(platform::GetTickCount(), kRelaxedIdleMs);
}

void CDtpComm::OnPacket(const DtpCommonHeader* packet) {
    if (m_trace) {
        m_trace->Received(*packet);
    }
    CDtpObject* endpoint = (packet->flags & DTP_FLAG_TO_CLIENT) ? m_client : m_server;
    if (endpoint) {
        endpoint->DoControl(packet);
    }
}

void CDtpComm::OnReset(const char* reason) {
    if (m_trace) {
        m_trace->Reset(reason);
    }
    ClearError();
    if (m_client) {
        m_client->DoError();
    }
    if (m_server) {
        m_server->DoError();
    }
}

} // namespace dtp

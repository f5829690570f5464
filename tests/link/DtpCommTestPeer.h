// Drives the dispatcher's receiver side read by read, for the tests and the fuzzer.
#pragma once

#include "DtpCore.h"

#include <vector>

namespace dtp {

struct DtpCommTestPeer {
    static void Read(const std::vector<unsigned char>& bytes) {
        if (!bytes.empty())
            CDtpComm::Instance().OnRead(const_cast<unsigned char*>(bytes.data()),
                                        static_cast<DWORD>(bytes.size()));
    }
    static void Idle() { CDtpComm::Instance().OnIdle(); }
    static DWORD Pending() { return CDtpComm::Instance().m_pendingLength; }
    static DWORD IdleWait() { return CDtpComm::Instance().IdleWaitMs(); }
    static void Forget() { CDtpComm::Instance().m_pendingLength = 0; }
};

} // namespace dtp

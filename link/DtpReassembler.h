// dtp::CDtpReassembler: finds packets by their sync word in received bytes,
// reassembles those split over several reads and validates them. Bytes go in;
// whole valid packets and the reasons to reset the link come out through a sink.
// It has no thread and no clock of its own: the caller passes the tick count.
#pragma once

#include "link/DtpPacket.h"

#include <memory>

namespace dtp {

class CDtpReassembler {
public:
    // Receives what the reassembler finds, on the thread that feeds it.
    class Sink {
    public:
        virtual ~Sink() = default;
        // A valid packet, inside the bytes fed or the reassembly buffer; valid
        // only during the call.
        virtual void OnPacket(const DtpCommonHeader* packet) = 0;
        // The stream cannot be followed; nothing is pending any more.
        virtual void OnReset(const char* reason) = 0;
    };

    // A partial packet that gets no further bytes for this long is given up.
    static constexpr DWORD kStaleMs = 1000;

    explicit CDtpReassembler(Sink& sink);
    CDtpReassembler(const CDtpReassembler&) = delete;
    CDtpReassembler& operator=(const CDtpReassembler&) = delete;

    // Takes one read of `count` bytes received at tick `now`.
    void Feed(const char* data, DWORD count, DWORD now);
    // Resets when a partial packet has had no bytes for longer than kStaleMs at `now`.
    void CheckStale(DWORD now);
    // How long the receiver may wait for bytes at `now`: `relaxedMs` when nothing is
    // pending, otherwise just past the deadline so a stale packet is reset on time.
    DWORD IdleWaitMs(DWORD now, DWORD relaxedMs) const;
    // Bytes of a partial packet held for the next reads.
    DWORD Pending() const { return m_pendingLength; }

private:
    void Take(const char* data, DWORD count);
    long Process(const char* candidate, DWORD available);
    void Merge(const char* data, DWORD count);
    bool CompletesPending(const char* data, DWORD count, DWORD& used);
    void ExamineRun(const char* run, DWORD count);
    void ExaminePending();
    void Reset(const char* reason);

    Sink& m_sink;
    std::unique_ptr<char[]> m_pending;
    DWORD m_pendingLength = 0;
    DWORD m_deadline = 0;
};

} // namespace dtp

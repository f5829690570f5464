// sim::PtyLink: the simulated device's end of the link. It owns a pseudo-terminal,
// registers its other end for discovery, finds packets in what the PC writes,
// hands them to the service and writes the answers, with optional emulation of a
// link's speed and latency and optional faults.
#pragma once

#include "sim/DeviceService.h"
#include "sim/SimOptions.h"

#include <chrono>
#include <deque>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sim {

class PtyLink {
public:
    using Clock = std::chrono::steady_clock;

    PtyLink(DeviceService& service, const SimOptions& options);
    ~PtyLink();
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;

    // Opens the pseudo-terminal and registers it; false with `error` set on failure.
    bool Start(std::string& error);
    const std::string& TerminalPath() const { return m_terminalPath; }
    const std::string& RegisteredPath() const { return m_registeredPath; }
    bool Unplugged() const { return m_unplugged; }

    // Serves until `stopFd` becomes readable or the device is unplugged; then
    // unregisters and lets the PC read what was already sent.
    void Run(int stopFd);

private:
    struct Segment {
        std::vector<BYTE> bytes;
        std::size_t written = 0;
        Clock::time_point start; // when its first byte enters the emulated link
    };

    void ReadInput();
    void ParsePackets();
    // Hands a whole packet to the service at once; its answer enters the emulated
    // link no earlier than the packet's emulated arrival.
    void HandlePacket(const BYTE* packet);
    void Queue(std::vector<BYTE>& outbox, Clock::time_point notBefore);
    void DropUnsentAnswers();
    void DropStaleInput();
    void WriteOutput();
    // Writes up to `count` bytes, waiting for room; the count written, or -1.
    ssize_t WriteWaiting(const BYTE* data, std::size_t count);
    // Whether the link's speed or latency is emulated.
    bool Emulated() const;
    std::size_t Releasable(const Segment& segment, Clock::time_point now) const;
    // When the first `bytes` of the answer have crossed the emulated link.
    Clock::time_point ReleaseTime(const Segment& segment, std::size_t bytes) const;
    // What may be written now: the bytes released, once they reach the next step.
    std::size_t Writable(const Segment& segment, Clock::time_point now) const;
    // Whether the service may build ahead now without holding back an answer's end.
    bool HasTimeToSpare(Clock::time_point now) const;
    Clock::time_point NextWake(Clock::time_point now) const;
    void CountTraffic(std::size_t bytes);
    void Unregister();
    void Drain();
    void WatchCloses();
    void ReleaseStaleLock();

    DeviceService& m_service;
    const SimOptions m_options;
    int m_master = -1;
    int m_masterFlags = 0; // its file status flags, non-blocking
    int m_slave = -1;
    int m_closeWatch = -1; // inotify: a PC program closed the terminal
    std::string m_terminalPath;
    std::string m_registeredPath;
    std::vector<BYTE> m_input;
    std::size_t m_inputStart = 0;
    std::vector<BYTE> m_readBuffer;
    std::deque<Segment> m_output;
    std::vector<BYTE> m_outbox;
    Clock::time_point m_inputBusyUntil;
    Clock::time_point m_lastInput; // when bytes from the PC last arrived
    Clock::time_point m_outputBusyUntil;
    unsigned long long m_traffic = 0;
    unsigned long long m_sent = 0;
    Clock::time_point m_stalledUntil;
    bool m_stallDone = false;
    bool m_unplugged = false;
};

} // namespace sim

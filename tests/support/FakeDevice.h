// A scripted device on a pseudo-terminal: a thread reads what the PC sends, finds
// its packets, records them and hands each to the test's script, which answers.
#pragma once

#include "client/DtpClient.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeDevice {
public:
    using Packet = std::vector<BYTE>;
    using Script = std::function<void(const dtp::DtpCommonHeader& request, FakeDevice& device)>;

    FakeDevice();
    ~FakeDevice();
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    const std::string& Path() const { return m_path; }
    void SetScript(Script script);

    // Packets from the device: an answer without data (20 bytes), a packet with a
    // block from offset 12, and a packet with words and data from offset 20.
    static Packet Answer(BYTE type, DWORD param, DWORD value = 0,
                         BYTE flags = dtp::DTP_FLAG_TO_CLIENT);
    static Packet Block(BYTE type, const std::vector<BYTE>& block,
                        BYTE flags = dtp::DTP_FLAG_TO_CLIENT | dtp::DTP_FLAG_DATA);
    void Send(const Packet& packet);
    void SendRaw(const std::vector<BYTE>& bytes);

    std::vector<Packet> Received();
    // Waits until `count` packets have come from the PC.
    bool WaitReceived(std::size_t count, int milliseconds = 5000);

private:
    void ReadLoop();

    int m_master = -1;
    int m_slave = -1;
    int m_stopRead = -1;
    int m_stopWrite = -1;
    std::string m_path;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Script m_script;
    std::vector<Packet> m_received;
    std::thread m_reader;
};

// The scripted device's pseudo-terminal and packet reader.
#include "FakeDevice.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// Plays a device on the master side of a raw pseudo-terminal, with one reader thread. ReadLoop
// cuts the incoming bytes into packets, records each under m_mutex, wakes WaitReceived and then
// runs the script, which can reply through Send. The thread starts last, once the descriptors it
// polls are set.
FakeDevice::FakeDevice() {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(m_master);
    unlockpt(m_master);
    char name[PATH_MAX] = {};
    ptsname_r(m_master, name, sizeof(name));
    m_path = name;
    // Holding the other end open keeps the master readable while the client is closed.
    m_slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    tcgetattr(m_slave, &settings);
    cfmakeraw(&settings);
    tcsetattr(m_slave, TCSANOW, &settings);
    int stop[2];
    if (pipe2(stop, O_CLOEXEC) == 0) {
        m_stopRead = stop[0];
        m_stopWrite = stop[1];
    }
    m_reader = std::thread(&FakeDevice::ReadLoop, this);
}

FakeDevice::~FakeDevice() {
    // The byte in the pipe wakes the reader from its endless poll. The descriptors are closed only
    // after the join, since the thread uses them until then.
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = write(m_stopWrite, &byte, 1);
    m_reader.join();
    close(m_stopRead);
    close(m_stopWrite);
    close(m_slave);
    close(m_master);
}

void FakeDevice::SetScript(Script script) {
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
}

FakeDevice::Packet FakeDevice::Answer(BYTE type, DWORD param, DWORD value, BYTE flags) {
    Packet packet(dtp::DTP_HEADER_SIZE);
    auto* header = reinterpret_cast<dtp::DtpCommonHeader*>(packet.data());
    header->flags = flags;
    header->type = type;
    header->param = param;
    header->value = value;
    dtp::SealPacket(*header, dtp::DTP_HEADER_SIZE);
    return packet;
}

// The buffer has one byte more than the length and is never shorter than a full header, because
// the header is written through a cast. A block of 3 bytes gives length 15 and a buffer of 20,
// then resized to what SealPacket returns.
FakeDevice::Packet FakeDevice::Block(BYTE type, const std::vector<BYTE>& block, BYTE flags) {
    const auto length = static_cast<DWORD>(dtp::DTP_BASE_HEADER + block.size());
    Packet packet(std::max<DWORD>(length + 1, dtp::DTP_HEADER_SIZE));
    auto* header = reinterpret_cast<dtp::DtpCommonHeader*>(packet.data());
    header->flags = flags;
    header->type = type;
    std::copy(block.begin(), block.end(), packet.begin() + dtp::DTP_BASE_HEADER);
    packet.resize(dtp::SealPacket(*header, length));
    return packet;
}

void FakeDevice::Send(const Packet& packet) {
    SendRaw(packet);
}

void FakeDevice::SendRaw(const std::vector<BYTE>& bytes) {
    std::size_t done = 0;
    // One write may take only part of the bytes, so the rest is sent in further rounds; an error
    // ends the sending silently.
    while (done < bytes.size()) {
        const ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

std::vector<FakeDevice::Packet> FakeDevice::Received() {
    std::lock_guard lock(m_mutex);
    return m_received;
}

// The count covers all packets since construction, not just those after the call.
bool FakeDevice::WaitReceived(std::size_t count, int milliseconds) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [&] { return m_received.size() >= count; });
}

void FakeDevice::ReadLoop() {
    std::vector<BYTE> input;
    BYTE buffer[65536];
    for (;;) {
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_stopRead, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
            return;
        }
        const ssize_t got = read(m_master, buffer, sizeof(buffer));
        if (got <= 0) {
            continue;
        }
        input.insert(input.end(), buffer, buffer + got);
        for (;;) {
            std::size_t sync = 0;
            // Skips to the next 5E 34 pair. Without one, the last byte is kept, as it may be the
            // first half of a pair still arriving.
            while (sync + 1 < input.size() && !(input[sync] == 0x5E && input[sync + 1] == 0x34)) {
                ++sync;
            }
            input.erase(input.begin(), input.begin() + static_cast<long>(sync));
            const dtp::PacketCheck check =
                dtp::CheckPacket(input.data(), static_cast<DWORD>(input.size()));
            if (check == dtp::PacketCheck::Invalid) {
                // Drops a single byte, so that a real packet starting inside the false one is
                // still found.
                input.erase(input.begin());
                continue;
            }
            if (check == dtp::PacketCheck::Incomplete || input.size() < 2) {
                break;
            }
            const auto* header = reinterpret_cast<const dtp::DtpCommonHeader*>(input.data());
            Packet packet(input.begin(), input.begin() + header->length);
            input.erase(input.begin(), input.begin() + header->length);
            Script script;
            {
                std::lock_guard lock(m_mutex);
                m_received.push_back(packet);
                // The script is copied under the lock but runs without it: Received and SetScript
                // take the same mutex, and calling them from a script would otherwise deadlock.
                script = m_script;
            }
            m_changed.notify_all();
            if (script) {
                script(*reinterpret_cast<const dtp::DtpCommonHeader*>(packet.data()), *this);
            }
        }
    }
}

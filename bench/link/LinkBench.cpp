// Measures the link's receiver: wake-ups per second on an idle open channel (with
// and without a partial packet pending) and the rate at which 256 KiB packets are
// taken in over a pseudo-terminal, each next to a receiver that polls every 1 ms.
#include "link/DtpCore.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono;
using Bytes = std::vector<unsigned char>;

namespace {

// The partial-packet reset after 1000 ms has to fall inside this window, so a shorter one could
// miss it.
constexpr auto kIdleWindow = seconds(3);
constexpr int kPackets = 200;

struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        grantpt(master);
        unlockpt(master);
        // ptsname returns a pointer to storage that a later call overwrites. MeasureIdle has two
        // of these open at once, so the name is copied into a string.
        slave = ptsname(master);
    }
    ~Pty() { close(master); }
    // A write may take only part of the bytes, so each round goes on at the first byte not yet
    // taken. The master is in blocking mode: once the terminal's buffer is full, the call waits
    // for the receiver, and sending runs at the pace of reading.
    void Send(const Bytes& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            }
        }
    }
};

long ContextSwitches(pid_t tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    long total = 0;
    for (std::string line; std::getline(status, line);) {
        // A match at position 0 means the line starts with the key, so the first test doesn't also
        // catch the nonvoluntary line. Both counters are added: 40 voluntary and 2 nonvoluntary
        // switches give 42.
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
            total += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

// The size covers header and payload together and must be at least that of the header, which is
// laid over the first bytes. Sealing comes last, once the other fields are set; a byte changed
// later no longer fits the checksum.
Bytes SealedPacket(std::size_t size) {
    Bytes packet(size, 0x11);
    auto* header = reinterpret_cast<dtp::DtpCommonHeader*>(packet.data());
    header->flags = dtp::DTP_FLAG_TO_CLIENT | dtp::DTP_FLAG_DATA;
    header->type = 19;
    dtp::SealPacket(*header, static_cast<DWORD>(size));
    return packet;
}

class CountingEndpoint : public dtp::CDtpObject {
public:
    int DoControl(const dtp::DtpCommonHeader*) override {
        ++packets;
        return 0;
    }
    // Atomic because the receiver's thread counts up while the measuring thread waits for the
    // total.
    std::atomic<int> packets{0};
};

// Records the receiver thread's id from inside the dispatcher's callbacks.
std::atomic<pid_t> g_receiverTid{0};
class TidEndpoint : public CountingEndpoint {
public:
    // gettid names the calling thread, so this must run inside the callback. MeasureIdle waits
    // until the id is no longer 0.
    void DoError() override { g_receiverTid = gettid(); }
};

// The plain reader: blocking reads of whatever has arrived, nothing else.
class RawReceiver {
public:
    explicit RawReceiver(const std::string& path)
        : m_fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        termios settings{};
        tcgetattr(m_fd, &settings);
        // Raw mode keeps the terminal from holding bytes back until a newline, translating some of
        // them or echoing them to the master. Binary packets need this set before the first byte
        // is sent.
        cfmakeraw(&settings);
        tcsetattr(m_fd, TCSANOW, &settings);
    }
    ~RawReceiver() { close(m_fd); }
    void ReadAll(long long total) const {
        std::vector<unsigned char> buffer(dtp::CDtpComm::kReceiveBufferSize);
        for (long long got = 0; got < total;) {
            const ssize_t n = read(m_fd, buffer.data(), buffer.size());
            if (n > 0) {
                got += n;
            }
        }
    }

private:
    int m_fd;
};

// The receiver as first described: a non-blocking read, and a 1 ms sleep after
// every read that brought nothing.
class SleepingReceiver {
public:
    explicit SleepingReceiver(const std::string& path)
        : m_fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        termios settings{};
        tcgetattr(m_fd, &settings);
        cfmakeraw(&settings);
        tcsetattr(m_fd, TCSANOW, &settings);
        // Started last, when the descriptor is open and in raw mode, because Run reads from it at
        // once.
        m_thread = std::thread([this] { Run(); });
    }
    ~SleepingReceiver() {
        // The loop looks at the flag after each read or sleep. The join comes before the close, so
        // the thread never reads from a closed descriptor.
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    // Stays 0 until the thread has begun to run, so callers wait for another value before they use
    // it.
    pid_t Tid() const { return m_tid; }
    long long Bytes() const { return m_bytes; }

private:
    void Run() {
        m_tid = gettid();
        std::vector<unsigned char> buffer(dtp::CDtpComm::kReceiveBufferSize);
        while (!m_stop) {
            const ssize_t n = read(m_fd, buffer.data(), buffer.size());
            if (n > 0) {
                m_bytes += n;
            } else {
                std::this_thread::sleep_for(milliseconds(1));
            }
        }
    }
    int m_fd;
    std::atomic<bool> m_stop{false};
    std::atomic<pid_t> m_tid{0};
    std::atomic<long long> m_bytes{0};
    std::thread m_thread;
};

// Takes the difference of two counter readings, so switches from before the window don't count: 30
// more over 3 seconds give 10.0. The calling thread sleeps meanwhile, and its own switches belong
// to another id.
double WakeupsPerSecond(pid_t tid) {
    const long before = ContextSwitches(tid);
    std::this_thread::sleep_for(kIdleWindow);
    return double(ContextSwitches(tid) - before) / duration<double>(kIdleWindow).count();
}

void MeasureIdle() {
    Pty pty;
    TidEndpoint endpoint;
    auto& comm = dtp::CDtpComm::Instance();
    comm.SetClient(&endpoint);
    comm.Open(pty.slave.c_str());
    // A packet with a bad checksum resets the link, which tells us the receiver's id.
    Bytes bad = SealedPacket(20);
    // Flipping one bit after sealing leaves the stored checksum and the contents in disagreement.
    bad[15] ^= 1;
    pty.Send(bad);
    while (g_receiverTid == 0) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    std::printf("idle wake-ups per second, nothing pending:  poll receiver %.1f\n",
                WakeupsPerSecond(g_receiverTid));
    // A partial packet that never completes: reset after 1000 ms, then idle again.
    const Bytes packet = SealedPacket(1000);
    // Only 100 of the 1000 bytes are sent, so the receiver has a begun packet to wait for while
    // its wake-ups are counted.
    pty.Send(Bytes(packet.begin(), packet.begin() + 100));
    std::printf("idle wake-ups per second, partial pending:  poll receiver %.1f\n",
                WakeupsPerSecond(g_receiverTid));
    // The link object is a shared instance that outlives this function. It must let go of the
    // endpoint, a local variable, before that is destroyed.
    comm.Close();
    comm.SetClient(nullptr);

    Pty other;
    SleepingReceiver sleeper(other.slave);
    while (sleeper.Tid() == 0) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    std::printf("idle wake-ups per second:                   1 ms sleep loop %.1f\n",
                WakeupsPerSecond(sleeper.Tid()));
}

double MegabytesPerSecond(long long bytes, steady_clock::duration elapsed) {
    // A megabyte is 1,000,000 bytes here, not 2 to the power of 20: 52,428,800 bytes in half a
    // second give 105 MB/s.
    return double(bytes) / 1e6 / duration<double>(elapsed).count();
}

void MeasureThroughput() {
    const Bytes packet = SealedPacket(256 * 1024);
    // 200 packets of 262,144 bytes make 52,428,800 bytes, the same load for all three receivers.
    const long long total = static_cast<long long>(packet.size()) * kPackets;
    {
        Pty pty;
        CountingEndpoint endpoint;
        auto& comm = dtp::CDtpComm::Instance();
        comm.SetClient(&endpoint);
        comm.Open(pty.slave.c_str());
        const auto start = steady_clock::now();
        for (int i = 0; i < kPackets; ++i) {
            pty.Send(packet);
        }
        // The last Send returns when the terminal has taken the bytes, not when they are
        // dispatched, so the clock runs on until the endpoint has counted every packet. Yielding
        // instead of sleeping adds no fixed delay to the result.
        while (endpoint.packets < kPackets) {
            std::this_thread::yield();
        }
        std::printf("256 KiB packets taken in: poll receiver    %.0f MB/s\n",
                    MegabytesPerSecond(total, steady_clock::now() - start));
        comm.Close();
        comm.SetClient(nullptr);
    }
    {
        Pty pty;
        RawReceiver raw(pty.slave);
        const auto start = steady_clock::now();
        // The reader has to run before the first packet goes out. The terminal buffers only a
        // small part of the total, and with nobody reading, Send would block for good.
        std::thread reader([&] { raw.ReadAll(total); });
        for (int i = 0; i < kPackets; ++i) {
            pty.Send(packet);
        }
        reader.join();
        std::printf("256 KiB packets taken in: raw tty reads    %.0f MB/s\n",
                    MegabytesPerSecond(total, steady_clock::now() - start));
    }
    {
        Pty pty;
        SleepingReceiver sleeper(pty.slave);
        const auto start = steady_clock::now();
        for (int i = 0; i < kPackets; ++i) {
            pty.Send(packet);
        }
        // This receiver knows nothing of packets, so the end is told by the number of bytes, not
        // by a packet count as for the link.
        while (sleeper.Bytes() < total) {
            std::this_thread::yield();
        }
        std::printf("256 KiB packets taken in: 1 ms sleep loop  %.0f MB/s\n",
                    MegabytesPerSecond(total, steady_clock::now() - start));
    }
}

} // namespace

int main() {
    MeasureIdle();
    MeasureThroughput();
    return EXIT_SUCCESS;
}

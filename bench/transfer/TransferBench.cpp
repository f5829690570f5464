// kivo-bench: file transfer throughput over a pseudo-terminal. It moves one file
// up and down through kivo-device with the Dtp client, and in the same run
// measures the raw pseudo-terminal pair and ZMODEM (sz/rz) over the same kind of
// pair; then the Dtp transfers again with a SHA-256 check of both sides, and with
// USB 2.0 high-speed emulation.
#include "DtpClient.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFileSize = 64u << 20;
constexpr double kUsb2BytesPerSecond = 35e6;
constexpr int kRounds = 8;
constexpr std::size_t kRawBlock = 64u << 10;

double MegabytesPerSecond(std::size_t bytes, Clock::duration time) {
    return static_cast<double>(bytes) / 1e6 / std::chrono::duration<double>(time).count();
}

struct PtyPair {
    int master = -1;
    int slave = -1;

    PtyPair() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        grantpt(master);
        unlockpt(master);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios settings{};
        tcgetattr(slave, &settings);
        cfmakeraw(&settings);
        tcsetattr(slave, TCSANOW, &settings);
    }
    ~PtyPair() {
        close(master);
        close(slave);
    }
};

// Raw throughput: one thread writes the bytes into one end in 256 KiB writes, this
// one reads them from the other.
double RawPty(bool towardsDevice) {
    PtyPair pair;
    const int writer = towardsDevice ? pair.slave : pair.master;
    const int reader = towardsDevice ? pair.master : pair.slave;
    std::vector<char> block(kRawBlock, 'r');
    const Clock::time_point start = Clock::now();
    std::thread sender([&] {
        for (std::size_t sent = 0; sent < kFileSize;) {
            const ssize_t n = write(writer, block.data(), std::min(block.size(), kFileSize - sent));
            if (n <= 0) {
                return;
            }
            sent += static_cast<std::size_t>(n);
        }
    });
    std::vector<char> buffer(256 << 10);
    for (std::size_t got = 0; got < kFileSize;) {
        const ssize_t n = read(reader, buffer.data(), buffer.size());
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    const Clock::duration time = Clock::now() - start;
    sender.join();
    return MegabytesPerSecond(kFileSize, time);
}

pid_t Spawn(const std::vector<std::string>& args, int io, const fs::path& folder) {
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(io, STDIN_FILENO);
        dup2(io, STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        if (chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

bool Succeeded(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ZMODEM with sz sending from one end of a pair and rz receiving at the other.
double Zmodem(const fs::path& file, const fs::path& work, bool towardsDevice) {
    const fs::path inbox = work / "zmodem-in";
    fs::remove_all(inbox);
    fs::create_directories(inbox);
    PtyPair pair;
    const Clock::time_point start = Clock::now();
    const pid_t receiver =
        Spawn({"rz", "-q", "-y"}, towardsDevice ? pair.master : pair.slave, inbox);
    const pid_t sender = Spawn({"sz", "-q", "-b", "-8", file.string()},
                               towardsDevice ? pair.slave : pair.master, work);
    const bool ok = Succeeded(sender) & Succeeded(receiver);
    const Clock::duration time = Clock::now() - start;
    const fs::path got = inbox / file.filename();
    if (!ok || !fs::exists(got) || fs::file_size(got) != kFileSize) {
        return 0;
    }
    return MegabytesPerSecond(kFileSize, time);
}

struct Device {
    pid_t pid = -1;
    ~Device() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

bool StartDevice(Device& device, const fs::path& folder, const std::vector<std::string>& options) {
    int out[2];
    if (pipe(out) != 0) {
        return false;
    }
    device.pid = fork();
    if (device.pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        std::vector<std::string> args = {KIVO_DEVICE_BINARY};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(folder.string());
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') {
    }
    close(out[0]);
    return c == '\n';
}

// One kivo-device serving a fresh folder, and the client connected to it.
class DtpSession {
public:
    DtpSession(dtp::CDtpClient& client, const fs::path& work,
               const std::vector<std::string>& options)
        : m_client(client), m_served(work / "device"), m_back(work / "back.bin") {
        fs::remove_all(m_served);
        fs::create_directories(m_served / "My Flash Disk");
        m_ready = StartDevice(m_device, m_served, options) && client.Open(dtp::FindDevicePath()) &&
                  client.Connect();
        if (!m_ready) {
            std::fprintf(stderr, "kivo-bench: no answer from kivo-device\n");
        }
    }
    ~DtpSession() { m_client.Close(); }

    // With `verify`, the time includes comparing a SHA-256 of both sides, as
    // kivo put --verify does.
    double Upload(const fs::path& file, bool verify = false) {
        const Clock::time_point start = Clock::now();
        const bool ok = m_ready && m_client.Upload(file.c_str(), kRemote, dtp::TRANSMIT_REPLACE) &&
                        (!verify || SameOnBothSides(file));
        const Clock::duration time = Clock::now() - start;
        return ok && fs::file_size(m_served / "My Flash Disk" / "bench.bin") == kFileSize
                   ? MegabytesPerSecond(kFileSize, time)
                   : 0.0;
    }
    double Download(bool verify = false) {
        const Clock::time_point start = Clock::now();
        const bool ok = m_ready &&
                        m_client.Download(kRemote, m_back.c_str(), dtp::TRANSMIT_REPLACE) &&
                        (!verify || SameOnBothSides(m_back));
        const Clock::duration time = Clock::now() - start;
        return ok && fs::file_size(m_back) == kFileSize ? MegabytesPerSecond(kFileSize, time) : 0.0;
    }

private:
    static constexpr char kRemote[] = "\\My Flash Disk\\bench.bin";

    bool SameOnBothSides(const fs::path& local) {
        dtp::CSha256::Digest here{};
        dtp::CSha256::Digest there{};
        return dtp::CSha256::OfFile(local.c_str(), here) &&
               m_client.RemoteFileDigest(kRemote, there) && here == there;
    }

    dtp::CDtpClient& m_client;
    fs::path m_served;
    fs::path m_back;
    Device m_device;
    bool m_ready = false;
};

struct Figures {
    double up = 0;
    double down = 0;

    void Keep(double upNow, double downNow) {
        up = std::max(up, upNow);
        down = std::max(down, downNow);
    }
};

void PrintRow(const char* what, const Figures& figures, const char* unit) {
    std::printf("%-34s %10.1f %10.1f %s\n", what, figures.up, figures.down, unit);
}

} // namespace

int main() {
    // Files live in memory where possible, so that the disk's write-back of one
    // run's file does not slow down the next measurement.
    std::string pattern = (fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
    pattern += "/kivo-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "kivo-bench: cannot create a work folder\n");
        return 1;
    }
    const fs::path work = pattern.c_str();
    fs::create_directories(work / "devices");
    setenv("KIVO_DEVICE_DIR", (work / "devices").c_str(), 1);
    const fs::path file = work / "bench.bin";
    {
        std::vector<char> bytes(kFileSize);
        std::mt19937 random(1);
        for (char& byte : bytes) {
            byte = static_cast<char>(random());
        }
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
    }

    dtp::CDtpClient client;
    client.SetBlocking(true);
    Figures raw, zmodem, dtpPlain, dtpVerified, usb;
    {
        // Each round measures every peer once, so that all of them see the same
        // load of the machine; the best round of each counts.
        DtpSession session(client, work, {});
        for (int round = 0; round < kRounds; ++round) {
            raw.Keep(RawPty(true), RawPty(false));
            zmodem.Keep(Zmodem(file, work, true), Zmodem(file, work, false));
            const double up = session.Upload(file);
            dtpPlain.Keep(up, session.Download());
            const double verifiedUp = session.Upload(file, true);
            dtpVerified.Keep(verifiedUp, session.Download(true));
        }
    }
    {
        DtpSession session(client, work, {"--usb2"});
        for (int round = 0; round < kRounds; ++round) {
            const double up = session.Upload(file);
            usb.Keep(up, session.Download());
        }
    }
    fs::remove_all(work);

    std::printf("File: %zu bytes (64 MiB); best of %d rounds; MB = 10^6 bytes\n", kFileSize,
                kRounds);
    std::printf("%-34s %10s %10s\n", "", "up", "down");
    PrintRow("raw pseudo-terminal", raw, "MB/s");
    PrintRow("ZMODEM (sz -q -b -8 / rz)", zmodem, "MB/s");
    PrintRow("Dtp through kivo-device", dtpPlain, "MB/s");
    std::printf("%-34s %9.0f%% %9.0f%%   (target >= 90%%)\n", "Dtp / raw pseudo-terminal",
                100 * dtpPlain.up / raw.up, 100 * dtpPlain.down / raw.down);
    std::printf("%-34s %10.2f %10.2f x   (target >= 1.5)\n", "Dtp / ZMODEM",
                dtpPlain.up / zmodem.up, dtpPlain.down / zmodem.down);
    PrintRow("Dtp with --verify (SHA-256)", dtpVerified, "MB/s");
    PrintRow("Dtp, USB 2.0 emulation (35 MB/s)", usb, "MB/s");
    std::printf("%-34s %9.0f%% %9.0f%%   (target >= 90%%)\n", "USB 2.0 efficiency",
                100 * usb.up / (kUsb2BytesPerSecond / 1e6),
                100 * usb.down / (kUsb2BytesPerSecond / 1e6));
    return 0;
}

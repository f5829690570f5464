// kivo-bench: file transfer throughput over a pseudo-terminal, measured fairly on a
// shared machine. Each round runs every configuration back to back in a rotating
// order: the raw pseudo-terminal pair, a stop-and-wait reference of Dtp's shape
// written here, ZMODEM (sz/rz), Dtp through kivo-device plain, with a SHA-256 check
// of both sides and with USB 2.0 high-speed emulation. It prints the median and
// quartiles of each, the ratios computed within each round with their medians, and
// the client's resident memory while a 1 GiB file goes up and down.
#include "client/DtpClient.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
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

constexpr double kUsb2BytesPerSecond = 35e6;
constexpr std::size_t kRawBlock = 64u << 10;
constexpr std::size_t kMemoryFileSize = 1u << 30;
constexpr double kMemoryLimitMiB = 8;
// The shape of one Dtp chunk exchange: a 20-byte request or acknowledgement and a
// 262144-byte packet of which 262124 bytes are file data.
constexpr std::size_t kRequestSize = dtp::DTP_HEADER_SIZE;
constexpr std::size_t kChunkData = dtp::DTP_CHUNK_SIZE;
constexpr std::size_t kPacketSize = dtp::DTP_MAX_PACKET;

struct Settings {
    int rounds = 10;
    std::size_t fileSize = 64u << 20;
    bool measureMemory = true;
};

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
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;
};

// Raw throughput: one thread writes the bytes into one end in 64 KiB writes, this
// one reads them from the other.
double RawPty(std::size_t size, bool towardsDevice) {
    PtyPair pair;
    const int writer = towardsDevice ? pair.slave : pair.master;
    const int reader = towardsDevice ? pair.master : pair.slave;
    std::vector<char> block(kRawBlock, 'r');
    const Clock::time_point start = Clock::now();
    std::thread sender([&] {
        for (std::size_t sent = 0; sent < size;) {
            const ssize_t n = write(writer, block.data(), std::min(block.size(), size - sent));
            if (n <= 0) {
                return;
            }
            sent += static_cast<std::size_t>(n);
        }
    });
    std::vector<char> buffer(256 << 10);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = read(reader, buffer.data(), buffer.size());
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    const Clock::duration time = Clock::now() - start;
    sender.join();
    return got == size ? MegabytesPerSecond(size, time) : 0.0;
}

// Waits in poll(2) for each piece, as the reference's both sides do.
bool ReadFull(int fd, char* data, std::size_t count) {
    while (count > 0) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 5000) <= 0) {
            return false;
        }
        const ssize_t n = read(fd, data, count);
        if (n <= 0) {
            return false;
        }
        data += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteFull(int fd, const char* data, std::size_t count) {
    while (count > 0) {
        const ssize_t n = write(fd, data, count);
        if (n <= 0) {
            return false;
        }
        data += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// The stop-and-wait reference with the shape of a Dtp transfer and none of its
// protocol: the PC side sends a 20-byte request carrying an offset and the serving
// side, a child process like kivo-device, answers with a 262144-byte packet read
// with pread; the PC writes each chunk with pwrite before it asks for the next.
// Uploads mirror it: a 262144-byte packet, then a 20-byte acknowledgement.
class StopAndWait {
public:
    StopAndWait(const fs::path& file, const fs::path& work, std::size_t size)
        : m_file(file), m_work(work), m_size(size), m_served(kPacketSize), m_sent(kPacketSize) {}

    double Run(bool towardsDevice) {
        const fs::path from = towardsDevice ? m_file : m_work / "reference-device.bin";
        const fs::path to = towardsDevice ? m_work / "reference-device.bin" : m_work / "back.bin";
        if (!towardsDevice && !fs::exists(from)) {
            fs::copy_file(m_file, from, fs::copy_options::overwrite_existing);
        }
        const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
        const int target = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        PtyPair pair;
        const Clock::time_point start = Clock::now();
        const pid_t server = fork();
        if (server == 0) {
            const bool ok =
                towardsDevice ? TakeChunks(pair.master, target) : ServeChunks(pair.master, source);
            _exit(ok ? 0 : 1);
        }
        const bool sent =
            towardsDevice ? SendChunks(pair.slave, source) : FetchChunks(pair.slave, target);
        int status = 0;
        waitpid(server, &status, 0);
        const Clock::duration time = Clock::now() - start;
        close(source);
        close(target);
        const bool ok =
            sent && WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::file_size(to) == m_size;
        return ok ? MegabytesPerSecond(m_size, time) : 0.0;
    }

private:
    static DWORD WordAt(const char* packet, std::size_t at) {
        DWORD word = 0;
        std::memcpy(&word, packet + at, sizeof word);
        return word;
    }
    static void PutWord(char* packet, std::size_t at, DWORD word) {
        std::memcpy(packet + at, &word, sizeof word);
    }
    std::size_t ChunkAt(std::size_t offset) const { return std::min(kChunkData, m_size - offset); }

    // Serving side of a download: each request's offset is answered with its chunk;
    // the offset at the file's end ends it.
    bool ServeChunks(int link, int source) {
        char request[kRequestSize];
        for (;;) {
            if (!ReadFull(link, request, sizeof request)) {
                return false;
            }
            const std::size_t offset = WordAt(request, 16);
            if (offset >= m_size) {
                return true;
            }
            const std::size_t count = ChunkAt(offset);
            if (pread(source, m_served.data() + kRequestSize, count, static_cast<off_t>(offset)) !=
                static_cast<ssize_t>(count)) {
                return false;
            }
            if (!WriteFull(link, m_served.data(), kRequestSize + count)) {
                return false;
            }
        }
    }

    bool FetchChunks(int link, int target) {
        char request[kRequestSize] = {};
        for (std::size_t offset = 0;; offset += kChunkData) {
            PutWord(request, 16, static_cast<DWORD>(std::min(offset, m_size)));
            if (!WriteFull(link, request, sizeof request)) {
                return false;
            }
            if (offset >= m_size) {
                return true;
            }
            const std::size_t count = ChunkAt(offset);
            if (!ReadFull(link, m_sent.data(), kRequestSize + count) ||
                pwrite(target, m_sent.data() + kRequestSize, count, static_cast<off_t>(offset)) !=
                    static_cast<ssize_t>(count)) {
                return false;
            }
        }
    }

    // Serving side of an upload: each packet is written where its header says and
    // acknowledged.
    bool TakeChunks(int link, int target) {
        char ack[kRequestSize] = {};
        for (std::size_t held = 0; held < m_size;) {
            if (!ReadFull(link, m_served.data(), kRequestSize)) {
                return false;
            }
            const std::size_t offset = WordAt(m_served.data(), 12);
            const std::size_t count = WordAt(m_served.data(), 16);
            if (count > kChunkData || !ReadFull(link, m_served.data() + kRequestSize, count) ||
                pwrite(target, m_served.data() + kRequestSize, count, static_cast<off_t>(offset)) !=
                    static_cast<ssize_t>(count)) {
                return false;
            }
            held = offset + count;
            PutWord(ack, 16, static_cast<DWORD>(held));
            if (!WriteFull(link, ack, sizeof ack)) {
                return false;
            }
        }
        return true;
    }

    bool SendChunks(int link, int source) {
        char ack[kRequestSize];
        for (std::size_t offset = 0; offset < m_size; offset += kChunkData) {
            const std::size_t count = ChunkAt(offset);
            PutWord(m_sent.data(), 12, static_cast<DWORD>(offset));
            PutWord(m_sent.data(), 16, static_cast<DWORD>(count));
            if (pread(source, m_sent.data() + kRequestSize, count, static_cast<off_t>(offset)) !=
                    static_cast<ssize_t>(count) ||
                !WriteFull(link, m_sent.data(), kRequestSize + count) ||
                !ReadFull(link, ack, sizeof ack)) {
                return false;
            }
        }
        return true;
    }

    fs::path m_file;
    fs::path m_work;
    std::size_t m_size;
    // Allocated before the serving side is forked, which then only reads and writes.
    std::vector<char> m_served;
    std::vector<char> m_sent;
};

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

// The receiver's last wait: once the sender has ended, the receiver has written and
// acknowledged the whole file; what it still waits for is the sender's closing
// word, which lrzsz sometimes misses and then waits 30 s for.
void EndReceiver(pid_t receiver) {
    for (int wait = 0; wait < 100; ++wait) {
        if (waitpid(receiver, nullptr, WNOHANG) == receiver) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(receiver, SIGTERM);
    waitpid(receiver, nullptr, 0);
}

// ZMODEM with sz sending from one end of a pair and rz receiving at the other; the
// time ends when the sender has the receiver's last acknowledgement.
double Zmodem(const fs::path& file, const fs::path& work, std::size_t size, bool towardsDevice) {
    const fs::path inbox = work / "zmodem-in";
    fs::remove_all(inbox);
    fs::create_directories(inbox);
    PtyPair pair;
    const Clock::time_point start = Clock::now();
    const pid_t receiver =
        Spawn({"rz", "-q", "-y"}, towardsDevice ? pair.master : pair.slave, inbox);
    const pid_t sender = Spawn({"sz", "-q", "-b", "-8", file.string()},
                               towardsDevice ? pair.slave : pair.master, work);
    const bool ok = Succeeded(sender);
    const Clock::duration time = Clock::now() - start;
    EndReceiver(receiver);
    const fs::path got = inbox / file.filename();
    if (!ok || !fs::exists(got) || fs::file_size(got) != size) {
        return 0;
    }
    return MegabytesPerSecond(size, time);
}

// One kivo-device serving its own folder; its pseudo-terminal's registered path.
class Device {
public:
    Device(const fs::path& folder, const std::vector<std::string>& options) {
        fs::remove_all(folder);
        fs::create_directories(folder / "My Flash Disk");
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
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
        std::string line;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        close(out[0]);
        static constexpr char kRegistered[] = "registered as ";
        const std::size_t at = line.find(kRegistered);
        if (at != std::string::npos) {
            m_path = line.substr(at + sizeof kRegistered - 1);
        }
    }
    ~Device() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const std::string& Path() const { return m_path; }

private:
    pid_t m_pid = -1;
    std::string m_path;
};

// Dtp transfers of one file through one kivo-device, the client connected to it
// anew before each so that several devices can take turns.
class DtpSession {
public:
    DtpSession(dtp::CDtpClient& client, const fs::path& work, const std::string& name,
               const std::vector<std::string>& options)
        : m_client(client), m_served(work / name), m_back(work / "back.bin"),
          m_device(m_served, options) {}

    // With `verify`, the time includes comparing a SHA-256 of both sides, as
    // kivo put --verify does.
    double Upload(const fs::path& file, std::size_t size, bool verify = false) {
        const bool ready = Connect();
        const Clock::time_point start = Clock::now();
        const bool ok = ready && m_client.Upload(file.c_str(), kRemote, dtp::TRANSMIT_REPLACE) &&
                        (!verify || SameOnBothSides(file));
        const Clock::duration time = Clock::now() - start;
        return ok && fs::file_size(m_served / "My Flash Disk" / "bench.bin") == size
                   ? MegabytesPerSecond(size, time)
                   : 0.0;
    }
    double Download(std::size_t size, bool verify = false) {
        const bool ready = Connect();
        const Clock::time_point start = Clock::now();
        const bool ok = ready &&
                        m_client.Download(kRemote, m_back.c_str(), dtp::TRANSMIT_REPLACE) &&
                        (!verify || SameOnBothSides(m_back));
        const Clock::duration time = Clock::now() - start;
        return ok && fs::file_size(m_back) == size ? MegabytesPerSecond(size, time) : 0.0;
    }
    bool Connect() {
        if (m_device.Path().empty() || !m_client.Open(m_device.Path().c_str()) ||
            !m_client.Connect()) {
            std::fprintf(stderr, "kivo-bench: no answer from kivo-device\n");
            return false;
        }
        return true;
    }
    const fs::path& Back() const { return m_back; }
    fs::path Served() const { return m_served / "My Flash Disk" / "bench.bin"; }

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
};

// Samples of one figure, one per round.
using Samples = std::vector<double>;

double Quantile(Samples samples, double q) {
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    const double at = q * static_cast<double>(samples.size() - 1);
    const auto below = static_cast<std::size_t>(at);
    const std::size_t above = std::min(below + 1, samples.size() - 1);
    return samples[below] + (samples[above] - samples[below]) * (at - static_cast<double>(below));
}

std::string Spread(const Samples& samples, const char* format) {
    char text[96];
    const std::string f = std::string(format) + " [" + format + ", " + format + "]";
    std::snprintf(text, sizeof text, f.c_str(), Quantile(samples, 0.5), Quantile(samples, 0.25),
                  Quantile(samples, 0.75));
    return text;
}

// One configuration of the rotation, measured up (PC to device) and down.
struct Configuration {
    const char* name;
    std::function<double(bool towardsDevice)> measure;
    Samples up;
    Samples down;
};

void PrintRow(const char* what, const Samples& up, const Samples& down, const char* format,
              const char* note) {
    std::printf("%-36s %-26s %-26s %s\n", what, Spread(up, format).c_str(),
                Spread(down, format).c_str(), note);
}

// The ratio of two configurations' figures within each round.
Samples PerRound(const Samples& over, const Samples& under, double scale = 1) {
    Samples ratios;
    for (std::size_t i = 0; i < over.size() && i < under.size(); ++i) {
        ratios.push_back(under[i] > 0 ? scale * over[i] / under[i] : 0);
    }
    return ratios;
}

Samples Scaled(const Samples& samples, double scale) {
    Samples scaled;
    for (double sample : samples) {
        scaled.push_back(sample * scale);
    }
    return scaled;
}

// The process's resident memory in KiB, from /proc.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

// Runs `transfer` while another thread samples the resident memory; the largest
// growth over the figure before it started, in MiB.
double GrowthWhile(const std::function<bool()>& transfer, bool& ok) {
    const long before = ResidentKiB();
    std::atomic<long> peak{before};
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak.load(), ResidentKiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    ok = transfer();
    done = true;
    sampler.join();
    peak = std::max(peak.load(), ResidentKiB());
    return static_cast<double>(peak - before) / 1024;
}

struct MemoryGrowth {
    double up = 0;
    double down = 0;
    bool upOk = false;
    bool downOk = false;
};

MemoryGrowth MeasureMemory(dtp::CDtpClient& client, const fs::path& work) {
    // A sparse file: its holes read as zeros and cost no memory of their own.
    const fs::path big = work / "big.bin";
    { std::ofstream(big, std::ios::binary).put('\0'); }
    fs::resize_file(big, kMemoryFileSize);
    DtpSession session(client, work, "device-memory", {});
    MemoryGrowth growth;
    growth.up = GrowthWhile([&] { return session.Upload(big, kMemoryFileSize) > 0; }, growth.upOk);
    growth.down = GrowthWhile([&] { return session.Download(kMemoryFileSize) > 0; }, growth.downOk);
    fs::remove(big);
    fs::remove(session.Back());
    fs::remove(session.Served());
    return growth;
}

void PrintMemory(const MemoryGrowth& growth) {
    std::printf("\nClient resident memory, growth while 1 GiB goes through kivo-device "
                "(target < %.0f MiB)\n",
                kMemoryLimitMiB);
    std::printf("%-36s %8.2f MiB%s\n", "upload", growth.up,
                growth.upOk ? "" : "  (transfer FAILED)");
    std::printf("%-36s %8.2f MiB%s\n", "download", growth.down,
                growth.downOk ? "" : "  (transfer FAILED)");
}

bool ParseArguments(int argc, char** argv, Settings& settings) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick") {
            settings.rounds = 3;
            settings.fileSize = 16u << 20;
            settings.measureMemory = false;
        } else if (arg == "--rounds" && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            settings.rounds = std::atoi(argv[++i]);
        } else if (arg == "--no-memory") {
            settings.measureMemory = false;
        } else {
            std::fprintf(stderr,
                         "Usage: kivo-bench [--quick] [--rounds N] [--no-memory]\n"
                         "  --quick      3 rounds of a 16 MiB file, no 1 GiB memory figure\n"
                         "  --rounds N   N rounds (default 10) of a 64 MiB file\n"
                         "  --no-memory  leave out the 1 GiB memory figure\n");
            return false;
        }
    }
    return true;
}

fs::path MakeWorkFolder() {
    // Files live in memory where possible, so that the disk's write-back of one
    // run's file does not slow down the next measurement.
    std::string pattern = (fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
    pattern += "/kivo-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern.c_str();
}

void WriteRandomFile(const fs::path& file, std::size_t size) {
    std::vector<char> bytes(size);
    std::mt19937 random(1);
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!ParseArguments(argc, argv, settings)) {
        return 2;
    }
    const fs::path work = MakeWorkFolder();
    if (work.empty()) {
        std::fprintf(stderr, "kivo-bench: cannot create a work folder\n");
        return 1;
    }
    fs::create_directories(work / "devices");
    setenv("KIVO_DEVICE_DIR", (work / "devices").c_str(), 1);
    const std::size_t size = settings.fileSize;
    const fs::path file = work / "bench.bin";
    WriteRandomFile(file, size);

    dtp::CDtpClient client;
    client.SetBlocking(true);
    const MemoryGrowth memory =
        settings.measureMemory ? MeasureMemory(client, work) : MemoryGrowth{};
    StopAndWait reference(file, work, size);
    DtpSession plain(client, work, "device-plain", {});
    DtpSession usb2(client, work, "device-usb2", {"--usb2"});
    enum { kRaw, kReference, kZmodem, kDtp, kVerified, kUsb2 };
    std::array<Configuration, 6> configurations = {{
        {"raw pseudo-terminal", [&](bool up) { return RawPty(size, up); }, {}, {}},
        {"stop-and-wait reference", [&](bool up) { return reference.Run(up); }, {}, {}},
        {"ZMODEM (sz -q -b -8 / rz)",
         [&](bool up) { return Zmodem(file, work, size, up); },
         {},
         {}},
        {"Dtp through kivo-device",
         [&](bool up) { return up ? plain.Upload(file, size) : plain.Download(size); },
         {},
         {}},
        {"Dtp with --verify (SHA-256)",
         [&](bool up) { return up ? plain.Upload(file, size, true) : plain.Download(size, true); },
         {},
         {}},
        {"Dtp, USB 2.0 emulation (35 MB/s)",
         [&](bool up) { return up ? usb2.Upload(file, size) : usb2.Download(size); },
         {},
         {}},
    }};
    // Each round runs every configuration once, starting one further along each
    // time, so that none always follows the same neighbour or meets the same
    // moment of the machine's load.
    for (int round = 0; round < settings.rounds; ++round) {
        for (std::size_t i = 0; i < configurations.size(); ++i) {
            Configuration& c =
                configurations[(static_cast<std::size_t>(round) + i) % configurations.size()];
            c.up.push_back(c.measure(true));
            c.down.push_back(c.measure(false));
        }
    }
    fs::remove_all(work);

    std::printf("\nFile: %zu bytes (%zu MiB); %d rounds in a rotating order; MB = 10^6 bytes\n",
                size, size >> 20, settings.rounds);
    std::printf("Figures: median [first quartile, third quartile] over the rounds\n");
    std::printf("%-36s %-26s %-26s\n", "", "up", "down");
    for (const Configuration& c : configurations) {
        PrintRow(c.name, c.up, c.down, "%.1f", "MB/s");
    }
    std::printf("\nRatios computed within each round: median [quartiles]\n");
    const Configuration& dtp = configurations[kDtp];
    PrintRow("Dtp / stop-and-wait reference", PerRound(dtp.up, configurations[kReference].up, 100),
             PerRound(dtp.down, configurations[kReference].down, 100), "%.0f%%", "(target >= 90%)");
    PrintRow("Dtp / raw pseudo-terminal", PerRound(dtp.up, configurations[kRaw].up, 100),
             PerRound(dtp.down, configurations[kRaw].down, 100), "%.0f%%", "");
    PrintRow("Dtp / ZMODEM", PerRound(dtp.up, configurations[kZmodem].up),
             PerRound(dtp.down, configurations[kZmodem].down), "%.2fx", "(target >= 1.5x)");
    PrintRow("Dtp --verify / Dtp", PerRound(configurations[kVerified].up, dtp.up, 100),
             PerRound(configurations[kVerified].down, dtp.down, 100), "%.0f%%", "");
    const double toPercentOfUsb2 = 100 / (kUsb2BytesPerSecond / 1e6);
    PrintRow("USB 2.0 efficiency", Scaled(configurations[kUsb2].up, toPercentOfUsb2),
             Scaled(configurations[kUsb2].down, toPercentOfUsb2), "%.1f%%", "(target >= 90%)");
    if (settings.measureMemory) {
        PrintMemory(memory);
    }
    return 0;
}

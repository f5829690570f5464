// upload_resume_bench: what an upload of 64 MiB cut off by an unplug costs to
// finish, started over or resumed. The device is unplugged after a number of
// bytes while the file goes to a temporary name, plugged in again, and then:
//  - restart: the whole file is uploaded again;
//  - resume: the device file is opened, its pointer set to its last whole chunk
//    and the rest written with the remote file requests; then, as for every
//    transfer that was cut off, the whole device file is read back and compared
//    (the bytes written before the cut were never acknowledged to this run).
// Usage: upload_resume_bench [--usb2]
#include "BenchDevice.h"
#include "copy/Copy.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kSize = 64u << 20;
constexpr DWORD kGenericWrite = 0x40000000;
constexpr DWORD kOpenExisting = 3;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void StopDevice(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// Writes the rest of `local` from `at` on into the device file `remote`.
bool WriteRest(copy::CopyClient& client, const fs::path& local, const std::string& remote,
               std::size_t at) {
    void* handle = client.RemoteCreateFile(remote.c_str(), kGenericWrite, 0, kOpenExisting, 0);
    if (handle == dtp::INVALID_HANDLE_VALUE) {
        return false;
    }
    const int fd = open(local.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> piece(dtp::DTP_CHUNK_SIZE);
    bool ok = fd >= 0 && client.RemoteSetFilePointer(handle, static_cast<long>(at), 0) == at;
    while (ok && at < kSize) {
        const auto count = static_cast<DWORD>(std::min(piece.size(), kSize - at));
        ok = pread(fd, piece.data(), count, static_cast<off_t>(at)) == count &&
             client.RemoteWriteFile(handle, piece.data(), count) == count;
        at += count;
    }
    if (fd >= 0) {
        close(fd);
    }
    return client.RemoteCloseHandle(handle) && ok;
}

} // namespace

int main(int argc, char** argv) {
    const bool usb2 = argc > 1 && std::string(argv[1]) == "--usb2";
    char pattern[] = "/tmp/upload_resume_bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const fs::path work = pattern;
    const fs::path local = work / "big.bin";
    {
        std::string bytes(kSize, '\0');
        for (std::size_t i = 0; i < kSize; ++i) {
            bytes[i] = static_cast<char>(i * 131 + i / 7000);
        }
        std::ofstream(local, std::ios::binary) << bytes;
    }
    dtp::CSha256::Digest expected{};
    dtp::CSha256::OfFile(local.c_str(), expected);
    const std::vector<std::string> link =
        usb2 ? std::vector<std::string>{"--usb2"} : std::vector<std::string>{};
    std::printf("upload_resume_bench%s: 64 MiB cut off after N MiB, then finished\n",
                usb2 ? " --usb2" : "");
    std::printf("%8s %10s %10s %12s %14s\n", "cut at", "held", "restart", "resume rest",
                "resume+verify");
    int round = 0;
    for (const std::size_t cutMib : {4, 16, 32, 48, 60}) {
        const std::string temporary =
            "\\My Flash Disk\\~kivo-0000000" + std::to_string(round++) + ".tmp";
        std::vector<std::string> cut = link;
        cut.insert(cut.end(), {"--unplug-after", std::to_string(cutMib << 20)});
        pid_t device = StartBenchDevice(work / "device", work / "devices", cut);
        {
            copy::CopyClient client;
            client.SetBlocking(true);
            if (device < 0 || !client.Connect()) {
                std::fprintf(stderr, "upload_resume_bench: no answer from kivo-device\n");
                return 1;
            }
            client.Upload(local.c_str(), temporary.c_str(), dtp::TRANSMIT_REPLACE);
        }
        waitpid(device, nullptr, 0);
        device = StartBenchDevice(work / "device", work / "devices", link);
        copy::CopyClient client;
        client.SetBlocking(true);
        if (device < 0 || !client.Connect()) {
            std::fprintf(stderr, "upload_resume_bench: no answer after the replug\n");
            return 1;
        }
        WIN32_FILE_ATTRIBUTE_DATA data{};
        client.RemoteGetFileAttributesEx(temporary.c_str(), data);
        const std::size_t held = data.nFileSizeLow / dtp::DTP_CHUNK_SIZE * dtp::DTP_CHUNK_SIZE;
        auto start = Clock::now();
        const bool restarted =
            client.Upload(local.c_str(), "\\My Flash Disk\\again.bin", dtp::TRANSMIT_REPLACE);
        const double restart = Seconds(start);
        start = Clock::now();
        const bool resumed = WriteRest(client, local, temporary, held);
        const double rest = Seconds(start);
        dtp::CSha256::Digest there{};
        const bool verified =
            client.RemoteFileDigest(temporary.c_str(), there, kSize) && there == expected;
        const double whole = Seconds(start);
        client.RemoteDeleteFile(temporary.c_str());
        std::printf("%5zu MiB %6.1f MiB %9.2fs%s %11.2fs%s %13.2fs%s\n", cutMib,
                    static_cast<double>(held) / (1 << 20), restart, restarted ? "" : "!", rest,
                    resumed ? "" : "!", whole, verified ? "" : "!");
        client.Close();
        StopDevice(device);
    }
    fs::remove_all(work);
    return 0;
}

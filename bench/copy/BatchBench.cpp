// batch_bench: files per second of batch copies through the copy engine and
// kivo-device (1,000 files of 4 KiB and 100 of 1 MiB, each way), beside the bound
// the protocol itself sets: the round trips one file needs (its request, then one
// per chunk) times the measured round-trip time, plus its bytes at the link's
// measured rate for a single large file. Usage: batch_bench [--usb2]
#include "copy/Copy.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class NullObserver : public copy::CopyObserver {};

// kivo-device serving `folder`, registered in a private device directory.
pid_t StartDevice(const fs::path& folder, const fs::path& deviceDir, bool usb2) {
    fs::create_directories(folder / "My Flash Disk");
    fs::create_directories(deviceDir);
    setenv("KIVO_DEVICE_DIR", deviceDir.c_str(), 1);
    int out[2];
    if (pipe(out) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        if (usb2) {
            execl(KIVO_DEVICE_BINARY, KIVO_DEVICE_BINARY, "--usb2", folder.c_str(), nullptr);
        } else {
            execl(KIVO_DEVICE_BINARY, KIVO_DEVICE_BINARY, folder.c_str(), nullptr);
        }
        _exit(127);
    }
    close(out[1]);
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') {
    }
    close(out[0]);
    return pid;
}

void MakeFiles(const fs::path& folder, int count, std::size_t size) {
    fs::create_directories(folder);
    const std::string bytes(size, 'x');
    for (int i = 0; i < count; ++i) {
        std::ofstream(folder / ("f" + std::to_string(i) + ".bin"), std::ios::binary) << bytes;
    }
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double RoundTripSeconds(copy::CopyClient& client) {
    constexpr int kPings = 300;
    const auto start = Clock::now();
    for (int i = 0; i < kPings; ++i) {
        client.Connect();
    }
    return Seconds(start) / kPings;
}

// Seconds a batch took, or a negative value when a file failed.
double RunBatch(copy::CopyEngine& engine, bool upload, const std::string& source,
                const std::string& target) {
    copy::CopyOptions options;
    options.recursive = true;
    copy::CopyPlan plan;
    std::string problem;
    const auto start = Clock::now();
    const bool planned = upload ? engine.PlanUpload({source}, target, options, plan, problem)
                                : engine.PlanDownload({source}, target, options, plan, problem);
    NullObserver observer;
    if (!planned) {
        return -1;
    }
    for (const copy::FileOutcome& outcome : engine.Run(plan, observer)) {
        if (outcome.kind != copy::OutcomeKind::Copied) {
            std::fprintf(stderr, "batch_bench: %s: %s\n", outcome.source.c_str(),
                         outcome.reason.c_str());
            return -1;
        }
    }
    return Seconds(start);
}

// Files per second of the device client alone, without the engine: each file of
// `folder` uploaded to its own name, then downloaded back.
std::pair<double, double> BareClient(copy::CopyClient& client, const fs::path& folder, int files,
                                     const fs::path& back) {
    client.SetBlocking(true);
    auto start = Clock::now();
    for (int i = 0; i < files; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        client.Upload((folder / name).c_str(), ("\\My Flash Disk\\bare" + name).c_str(),
                      dtp::TRANSMIT_REPLACE);
    }
    const double up = files / Seconds(start);
    start = Clock::now();
    for (int i = 0; i < files; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        client.Download(("\\My Flash Disk\\bare" + name).c_str(), (back / name).c_str(),
                        dtp::TRANSMIT_REPLACE);
    }
    return {up, files / Seconds(start)};
}

struct Row {
    const char* name;
    int files;
    std::size_t size;
};

} // namespace

int main(int argc, char** argv) {
    const bool usb2 = argc > 1 && std::string(argv[1]) == "--usb2";
    char pattern[] = "/tmp/batch_bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const fs::path work = pattern;
    const pid_t device = StartDevice(work / "device", work / "devices", usb2);
    copy::CopyClient client;
    if (device < 0 || !client.Connect()) {
        std::fprintf(stderr, "batch_bench: no answer from kivo-device\n");
        return 1;
    }
    copy::CopyEngine engine(client, copy::UploadJournal((work / "journal").string()));
    const double rtt = RoundTripSeconds(client);
    // The link's rate for file data, from one large file.
    MakeFiles(work / "large", 1, 16 * 1024 * 1024);
    const double largeTime = RunBatch(engine, true, (work / "large").string(), "\\My Flash Disk\\");
    const double rate = 16.0 * 1024 * 1024 / largeTime;
    std::printf("batch_bench%s: round trip %.3f ms, file data %.1f MB/s\n", usb2 ? " --usb2" : "",
                rtt * 1000, rate / 1e6);
    std::printf("%-22s %-9s %10s %10s %8s\n", "batch", "direction", "files/s", "bound", "ratio");
    const Row rows[] = {{"1000 files of 4 KiB", 1000, 4096}, {"100 files of 1 MiB", 100, 1 << 20}};
    for (const Row& row : rows) {
        const std::string name = "set" + std::to_string(row.size);
        MakeFiles(work / name, row.files, row.size);
        const std::size_t chunks = (row.size + dtp::DTP_CHUNK_SIZE - 1) / dtp::DTP_CHUNK_SIZE;
        const double perFile =
            static_cast<double>(1 + chunks) * rtt + static_cast<double>(row.size) / rate;
        const double bound = 1.0 / perFile;
        const double up = RunBatch(engine, true, (work / name).string(), "\\My Flash Disk\\");
        const fs::path back = work / "back";
        fs::remove_all(back);
        fs::create_directories(back);
        const double down = RunBatch(engine, false, "\\My Flash Disk\\" + name, back.string());
        for (const auto& [direction, seconds] : {std::pair{"to device", up}, {"to PC", down}}) {
            const double rateFiles = seconds > 0 ? row.files / seconds : 0;
            std::printf("%-22s %-9s %10.1f %10.1f %7.0f%%\n", row.name, direction, rateFiles, bound,
                        100 * rateFiles / bound);
        }
        const auto [bareUp, bareDown] = BareClient(client, work / name, row.files, back);
        std::printf("%-22s %-9s %10.1f %10.1f %7.0f%%   (client alone)\n", row.name, "to device",
                    bareUp, bound, 100 * bareUp / bound);
        std::printf("%-22s %-9s %10.1f %10.1f %7.0f%%   (client alone)\n", row.name, "to PC",
                    bareDown, bound, 100 * bareDown / bound);
    }
    client.Close();
    kill(device, SIGTERM);
    waitpid(device, nullptr, 0);
    fs::remove_all(work);
    return 0;
}

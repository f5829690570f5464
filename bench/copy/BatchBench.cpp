// batch_bench: files per second of batch copies through the copy engine and
// kivo-device (1,000 files of 4 KiB and 100 of 1 MiB, each way), beside the bound
// the protocol itself sets: the round trips one file needs (its request, then one
// per chunk) times the measured round-trip time, plus its bytes at the link's
// measured rate for a single large file. Then the cost of verification: 100 files
// of 1 MiB each way with and without it.
//
// The machine may be shared: every figure is taken in several rounds, each with
// its own round-trip time and link rate measured right before and after it, and
// the round with the median ratio is shown.
// Usage: batch_bench [--usb2] [--rounds N]
#include "BenchDevice.h"
#include "copy/Copy.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class NullObserver : public copy::CopyObserver {};

void MakeFiles(const fs::path& folder, int count, std::size_t size) {
    fs::create_directories(folder);
    std::string bytes(size, 'x');
    for (int i = 0; i < count; ++i) {
        // Files that differ, so that a copy of the wrong one would show.
        bytes[0] = static_cast<char>('a' + i % 26);
        std::ofstream(folder / ("f" + std::to_string(i) + ".bin"), std::ios::binary) << bytes;
    }
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double RoundTripSeconds(copy::CopyClient& client) {
    constexpr int kPings = 100;
    const auto start = Clock::now();
    for (int i = 0; i < kPings; ++i) {
        client.Connect();
    }
    return Seconds(start) / kPings;
}

// Bytes per second of file data, from one large file sent by the client alone.
double LinkRate(copy::CopyClient& client, const fs::path& large) {
    client.SetBlocking(true);
    const auto start = Clock::now();
    if (!client.Upload(large.c_str(), "\\My Flash Disk\\large.bin", dtp::TRANSMIT_REPLACE)) {
        return -1;
    }
    return static_cast<double>(fs::file_size(large)) / Seconds(start);
}

// Seconds a batch took, or a negative value when a file failed.
double RunBatch(copy::CopyEngine& engine, bool upload, const std::string& source,
                const std::string& target, bool verify) {
    copy::CopyOptions options;
    options.recursive = true;
    options.verify = verify;
    copy::CopyPlan plan;
    std::string problem;
    const auto start = Clock::now();
    const bool planned = upload ? engine.PlanUpload({source}, target, options, plan, problem)
                                : engine.PlanDownload({source}, target, options, plan, problem);
    NullObserver observer;
    if (!planned) {
        std::fprintf(stderr, "batch_bench: %s\n", problem.c_str());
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

// Seconds the device client alone takes for the same files: each uploaded to its
// own name in a new device folder, or downloaded into a new local folder.
double BareBatch(copy::CopyClient& client, bool upload, const fs::path& local,
                 const std::string& device, int files) {
    client.SetBlocking(true);
    if (upload) {
        client.RemoteCreateDirectory(device.c_str());
    } else {
        fs::create_directories(local);
    }
    const auto start = Clock::now();
    for (int i = 0; i < files; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        const std::string remote = device + "\\" + name;
        const fs::path file = local / name;
        const bool done =
            upload ? client.Upload(file.c_str(), remote.c_str(), dtp::TRANSMIT_REPLACE)
                   : client.Download(remote.c_str(), file.c_str(), dtp::TRANSMIT_REPLACE);
        if (!done) {
            std::fprintf(stderr, "batch_bench: %s: %s\n", name.c_str(), client.GetStringResult());
            return -1;
        }
    }
    return Seconds(start);
}

struct Bench {
    copy::CopyClient& client;
    copy::CopyEngine& engine;
    fs::path work;
    fs::path large;
    int rounds = 3;
};

// One round's figure and what it is measured against.
struct Round {
    double perSecond = 0;
    double bound = 0;
    double ratio() const { return bound > 0 ? perSecond / bound : 0; }
};

Round MedianRound(std::vector<Round> rounds) {
    std::sort(rounds.begin(), rounds.end(),
              [](const Round& a, const Round& b) { return a.ratio() < b.ratio(); });
    return rounds[rounds.size() / 2];
}

struct Row {
    const char* name;
    int files;
    std::size_t size;
};

// Files per second of one way of copying a row, against the protocol's bound.
// `run` copies round `round`'s batch and returns its seconds.
Round MeasureAgainstBound(Bench& bench, const Row& row, const std::function<double(int)>& run) {
    std::vector<Round> rounds;
    const std::size_t chunks = (row.size + dtp::DTP_CHUNK_SIZE - 1) / dtp::DTP_CHUNK_SIZE;
    for (int round = 0; round < bench.rounds; ++round) {
        const double rttBefore = RoundTripSeconds(bench.client);
        const double rateBefore = LinkRate(bench.client, bench.large);
        const double seconds = run(round);
        const double rtt = (rttBefore + RoundTripSeconds(bench.client)) / 2;
        const double rate = (rateBefore + LinkRate(bench.client, bench.large)) / 2;
        const double perFile =
            static_cast<double>(1 + chunks) * rtt + static_cast<double>(row.size) / rate;
        rounds.push_back({seconds > 0 ? row.files / seconds : 0, 1.0 / perFile});
    }
    return MedianRound(rounds);
}

void PrintRow(const Row& row, const char* direction, const Round& round, const char* note) {
    std::printf("%-22s %-9s %10.1f %10.1f %7.0f%%%s\n", row.name, direction, round.perSecond,
                round.bound, 100 * round.ratio(), note);
}

std::string RoundName(const char* what, const Row& row, int round) {
    return std::string(what) + "-" + std::to_string(row.size) + "-" + std::to_string(round);
}

void MeasureRow(Bench& bench, const Row& row) {
    const fs::path source = bench.work / ("set" + std::to_string(row.size));
    MakeFiles(source, row.files, row.size);
    const std::string flash = "\\My Flash Disk\\";
    const Round up = MeasureAgainstBound(bench, row, [&](int round) {
        return RunBatch(bench.engine, true, source.string(),
                        flash + RoundName("engine", row, round), false);
    });
    const Round down = MeasureAgainstBound(bench, row, [&](int round) {
        return RunBatch(bench.engine, false, flash + RoundName("engine", row, round),
                        (bench.work / RoundName("back", row, round)).string(), false);
    });
    const Round bareUp = MeasureAgainstBound(bench, row, [&](int round) {
        return BareBatch(bench.client, true, source, flash + RoundName("bare", row, round),
                         row.files);
    });
    const Round bareDown = MeasureAgainstBound(bench, row, [&](int round) {
        return BareBatch(bench.client, false, bench.work / RoundName("bare-back", row, round),
                         flash + RoundName("bare", row, round), row.files);
    });
    PrintRow(row, "to device", up, "");
    PrintRow(row, "to PC", down, "");
    PrintRow(row, "to device", bareUp, "   (client alone)");
    PrintRow(row, "to PC", bareDown, "   (client alone)");
}

// Verification's cost: files per second with it against those without it, in
// rounds that alternate the two.
void MeasureVerification(Bench& bench, const Row& row) {
    const fs::path source = bench.work / ("set" + std::to_string(row.size));
    MakeFiles(source, row.files, row.size);
    const std::string flash = "\\My Flash Disk\\";
    for (const bool upload : {true, false}) {
        std::vector<Round> rounds;
        for (int round = 0; round < bench.rounds; ++round) {
            double seconds[2] = {0, 0};
            for (const bool verify : {false, true}) {
                const std::string name = RoundName(verify ? "verify" : "plain", row, round);
                seconds[verify] =
                    upload ? RunBatch(bench.engine, true, source.string(), flash + name, verify)
                           : RunBatch(bench.engine, false, flash + name,
                                      (bench.work / ("back-" + name)).string(), verify);
            }
            rounds.push_back({seconds[1] > 0 ? row.files / seconds[1] : 0,
                              seconds[0] > 0 ? row.files / seconds[0] : 0});
        }
        const Round median = MedianRound(rounds);
        std::printf("%-22s %-9s %10.1f %10.1f %7.0f%%   (verified / plain)\n", row.name,
                    upload ? "to device" : "to PC", median.perSecond, median.bound,
                    100 * median.ratio());
    }
}

} // namespace

int main(int argc, char** argv) {
    bool usb2 = false;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--usb2") {
            usb2 = true;
        } else if (arg == "--rounds" && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            rounds = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "Usage: batch_bench [--usb2] [--rounds N]\n");
            return 2;
        }
    }
    char pattern[] = "/tmp/batch_bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const fs::path work = pattern;
    const pid_t device =
        StartBenchDevice(work / "device", work / "devices",
                         usb2 ? std::vector<std::string>{"--usb2"} : std::vector<std::string>{});
    copy::CopyClient client;
    if (device < 0 || !client.Connect()) {
        std::fprintf(stderr, "batch_bench: no answer from kivo-device\n");
        return 1;
    }
    copy::CopyEngine engine(client, copy::UploadJournal((work / "journal").string()));
    MakeFiles(work / "large", 1, 16 * 1024 * 1024);
    Bench bench{client, engine, work, work / "large" / "f0.bin", rounds};
    std::printf("batch_bench%s: round trip %.3f ms, file data %.1f MB/s (median of %d rounds)\n",
                usb2 ? " --usb2" : "", RoundTripSeconds(client) * 1000,
                LinkRate(client, bench.large) / 1e6, rounds);
    std::printf("%-22s %-9s %10s %10s %8s\n", "batch", "direction", "files/s", "bound", "ratio");
    MeasureRow(bench, {"1000 files of 4 KiB", 1000, 4096});
    MeasureRow(bench, {"100 files of 1 MiB", 100, 1 << 20});
    MeasureVerification(bench, {"100 files of 1 MiB", 100, 1 << 20});
    client.Close();
    kill(device, SIGTERM);
    waitpid(device, nullptr, 0);
    fs::remove_all(work);
    return 0;
}

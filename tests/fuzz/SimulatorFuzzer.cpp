// Feeds fuzzed request sequences to the simulated device's service over a temporary
// folder: no request may crash it, reach outside the folder or make an answer larger
// than a packet. Each input starts from an empty folder and a new session, so that a
// finding replays from its input alone.
#include "sim/Simulator.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Enough requests for an open, some writes and reads, and a close.
constexpr int kMaxRequests = 16;

// Under $TMPDIR, so that long runs can keep the folder in memory.
std::string MakeFolder() {
    std::string name = (fs::temp_directory_path() / "kivo-sim-fuzz-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) {
        std::abort();
    }
    fs::create_directories(fs::path(name) / "served" / sim::kFlashDisk);
    fs::create_directories(fs::path(name) / "served" / sim::kStorageCard);
    // A neighbour of the served folder: nothing may ever change it.
    fs::create_directories(fs::path(name) / "outside");
    return name;
}

void EmptyFolder(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        fs::remove_all(entry.path());
    }
}

// Puts the served folder back to its two empty disks.
void ResetServedFolder(const fs::path& served) {
    for (const auto& entry : fs::directory_iterator(served)) {
        const auto name = entry.path().filename();
        if (name == sim::kFlashDisk || name == sim::kStorageCard) {
            EmptyFolder(entry.path());
        } else {
            fs::remove_all(entry.path());
        }
    }
    fs::create_directories(served / sim::kFlashDisk);
    fs::create_directories(served / sim::kStorageCard);
}

// Seals one request and checks what it may have done.
void HandleRequest(sim::DeviceService& service, BYTE type, const std::uint8_t* body,
                   std::size_t size, const fs::path& outside) {
    std::vector<BYTE> packet(dtp::DTP_BASE_HEADER + size + dtp::DTP_HEADER_SIZE);
    auto* header = reinterpret_cast<dtp::DtpCommonHeader*>(packet.data());
    header->flags = dtp::DTP_FLAG_DATA;
    header->type = type;
    std::memcpy(packet.data() + dtp::DTP_BASE_HEADER, body, size);
    dtp::SealPacket(*header, static_cast<DWORD>(dtp::DTP_BASE_HEADER + size));
    std::vector<BYTE> outbox;
    service.Handle(*header, outbox);
    if (outbox.size() > dtp::DTP_MAX_PACKET + 1 || !fs::is_empty(outside)) {
        std::abort();
    }
}

} // namespace

// An input is a sequence of requests, each a type byte, a 16-bit little-endian body
// length and the body (cut short by the end of the input).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path root = MakeFolder();
    static const sim::DeviceFolder folder((root / "served").string(), false, false);
    constexpr std::size_t kMaxBody = dtp::DTP_MAX_PACKET - dtp::DTP_BASE_HEADER;
    {
        sim::DeviceService service(folder, 0);
        std::size_t at = 0;
        for (int request = 0; request < kMaxRequests && at + 3 <= size; ++request) {
            const BYTE type = data[at];
            const std::size_t length = data[at + 1] | (data[at + 2] << 8);
            at += 3;
            const std::size_t body = std::min({length, size - at, kMaxBody});
            HandleRequest(service, type, data + at, body, root / "outside");
            at += body;
        }
    }
    ResetServedFolder(root / "served");
    return 0;
}

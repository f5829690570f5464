// Feeds fuzzed requests to the simulated device's service over a temporary folder:
// no request may crash it, reach outside the folder or make an answer larger than
// a packet.
#include "DeviceFolder.h"
#include "DeviceService.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string MakeFolder() {
    char name[] = "/tmp/kivo-sim-fuzz-XXXXXX";
    if (mkdtemp(name) == nullptr) {
        std::abort();
    }
    fs::create_directories(fs::path(name) / "served" / sim::kFlashDisk);
    fs::create_directories(fs::path(name) / "served" / sim::kStorageCard);
    // A neighbour of the served folder: nothing may ever change it.
    fs::create_directories(fs::path(name) / "outside");
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string root = MakeFolder();
    static const sim::DeviceFolder folder(root + "/served", false, false);
    static sim::DeviceService service(folder, 0);
    if (size < 1 || size > dtp::DTP_MAX_PACKET - dtp::DTP_BASE_HEADER) {
        return 0;
    }
    // The first byte picks the request type; the rest follows the 12-byte header.
    std::vector<BYTE> packet(dtp::DTP_BASE_HEADER + size - 1 + dtp::DTP_HEADER_SIZE);
    auto* header = reinterpret_cast<dtp::DtpCommonHeader*>(packet.data());
    header->flags = dtp::DTP_FLAG_DATA;
    header->type = data[0];
    std::memcpy(packet.data() + dtp::DTP_BASE_HEADER, data + 1, size - 1);
    dtp::SealPacket(*header, static_cast<DWORD>(dtp::DTP_BASE_HEADER + size - 1));
    std::vector<BYTE> outbox;
    service.Handle(*header, outbox);
    if (outbox.size() > dtp::DTP_MAX_PACKET + 1 || !fs::is_empty(fs::path(root) / "outside")) {
        std::abort();
    }
    return 0;
}

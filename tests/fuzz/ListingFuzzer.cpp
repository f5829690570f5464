// Feeds enumeration packets with fuzzed counts and entries to the client as the
// dispatcher would: every entry handed on has its index in order and a terminated
// name inside its field. (The find listing is read by the same entry reader.)
#include "client/DtpClient.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class CheckingClient : public dtp::CDtpClient {
public:
    ~CheckingClient() override { Shutdown(); }

    int lastIndex = -1;
    int done = -1;

private:
    void OnRemoteEnumFile(int index, WIN32_FIND_DATAA& entry) override {
        if (index <= lastIndex || done >= 0 ||
            std::memchr(entry.cFileName, 0, sizeof(entry.cFileName)) == nullptr) {
            std::abort();
        }
        lastIndex = index;
    }
    void OnRemoteEnumDone(int entries) override {
        if (entries <= lastIndex) {
            std::abort();
        }
        done = entries;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool codePageSet = [] {
        dtp::SetWireCodePage(platform::CodePage("CP1252"));
        return true;
    }();
    (void)codePageSet;
    if (size < 1 || size > dtp::DTP_MAX_PACKET - dtp::DTP_BASE_HEADER) {
        return 0;
    }
    std::vector<BYTE> packet(dtp::DTP_BASE_HEADER + size - 1 + dtp::DTP_HEADER_SIZE);
    auto* header = reinterpret_cast<dtp::DtpCommonHeader*>(packet.data());
    header->flags = dtp::DTP_FLAG_TO_CLIENT | dtp::DTP_FLAG_DATA;
    header->type = (data[0] & 1) != 0 ? dtp::DTP_EnumAllFiles : dtp::DTP_EnumFiles;
    std::memcpy(packet.data() + dtp::DTP_BASE_HEADER, data + 1, size - 1);
    dtp::SealPacket(*header, static_cast<DWORD>(dtp::DTP_BASE_HEADER + size - 1));
    static CheckingClient client;
    client.lastIndex = -1;
    client.done = -1;
    static_cast<dtp::CDtpObject&>(client).DoControl(header);
    return 0;
}

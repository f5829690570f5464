// Reads enumeration packets with fuzzed counts and entries as the client does:
// every entry handed on has its index in order, a terminated name inside its
// field, and its whole name beside it. The same packet fed to the client as the
// dispatcher would, with no request waiting, delivers nothing. (The find listing
// is read by the same entry reader.)
#include "client/DtpClient.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class UnaskedClient : public dtp::CDtpClient {
public:
    ~UnaskedClient() override { Shutdown(); }

private:
    void OnRemoteEnumEntry(int, WIN32_FIND_DATAA&, const std::string&) override { std::abort(); }
    void OnRemoteEnumDone(int) override { std::abort(); }
};

void CheckEntry(int index, int lastIndex, const WIN32_FIND_DATAA& entry, const std::string& name) {
    const bool terminated = std::memchr(entry.cFileName, 0, sizeof(entry.cFileName)) != nullptr;
    const bool nameInRecord = name.size() < sizeof(entry.cFileName)
                                  ? terminated && name == entry.cFileName
                                  : entry.cFileName[0] == '\0';
    if (index <= lastIndex || !terminated || !nameInRecord) {
        std::abort();
    }
}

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
    int lastIndex = -1;
    const int held = dtp::CDtpClient::ReadListing(
        header, [&lastIndex](int index, WIN32_FIND_DATAA& entry, const std::string& name) {
            CheckEntry(index, lastIndex, entry, name);
            lastIndex = index;
        });
    if (held <= lastIndex) {
        std::abort();
    }
    static UnaskedClient client;
    static_cast<dtp::CDtpObject&>(client).DoControl(header);
    return 0;
}

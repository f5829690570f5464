// Feeds byte streams, cut into reads of fuzzed sizes with idle polls and passing
// time in between, to the dispatcher's packet reassembly. Raw streams must never
// hand on an invalid packet; streams of sealed packets must hand on each exactly once.
#include "link/DtpCore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

class CheckingSink : public dtp::CDtpReassembler::Sink {
public:
    void OnPacket(const dtp::DtpCommonHeader* packet) override {
        if (dtp::CheckPacket(packet, packet->length) != dtp::PacketCheck::Valid) {
            std::abort();
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(packet);
        packets.emplace_back(bytes, bytes + packet->length);
    }
    void OnReset(const char*) override {}
    std::vector<Bytes> packets;
};

// Sealed packets from the device whose bytes after the sync word hold no 0x5E: bytes
// that look like the start of another packet are data the dispatcher cannot always
// tell apart from one while the packet is incomplete.
std::vector<Bytes> MakePackets(FuzzedDataProvider& input) {
    std::vector<Bytes> packets;
    const int count = input.ConsumeIntegralInRange(1, 6);
    for (int i = 0; i < count; ++i) {
        Bytes payload = input.ConsumeBytes<unsigned char>(input.ConsumeIntegralInRange(0, 3000));
        for (unsigned char& byte : payload) {
            byte = byte == 0x5E ? 0x5F : byte;
        }
        Bytes packet(dtp::DTP_BASE_HEADER + payload.size() + 1, 0);
        std::copy(payload.begin(), payload.end(), packet.begin() + dtp::DTP_BASE_HEADER);
        auto* header = reinterpret_cast<dtp::DtpCommonHeader*>(packet.data());
        header->flags = dtp::DTP_FLAG_TO_CLIENT | input.ConsumeIntegral<unsigned char>();
        header->type = input.ConsumeIntegral<unsigned char>();
        packet.resize(dtp::SealPacket(*header, static_cast<DWORD>(packet.size() - 1)));
        if (std::find(packet.begin() + 1, packet.end(), 0x5E) != packet.end()) {
            continue;
        }
        packets.push_back(std::move(packet));
    }
    return packets;
}

// Answers the tick of the last read.
DWORD FeedInCuts(FuzzedDataProvider& input, dtp::CDtpReassembler& reassembler, const Bytes& stream,
                 bool withIdleResets) {
    DWORD now = 0;
    std::size_t at = 0;
    while (at < stream.size()) {
        const std::size_t size = input.ConsumeIntegralInRange<std::size_t>(1, stream.size() - at);
        Bytes read(stream.begin() + static_cast<long>(at),
                   stream.begin() + static_cast<long>(at + size));
        reassembler.Feed(reinterpret_cast<const char*>(read.data()), static_cast<DWORD>(size), now);
        at += size;
        if (withIdleResets && input.ConsumeBool()) {
            now += input.ConsumeIntegralInRange<DWORD>(0, 1500);
            reassembler.CheckStale(now);
        }
    }
    return now;
}

} // namespace

// One reassembler serves every input: its quarter-megabyte buffer, made anew per
// input, cost most of the run time. Each input ends with a stale reset, so the next
// one starts with nothing pending, as on a fresh reassembler.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CheckingSink client;
    static dtp::CDtpReassembler reassembler(client);
    client.packets.clear();
    FuzzedDataProvider input(data, size);
    DWORD now = 0;

    if (input.ConsumeBool()) {
        const Bytes stream =
            input.ConsumeBytes<unsigned char>(input.ConsumeIntegralInRange(0, 8192));
        now = FeedInCuts(input, reassembler, stream, true);
    } else {
        const std::vector<Bytes> packets = MakePackets(input);
        Bytes stream;
        for (const Bytes& packet : packets) {
            stream.insert(stream.end(), packet.begin(), packet.end());
        }
        now = FeedInCuts(input, reassembler, stream, false);
        if (client.packets != packets) {
            std::abort();
        }
    }
    reassembler.CheckStale(now + dtp::CDtpReassembler::kStaleMs + 1);
    if (reassembler.Pending() != 0) {
        std::abort();
    }
    return 0;
}

// Sealing and validating Dtp packets.
#include "link/DtpPacket.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace dtp {
namespace {

WORD ReadWord(const BYTE* bytes) {
    return static_cast<WORD>(bytes[0] | (bytes[1] << 8));
}

DWORD ReadDword(const BYTE* bytes) {
    return DWORD{bytes[0]} | (DWORD{bytes[1]} << 8) | (DWORD{bytes[2]} << 16) |
           (DWORD{bytes[3]} << 24);
}

} // namespace

WORD WordSum(const void* data, DWORD words) {
    // Thirty-two words at a time in wrapping 16-bit lanes: a sum modulo 2^16 does not
    // care in which lane a word was added. Four registers of eight lanes each keep
    // the additions independent of one another. The words are little-endian, as
    // this host is.
    static_assert(std::endian::native == std::endian::little);
    using Lanes = WORD __attribute__((vector_size(16)));
    constexpr std::size_t kLaneWords = sizeof(Lanes) / sizeof(WORD);
    constexpr std::size_t kBlockWords = 4 * kLaneWords;
    const auto* bytes = static_cast<const BYTE*>(data);
    const std::size_t count = words;
    Lanes lanes[4] = {};
    std::size_t i = 0;
    for (; i + kBlockWords <= count; i += kBlockWords) {
        Lanes block[4];
        std::memcpy(block, bytes + 2 * i, sizeof block);
        lanes[0] += block[0];
        lanes[1] += block[1];
        lanes[2] += block[2];
        lanes[3] += block[3];
    }
    const Lanes total = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    WORD sum = 0;
    for (std::size_t lane = 0; lane < kLaneWords; ++lane) {
        sum = static_cast<WORD>(sum + total[lane]);
    }
    for (; i < count; ++i) {
        WORD word;
        std::memcpy(&word, bytes + 2 * i, sizeof word);
        sum = static_cast<WORD>(sum + word);
    }
    return sum;
}

DWORD SealPacket(DtpCommonHeader& packet, DWORD length) {
    length += length & 1;
    packet.sync = DTP_SYNC;
    packet.headerSize = DTP_HEADER_SIZE;
    packet.length = length;
    packet.checksum = 0xFFFF;
    packet.checksum = static_cast<WORD>(~WordSum(&packet, length / 2));
    return length;
}

PacketCheck CheckPacket(const void* candidate, DWORD available, const char** reason) {
    const auto invalid = [reason](const char* what) {
        if (reason) {
            *reason = what;
        }
        return PacketCheck::Invalid;
    };
    const auto* bytes = static_cast<const BYTE*>(candidate);
    if (available >= 4 && ReadWord(bytes + 2) != DTP_HEADER_SIZE) {
        return invalid("bad header size");
    }
    if (available < DTP_BASE_HEADER) {
        return PacketCheck::Incomplete;
    }
    const DWORD length = ReadDword(bytes + 4);
    // Senders always seal to an even length of at least the base header. A shorter
    // length would be handed on again and again without consuming its bytes, and an
    // odd one would have its checksum cover a byte that is not part of it.
    if (length > DTP_MAX_PACKET || length < DTP_BASE_HEADER || (length & 1)) {
        return invalid("bad length");
    }
    if (available < length) {
        return PacketCheck::Incomplete;
    }
    return WordSum(bytes, length / 2) == 0 ? PacketCheck::Valid : invalid("bad checksum");
}

} // namespace dtp

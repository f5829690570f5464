// The wire format: sealing, the worked examples and the order of validation.
#include "PacketBuilder.h"

#include <gtest/gtest.h>

using namespace dtp;
using linktest::Bytes;
using linktest::MakePacket;

namespace {

// Writes only sync word, header size and length, leaving the checksum 0, so a result can be traced
// to those fields. At least 12 bytes are allocated so that the writes fit, then the vector is cut
// to `total`, which may be as short as 3.
Bytes Header(WORD headerSize, DWORD length, std::size_t total) {
    Bytes bytes(std::max<std::size_t>(total, 12), 0);
    bytes[0] = 0x5E;
    bytes[1] = 0x34;
    bytes[2] = static_cast<unsigned char>(headerSize);
    bytes[3] = static_cast<unsigned char>(headerSize >> 8);
    std::memcpy(bytes.data() + 4, &length, 4);
    bytes.resize(total);
    return bytes;
}

TEST(PacketFormat, ConnectAndDisconnectMatchTheWorkedBytes) {
    EXPECT_EQ(MakePacket(0, 0),
              (Bytes{0x5E, 0x34, 0x14, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x82, 0xCB}));
    // Type is the high byte of its word, so type 1 adds 0x100 to the sum and the checksum drops
    // from 0xCB82 to 0xCA82.
    EXPECT_EQ(MakePacket(1, 0),
              (Bytes{0x5E, 0x34, 0x14, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x82, 0xCA}));
}

TEST(PacketFormat, OddLengthIsRaisedAndTheExtraByteIsChecksummed) {
    unsigned char buffer[16] = {};
    buffer[12] = 0x77;
    buffer[13] = 0x99; // lies behind the logical end, yet is sent and covered
    auto* header = reinterpret_cast<DtpCommonHeader*>(buffer);
    // 13 is raised to 14 because the checksum works on 16-bit words, so the buffer must have room
    // for one byte more than the length passed in.
    EXPECT_EQ(SealPacket(*header, 13), 14u);
    EXPECT_EQ(header->length, 14u);
    EXPECT_EQ(WordSum(buffer, 7), 0);
    EXPECT_EQ(CheckPacket(buffer, 14), PacketCheck::Valid);
    buffer[13] ^= 1;
    EXPECT_EQ(CheckPacket(buffer, 14), PacketCheck::Invalid);
}

TEST(PacketFormat, SealingWritesTheFixedFieldsAndZeroesTheWordSum) {
    for (const DWORD length : {12u, 20u, 24u, 1001u, DTP_MAX_PACKET}) {
        std::vector<unsigned char> buffer(DTP_MAX_PACKET);
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            // Leftover bytes in the header, the old checksum included, must not influence the
            // sealed result.
            buffer[i] = static_cast<unsigned char>(i * 7 + 3);
        }
        auto* header = reinterpret_cast<DtpCommonHeader*>(buffer.data());
        const DWORD sealed = SealPacket(*header, length);
        EXPECT_EQ(sealed, length + (length & 1));
        EXPECT_EQ(header->sync, 0x345E);
        EXPECT_EQ(header->headerSize, 20);
        EXPECT_EQ(header->length, sealed);
        EXPECT_EQ(WordSum(buffer.data(), sealed / 2), 0) << length;
    }
}

TEST(PacketFormat, WordSumWrapsAtSixteenBitsForEveryLengthAndAlignment) {
    // One byte more than the largest packet, so that a full-length sum also fits when it starts at
    // offset 1.
    std::vector<unsigned char> bytes(DTP_MAX_PACKET + 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    }
    // A plain byte-by-byte sum to compare with: low byte first, cut to 16 bits at the end. It
    // needs no alignment.
    const auto reference = [&](std::size_t start, DWORD words) {
        unsigned sum = 0;
        for (DWORD i = 0; i < words; ++i) {
            sum += bytes[start + 2 * i] | (bytes[start + 2 * i + 1] << 8);
        }
        return static_cast<WORD>(sum);
    };
    for (const std::size_t start : {0u, 1u}) {
        // Short lengths one by one, from no words at all, so that different remainders behind
        // whole blocks are covered.
        for (DWORD words = 0; words < 70; ++words) {
            EXPECT_EQ(WordSum(bytes.data() + start, words), reference(start, words))
                << start << " " << words;
        }
        EXPECT_EQ(WordSum(bytes.data() + start, DTP_MAX_PACKET / 2),
                  reference(start, DTP_MAX_PACKET / 2));
    }
    // All bits set in every word: the lanes must wrap rather than saturate.
    const std::vector<unsigned char> ones(DTP_MAX_PACKET, 0xFF);
    // Each word 0xFFFF counts as -1, so 131072 words give -131072, which is 0 in 16 bits. A
    // saturating sum would stay at 0xFFFF.
    EXPECT_EQ(WordSum(ones.data(), DTP_MAX_PACKET / 2), static_cast<WORD>(-(DTP_MAX_PACKET / 2)));
}

TEST(PacketFormat, FullUploadChunkIsTheLargestPacket) {
    std::vector<unsigned char> buffer(DTP_MAX_PACKET);
    auto* header = reinterpret_cast<DtpCommonHeader*>(buffer.data());
    // 20 + 262124 = 262144, already even, so sealing adds no byte and the packet fits the buffer.
    EXPECT_EQ(SealPacket(*header, DTP_HEADER_SIZE + DTP_CHUNK_SIZE), 262144u);
}

// One input for CheckPacket. `available` is the byte count it is told, equal to the size of
// `bytes` in these cases; `name` labels a failure.
struct Candidate {
    const char* name;
    Bytes bytes;
    std::size_t available;
    PacketCheck expected;
};

// The header size is judged from four bytes on, the length once 12 are there, and the word sum
// last, when the full length has arrived. A bad field therefore gives Invalid at once, where
// Incomplete would keep a caller waiting for bytes that may never come.
TEST(PacketFormat, ValidationJudgesInItsFixedOrder) {
    Bytes sumOne = MakePacket(0, 0);
    // The low checksum byte goes from 0x82 to 0x83 without a carry, so the total rises from 0 to
    // 1.
    sumOne[10] += 1; // the words now add up to 1
    const Candidate cases[] = {
        {"three bytes", Header(20, 12, 3), 3, PacketCheck::Incomplete},
        {"eleven bytes, header size 20", Header(20, 12, 11), 11, PacketCheck::Incomplete},
        {"eleven bytes, header size 21", Header(21, 12, 11), 11, PacketCheck::Invalid},
        {"four bytes, header size 21", Header(21, 12, 4), 4, PacketCheck::Invalid},
        {"length above the maximum before its bytes came", Header(20, 262146, 12), 12,
         PacketCheck::Invalid},
        {"length below the base header", Header(20, 0, 12), 12, PacketCheck::Invalid},
        {"length 10", Header(20, 10, 20), 20, PacketCheck::Invalid},
        {"odd length", Header(20, 13, 14), 14, PacketCheck::Invalid},
        {"length not yet reached", Header(20, 40, 30), 30, PacketCheck::Incomplete},
        {"words sum to one", sumOne, 12, PacketCheck::Invalid},
        {"connect packet", MakePacket(0, 0), 12, PacketCheck::Valid},
        {"packet followed by more bytes", linktest::Concat({MakePacket(5, 0), Bytes(9, 0x20)}), 21,
         PacketCheck::Valid},
    };
    for (const Candidate& c : cases) {
        EXPECT_EQ(CheckPacket(c.bytes.data(), static_cast<DWORD>(c.available)), c.expected)
            << c.name;
    }
}

} // namespace

// The dispatcher's packet reassembly, driven read by read with the tick count
// under the test's control.
#include "PacketBuilder.h"
#include "RecordingSink.h"

#include <gtest/gtest.h>

namespace {

using linktest::Bytes;
using linktest::Concat;
using linktest::MakeAnswer;
using linktest::MakePacket;
using linktest::RecordingSink;

// The range is half-open, so Slice(x, 0, n) and Slice(x, n, x.size()) join up to x again. Bounds
// are not checked: from must not exceed to, nor to the size.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

// Each test gets a new fixture whose reassembler reports into client. Time stands still unless a
// test sets g_now, which Read, Idle and IdleWait pass on, so a deadline can be hit to the
// millisecond.
class Dispatcher : public ::testing::Test {
protected:
    void Read(const Bytes& bytes) { Read(reassembler, bytes); }
    void Read(dtp::CDtpReassembler& target, const Bytes& bytes) {
        target.Feed(reinterpret_cast<const char*>(bytes.data()), static_cast<DWORD>(bytes.size()),
                    g_now);
    }
    void Idle() { reassembler.CheckStale(g_now); }
    DWORD Pending() const { return reassembler.Pending(); }
    DWORD IdleWait() const {
        return reassembler.IdleWaitMs(g_now, commlib::CAsyncComm::kRelaxedIdleMs);
    }

    DWORD g_now = 1000;
    // Must stay above reassembler, whose initializer takes it: members are built in declaration
    // order.
    RecordingSink client;
    dtp::CDtpReassembler reassembler{client};
    const BYTE toClient = dtp::DTP_FLAG_TO_CLIENT;
    const Bytes first = MakeAnswer(16, toClient, 0, 7);
    // 12 header bytes, param, value and 600 data bytes make 620 bytes, against 20 for first, which
    // leaves room to cut it inside its data.
    const Bytes second = MakeAnswer(21, toClient | dtp::DTP_FLAG_DATA, 0, 3, 600);
};

TEST_F(Dispatcher, TwoPacketsInOneReadAreHandedOnInOrder) {
    Read(Concat({first, second}));
    EXPECT_EQ(client.Packets(), (std::vector<Bytes>{first, second}));
    EXPECT_EQ(Pending(), 0u);
    EXPECT_EQ(client.Resets(), 0);
}

TEST_F(Dispatcher, TailOfAReadWaitsForTheRestOfItsPacket) {
    Read(Concat({first, Slice(second, 0, 100)}));
    EXPECT_EQ(client.Packets(), std::vector<Bytes>{first});
    // Only the 100 bytes of second count as pending; the 20 of first left the buffer when it was
    // handed on.
    EXPECT_EQ(Pending(), 100u);
    Read(Slice(second, 100, second.size()));
    EXPECT_EQ(client.Packets(), (std::vector<Bytes>{first, second}));
    EXPECT_EQ(Pending(), 0u);
}

TEST_F(Dispatcher, EveryPacketArrivesOnceWhereverTheReadIsCut) {
    const Bytes chunk = MakeAnswer(19, toClient | dtp::DTP_FLAG_DATA, 0, 300, 300);
    const Bytes stream = Concat({chunk, first, second});
    // The stream is 320 + 20 + 620 = 960 bytes, so the cut runs from 1 to 959: inside headers, on
    // the packet borders at 320 and 340, and at odd offsets that split a 16-bit word. A new sink
    // and reassembler per cut keep the runs independent.
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        RecordingSink endpoint;
        dtp::CDtpReassembler fresh(endpoint);
        Read(fresh, Slice(stream, 0, cut));
        Read(fresh, Slice(stream, cut, stream.size()));
        ASSERT_EQ(endpoint.Packets(), (std::vector<Bytes>{chunk, first, second})) << cut;
        ASSERT_EQ(endpoint.Resets(), 0) << cut;
        ASSERT_EQ(fresh.Pending(), 0u) << cut;
    }
}

TEST_F(Dispatcher, PacketInsideAChunkIsNotTakenForAPacket) {
    // A downloaded file may itself contain whole packets; they are data.
    const Bytes inner = MakeAnswer(16, toClient, 0, 1);
    // These eight bytes are param and value. With 40 filler bytes behind them, inner starts at 12
    // + 8 + 40 = 60 in the finished packet, an even offset where a packet start would be accepted.
    Bytes payload(8, 0);
    payload.insert(payload.end(), 40, 0x11);
    payload.insert(payload.end(), inner.begin(), inner.end());
    payload.insert(payload.end(), 40, 0x22);
    const Bytes chunk = MakePacket(19, toClient | dtp::DTP_FLAG_DATA, payload);
    for (std::size_t cut = 1; cut < chunk.size(); ++cut) {
        RecordingSink endpoint;
        dtp::CDtpReassembler fresh(endpoint);
        Read(fresh, Slice(chunk, 0, cut));
        // At cut 60 this read begins with the whole of inner, yet it has to continue the pending
        // chunk.
        Read(fresh, Slice(chunk, cut, chunk.size()));
        ASSERT_EQ(endpoint.Packets(), std::vector<Bytes>{chunk}) << cut;
    }
}

TEST_F(Dispatcher, ShortReadOfPacketBytesThatLookLikeASyncWordContinuesThePacket) {
    // Type 0x5E followed by a checksum whose low byte is 0x34.
    const Bytes packet{0x5E, 0x34, 0x14, 0x00, 0x0E, 0x00, 0x00,
                       0x00, 0x42, 0x5E, 0x34, 0x6D, 0x0A, 0x00};
    ASSERT_EQ(dtp::CheckPacket(packet.data(), 14), dtp::PacketCheck::Valid);
    // The middle read is 5E 34 6D: it opens with the sync word but is three bytes long, and has to
    // be appended to the nine pending ones.
    for (const auto& [from, to] : {std::pair{0, 9}, {9, 12}, {12, 14}}) {
        Read(Slice(packet, from, to));
    }
    EXPECT_EQ(client.Packets(), std::vector<Bytes>{packet});
    EXPECT_EQ(client.Resets(), 0);
}

TEST_F(Dispatcher, PreambleIsSkipped) {
    Read(Concat({Bytes(16, 0x20), first}));
    EXPECT_EQ(client.Packets(), std::vector<Bytes>{first});

    Read(Concat({Bytes(16, 0x20), Slice(second, 0, 50)}));
    // The read was 66 bytes long; the 16 preamble bytes are not kept.
    EXPECT_EQ(Pending(), 50u);
    Read(Slice(second, 50, second.size()));
    EXPECT_EQ(client.Packets(), (std::vector<Bytes>{first, second}));
    EXPECT_EQ(client.Resets(), 0);
}

TEST_F(Dispatcher, OnlyASyncWordAtAnEvenOffsetStartsAPacket) {
    // Sync bytes at an odd offset, and a first sync byte at an even offset that is
    // followed by something else, come before the packet.
    Read(Concat({Bytes{0x01, 0x5E, 0x34, 0x5E, 0x5E, 0x00}, first}));
    EXPECT_EQ(client.Packets(), std::vector<Bytes>{first});
    EXPECT_EQ(client.Resets(), 0);

    // The same packet one byte further on cannot be found.
    Read(Concat({Bytes{0x01}, first}));
    // The sync word now sits at offset 1, so the read adds nothing and the list still holds the
    // one packet from before.
    EXPECT_EQ(client.Packets(), std::vector<Bytes>{first});
}

TEST_F(Dispatcher, NewPacketStartReplacesAnOlderPartialOne) {
    Read(Slice(second, 0, 200));
    Read(Slice(second, 0, 100));
    // 100 rather than 300: the second read opens with a packet start, so the 200 older bytes are
    // given up, without a reset.
    EXPECT_EQ(Pending(), 100u);
    Read(Slice(second, 100, second.size()));
    EXPECT_EQ(client.Packets(), std::vector<Bytes>{second});
    EXPECT_EQ(client.Resets(), 0);
}

TEST_F(Dispatcher, BytesWithoutSyncWordAreDroppedQuietly) {
    Read(Bytes(300, 0x33));
    EXPECT_TRUE(client.Packets().empty());
    EXPECT_EQ(client.Resets(), 0);
    EXPECT_EQ(Pending(), 0u);
}

TEST_F(Dispatcher, BadChecksumResetsOnceAndDropsTheRestOfTheRead) {
    Bytes bad = first;
    // Byte 14 lies in param, so the header fields stay valid and the word sum alone fails. The
    // intact second packet behind it is lost with the rest of the read.
    bad[14] ^= 0x01;
    Read(Concat({bad, second}));
    EXPECT_TRUE(client.Packets().empty());
    EXPECT_EQ(client.Resets(), 1);
    EXPECT_EQ(client.Reasons(), std::vector<std::string>{"bad checksum"});
    EXPECT_EQ(Pending(), 0u);
}

TEST_F(Dispatcher, BadStartOfPendingBytesResetsWhenExamined) {
    Bytes bad = second;
    // Byte 30 is data. The sum covers the full 620 bytes, so the damage can show only once the
    // second read has completed the packet.
    bad[30] ^= 0x01;
    Read(Slice(bad, 0, 100));
    Read(Slice(bad, 100, bad.size()));
    EXPECT_TRUE(client.Packets().empty());
    EXPECT_EQ(client.Resets(), 1);
    EXPECT_EQ(Pending(), 0u);
}

TEST_F(Dispatcher, ShortLengthFieldResetsInsteadOfRepeating) {
    Bytes zeroLength = MakePacket(0, toClient);
    zeroLength[4] = 0;
    // Clearing the length took 12 off the word sum, so the checksum word is raised by 12. That
    // leaves the length as the only defect; a reader that stepped on by a length of 0 would never
    // get past this packet.
    const WORD checksum = static_cast<WORD>((zeroLength[10] | zeroLength[11] << 8) + 12);
    zeroLength[10] = static_cast<unsigned char>(checksum); // the word sum stays 0
    zeroLength[11] = static_cast<unsigned char>(checksum >> 8);
    Read(zeroLength);
    Read(first);
    EXPECT_EQ(client.Packets(), std::vector<Bytes>{first});
    EXPECT_EQ(client.Resets(), 1);
}

TEST_F(Dispatcher, StalePartialPacketIsResetOnTheFirstIdlePollPastItsDeadline) {
    Read(Slice(second, 0, 64));
    // The bytes came at 1000 and may wait 1000 ms, so 2000 is still in time and 2001 is the first
    // tick past the deadline: 1001 ms away.
    EXPECT_EQ(IdleWait(), 1001u);
    g_now = 1999;
    Idle();
    EXPECT_EQ(IdleWait(), 2u);
    g_now = 2000;
    Idle();
    EXPECT_EQ(client.Resets(), 0);
    EXPECT_EQ(Pending(), 64u);
    g_now = 2001;
    Idle();
    EXPECT_EQ(client.Resets(), 1);
    EXPECT_EQ(client.Reasons(), std::vector<std::string>{"stale partial packet"});
    EXPECT_EQ(Pending(), 0u);
    // Polling again at the same tick must not reset twice, as nothing is pending any more.
    Idle();
    EXPECT_EQ(client.Resets(), 1);
    EXPECT_EQ(IdleWait(), commlib::CAsyncComm::kRelaxedIdleMs);
}

TEST_F(Dispatcher, EveryAppendMovesTheDeadline) {
    Read(Slice(second, 0, 64));
    g_now = 1900;
    Read(Slice(second, 64, 128));
    // Past the first deadline of 2000, but the append at 1900 moved it to 2900.
    g_now = 2500;
    Idle();
    EXPECT_EQ(client.Resets(), 0);
    g_now = 2901;
    Idle();
    EXPECT_EQ(client.Resets(), 1);
}

TEST_F(Dispatcher, DeadlineComparesAcrossTheTickWrap) {
    g_now = 0xFFFFFF00;
    Read(Slice(second, 0, 64));
    g_now = 0x000002E8; // 1000 ms later, wrapped
    Idle();
    // 0xFFFFFF00 + 1000 wraps to 0x2E8, so the tick count is exactly at the deadline and not yet
    // past it.
    EXPECT_EQ(client.Resets(), 0);
}

TEST_F(Dispatcher, DeadlineBeyondTheWrapHoldsBeforeIt) {
    g_now = 0xFFFFFE00; // the deadline lies past the wrap
    Read(Slice(second, 0, 64));
    g_now = 0xFFFFFF00;
    // Only 256 ms have passed. The deadline wrapped to 0x1E8, so a plain "now > deadline" would
    // already be true here and reset too early.
    Idle();
    EXPECT_EQ(client.Resets(), 0);
    g_now = 0x000001E9; // 1001 ms after the last append
    Idle();
    EXPECT_EQ(client.Resets(), 1);
}

TEST_F(Dispatcher, PacketsForTheServerSideAreHandedOnLikeAnyOther) {
    // Which endpoint gets them is the dispatcher's routing (RoutingTest.cpp).
    const Bytes request = MakePacket(0, 0);
    Read(Concat({request, first}));
    EXPECT_EQ(client.Packets(), (std::vector<Bytes>{request, first}));
    EXPECT_EQ(client.Resets(), 0);
    EXPECT_EQ(Pending(), 0u);
}

TEST_F(Dispatcher, BytesBeyondTheReassemblyBufferAreDropped) {
    const Bytes big = MakeAnswer(19, toClient | dtp::DTP_FLAG_DATA, 0, 0, dtp::DTP_CHUNK_SIZE);
    Read(Slice(big, 0, 1000));
    // With the 1000 bytes already pending this comes to 1000 more than DTP_MAX_PACKET. The excess
    // holds no sync word, so it leaves neither pending bytes nor a second reset.
    Read(Bytes(dtp::DTP_MAX_PACKET, 0x44));
    EXPECT_TRUE(client.Packets().empty());
    EXPECT_EQ(client.Resets(), 1); // the filled buffer failed its checksum
    EXPECT_EQ(Pending(), 0u);
}

} // namespace

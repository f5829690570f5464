// The transfer endpoint's chunk operations, with the dispatcher open on a
// pseudo-terminal so that what they send is seen as the device sees it.
#include "PacketBuilder.h"
#include "PtyPair.h"
#include "RecordingEndpoint.h"

#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using linktest::Bytes;
using linktest::RecordingEndpoint;

namespace {

// Repeatable content that varies from byte to byte, so data written or sent from the wrong offset
// shows up in a comparison. Another seed shifts the sequence.
Bytes Pattern(std::size_t count, unsigned seed = 1) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>((i * 131 + seed) >> 3);
    }
    return bytes;
}

// Copies the bytes because `at` need not be aligned for a DWORD. The caller makes sure that four
// bytes are there.
DWORD ReadDword(const Bytes& bytes, std::size_t at) {
    DWORD value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Each test opens the one shared CDtpComm instance on the slave side of its own pseudo-terminal
// and reads the other side through pty. The endpoint's protected operations are called directly,
// with its transfer record set by hand.
class Endpoint : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep the folders of parallel runs and of different tests apart.
        folder = fs::temp_directory_path() /
                 ("kivo-endpoint-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        ASSERT_TRUE(dtp::CDtpComm::Instance().Open(pty.SlavePath().c_str()));
    }
    void TearDown() override {
        // The instance outlives the fixture, so it has to be closed before pty is destroyed and
        // before the next test opens it again.
        dtp::CDtpComm::Instance().Close();
        fs::remove_all(folder);
    }

    std::string WriteFile(const std::string& name, const Bytes& content) {
        const fs::path path = folder / name;
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before the path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()),
                   static_cast<std::streamsize>(content.size()));
        return path.string();
    }
    // A file that cannot be opened reads as empty.
    Bytes ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Fills the record without DoInitFile, so a test can begin at any offset. Offset, chunkCount
    // and chunksDone keep their values, and a path too long for the array is cut short.
    void StartUpload(const std::string& path, DWORD size) {
        auto& transfer = endpoint.Transfer();
        transfer.transferType = 16;
        transfer.fileSize = size;
        std::snprintf(transfer.path, sizeof transfer.path, "%s", path.c_str());
    }

    testsupport::PtyPair pty;
    RecordingEndpoint endpoint;
    fs::path folder;
};

TEST_F(Endpoint, ConnectPacketCrossesTheTtyAsTheWorkedBytes) {
    unsigned char buffer[20] = {};
    auto* header = reinterpret_cast<dtp::DtpCommonHeader*>(buffer);
    // The buffer is all zero, so sync word, header size, length and checksum on the wire are
    // filled in by Send. The words before the checksum add up to 0x347E, and 0x347E + 0xCB82 wraps
    // to 0.
    ASSERT_TRUE(dtp::CDtpComm::Instance().Send(*header, 12));
    EXPECT_EQ(pty.Receive(12),
              (Bytes{0x5E, 0x34, 0x14, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x82, 0xCB}));
    EXPECT_TRUE(pty.Drain().empty());
}

TEST_F(Endpoint, ChunkCountFollowsTheFileSize) {
    const struct {
        std::size_t size;
        // A chunk holds 262124 bytes and a started chunk counts as a whole one: one byte more
        // makes 2, and 1000000 / 262124 = 3.8 makes 4.
        WORD chunks;
    } cases[] = {{1, 1}, {262124, 1}, {262125, 2}, {1000000, 4}};
    for (const auto& c : cases) {
        const std::string path = WriteFile("f" + std::to_string(c.size), Bytes(c.size));
        // A leftover value, to show that DoInitFile sets the offset back to 0.
        endpoint.Transfer().offset = 99;
        ASSERT_TRUE(endpoint.DoInitFile(path.c_str())) << c.size;
        EXPECT_EQ(endpoint.Transfer().chunkCount, c.chunks) << c.size;
        EXPECT_EQ(endpoint.Transfer().offset, 0u) << c.size;
    }
}

TEST_F(Endpoint, EmptyFileLeavesOffsetAndChunkCountAlone) {
    const std::string path = WriteFile("empty", {});
    // Marker values: an empty file is reported as success, yet neither field is written.
    endpoint.Transfer().offset = 7;
    endpoint.Transfer().chunkCount = 3;
    EXPECT_TRUE(endpoint.DoInitFile(path.c_str()));
    EXPECT_EQ(endpoint.Transfer().offset, 7u);
    EXPECT_EQ(endpoint.Transfer().chunkCount, 3);
}

TEST_F(Endpoint, MissingFileCannotBeUploaded) {
    EXPECT_FALSE(endpoint.DoInitFile((folder / "absent").c_str()));
    EXPECT_EQ(endpoint.Result(), 5u);
    // A folder exists but is no file to upload; it gives the same result code as a missing one.
    EXPECT_FALSE(endpoint.DoInitFile(folder.c_str()));
    EXPECT_EQ(endpoint.Result(), 5u);
}

TEST_F(Endpoint, FullChunkCrossesBehindItsPreamble) {
    const Bytes content = Pattern(262124);
    const std::string path = WriteFile("full", content);
    ASSERT_TRUE(endpoint.DoInitFile(path.c_str()));
    StartUpload(path, 262124);
    // The tty holds far less than a chunk: the device side reads while it is sent.
    auto device = std::async(std::launch::async, [this] { return pty.Receive(262160); });
    ASSERT_TRUE(endpoint.DoSendData(17));
    const Bytes wire = device.get();
    ASSERT_EQ(wire.size(), 262160u);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 16), Bytes(16, 0x20));
    const Bytes packet(wire.begin() + 16, wire.end());
    EXPECT_EQ(dtp::CheckPacket(packet.data(), static_cast<DWORD>(packet.size())),
              dtp::PacketCheck::Valid);
    EXPECT_EQ(ReadDword(packet, 4), 262144u);
    EXPECT_EQ(packet[8], dtp::DTP_FLAG_DATA);
    EXPECT_EQ(packet[9], 17);
    // Param carries the chunk's offset in the file and value, at 16, its number of data bytes.
    EXPECT_EQ(ReadDword(packet, 12), 0u);
    EXPECT_EQ(ReadDword(packet, 16), 262124u);
    EXPECT_EQ(Bytes(packet.begin() + 20, packet.end()), content);
    EXPECT_EQ(endpoint.Transfer().chunksDone, 1);
    EXPECT_EQ(endpoint.Transfer().offset, 0u); // only the acknowledgement advances it
    EXPECT_TRUE(pty.Drain().empty());
}

TEST_F(Endpoint, TenByteLastChunkMakesAThirtyBytePacket) {
    const Bytes content = Pattern(262134, 5);
    const std::string path = WriteFile("tail", content);
    StartUpload(path, 262134);
    // One full chunk is taken as done, which leaves 262134 - 262124 = 10 bytes. The packet is then
    // 20 + 10 = 30 bytes, and 46 with the preamble.
    endpoint.Transfer().offset = 262124;
    ASSERT_TRUE(endpoint.DoSendData(17));
    const Bytes wire = pty.Receive(46);
    ASSERT_EQ(wire.size(), 46u);
    const Bytes packet(wire.begin() + 16, wire.end());
    EXPECT_EQ(ReadDword(packet, 4), 30u);
    EXPECT_EQ(ReadDword(packet, 12), 262124u);
    EXPECT_EQ(ReadDword(packet, 16), 10u);
    EXPECT_EQ(Bytes(packet.begin() + 20, packet.end()), Bytes(content.end() - 10, content.end()));
}

TEST_F(Endpoint, NothingIsSentOnceTheOffsetReachesTheEnd) {
    const std::string path = WriteFile("done", Pattern(100));
    StartUpload(path, 100);
    // Offset equal to the file size means nothing is left; the call returns false and does not
    // count a chunk.
    endpoint.Transfer().offset = 100;
    EXPECT_FALSE(endpoint.DoSendData(17));
    EXPECT_EQ(endpoint.Transfer().chunksDone, 0);
    EXPECT_TRUE(pty.Drain().empty());
}

TEST_F(Endpoint, UnreadableFileSendsNothing) {
    StartUpload((folder / "gone").string(), 100);
    EXPECT_FALSE(endpoint.DoSendData(17));
    EXPECT_EQ(endpoint.Transfer().chunksDone, 0);
    EXPECT_TRUE(pty.Drain().empty());
}

TEST_F(Endpoint, ReceivedChunksAreWrittenAtTheirOffsets) {
    const Bytes content = Pattern(30, 9);
    auto& transfer = endpoint.Transfer();
    transfer.transferType = 18;
    transfer.fileSize = 30;
    const std::string path = (folder / "download").string();
    std::snprintf(transfer.path, sizeof transfer.path, "%s", path.c_str());

    // Out of order on purpose, so appending would give the wrong file. The chunk ending at 30, the
    // file size, comes last because reaching that end completes the transfer.
    for (const std::size_t at : {10u, 0u, 20u}) {
        Bytes payload(8);
        const DWORD param = static_cast<DWORD>(at);
        const DWORD value = 10;
        std::memcpy(payload.data(), &param, 4);
        std::memcpy(payload.data() + 4, &value, 4);
        payload.insert(payload.end(), content.begin() + static_cast<long>(at),
                       content.begin() + static_cast<long>(at) + 10);
        const Bytes packet =
            linktest::MakePacket(19, dtp::DTP_FLAG_TO_CLIENT | dtp::DTP_FLAG_DATA, payload);
        ASSERT_TRUE(
            endpoint.DoReceiveData(reinterpret_cast<const dtp::DtpCommonHeader*>(packet.data())));
    }
    EXPECT_EQ(ReadFile(path), content);
    const auto received = endpoint.Received();
    ASSERT_EQ(received.size(), 3u);
    // The offset is the end of the chunk just written, not a running total: 10 + 10 = 20 first,
    // then 0 + 10 = 10, then 20 + 10 = 30.
    EXPECT_EQ(received[0].offset, 20u);
    EXPECT_EQ(received[0].transferType, 18u);
    EXPECT_STREQ(received[0].path, path.c_str());
    EXPECT_EQ(received[1].offset, 10u);
    // The last chunk reaches the end: the record is idle before the hook sees it.
    EXPECT_EQ(received[2].offset, 30u);
    EXPECT_EQ(received[2].chunksDone, 3);
    EXPECT_EQ(received[2].transferType, 0u);
    EXPECT_STREQ(received[2].path, "");
    EXPECT_EQ(transfer.transferType, 0u);
}

// Builds a chunk with `data` bytes behind param and value; value may claim another count than is
// really there. The returned pointer leads into `packet`, so it is valid only while the caller
// keeps that vector alive and unchanged.
dtp::DtpCommonHeader* ChunkPacket(Bytes& packet, DWORD param, DWORD value, std::size_t data) {
    Bytes payload(8 + data, 0x5A);
    std::memcpy(payload.data(), &param, 4);
    std::memcpy(payload.data() + 4, &value, 4);
    packet = linktest::MakePacket(19, dtp::DTP_FLAG_TO_CLIENT | dtp::DTP_FLAG_DATA, payload);
    return reinterpret_cast<dtp::DtpCommonHeader*>(packet.data());
}

TEST_F(Endpoint, ChunkIntoAMissingFolderIsRefused) {
    auto& transfer = endpoint.Transfer();
    transfer.fileSize = 10;
    // The parent folders do not exist and are not created for the chunk, so the write fails and
    // OnReceiveData is not called.
    std::snprintf(transfer.path, sizeof transfer.path, "%s", (folder / "no/such/file").c_str());
    Bytes packet;
    EXPECT_FALSE(endpoint.DoReceiveData(ChunkPacket(packet, 0, 10, 10)));
    EXPECT_TRUE(endpoint.Received().empty());
}

TEST_F(Endpoint, ChunkClaimingMoreBytesThanItCarriesIsDropped) {
    auto& transfer = endpoint.Transfer();
    transfer.fileSize = 1000;
    const std::string path = (folder / "short").string();
    std::snprintf(transfer.path, sizeof transfer.path, "%s", path.c_str());
    Bytes packet;
    // The chunk claims 1000 bytes but carries 10. Unlike a failed write this returns true, yet no
    // file is created, nothing is counted and the hook stays silent.
    EXPECT_TRUE(endpoint.DoReceiveData(ChunkPacket(packet, 0, 1000, 10)));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(transfer.chunksDone, 0);
    EXPECT_TRUE(endpoint.Received().empty());
}

TEST_F(Endpoint, AcknowledgementAsksForTheChunkAtTheOffset) {
    endpoint.Transfer().offset = 524248;
    // The argument holds flags and type as they lie in the packet: low byte 0 becomes the flags,
    // high byte 0x13 the type 19. The offset 524248 is two full chunks, and it travels in value
    // while param stays 0.
    ASSERT_TRUE(endpoint.DoAckReceive(0x1300));
    // Exactly 20 bytes arrive: unlike a data chunk, this packet has no preamble.
    const Bytes packet = pty.Receive(20);
    ASSERT_EQ(packet.size(), 20u);
    EXPECT_EQ(ReadDword(packet, 4), 20u);
    EXPECT_EQ(packet[8], 0);
    EXPECT_EQ(packet[9], 19);
    EXPECT_EQ(ReadDword(packet, 12), 0u);
    EXPECT_EQ(ReadDword(packet, 16), 524248u);
    EXPECT_EQ(dtp::CheckPacket(packet.data(), 20), dtp::PacketCheck::Valid);
    EXPECT_TRUE(pty.Drain().empty());
}

} // namespace

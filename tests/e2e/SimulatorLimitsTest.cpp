// kivo-device under a careless or hostile PC: broken-off requests, answers never
// read, handles never closed, overlong paths, chunks after a gap.
#include "DeviceProcess.h"
#include "RecordingClient.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A request built and sealed by hand: `param`, `value` and then `data`.
std::vector<BYTE> Request(BYTE type, DWORD param, DWORD value, const std::string& data = {}) {
    const auto length = static_cast<DWORD>(dtp::DTP_HEADER_SIZE + data.size());
    std::vector<BYTE> packet(length + 1);
    auto* header = reinterpret_cast<dtp::DtpCommonHeader*>(packet.data());
    header->flags = data.empty() ? 0 : dtp::DTP_FLAG_DATA;
    header->type = type;
    header->param = param;
    header->value = value;
    std::memcpy(packet.data() + dtp::DTP_HEADER_SIZE, data.data(), data.size());
    packet.resize(dtp::SealPacket(*header, length));
    return packet;
}

// A request with one string at offset 12.
std::vector<BYTE> StringRequest(BYTE type, const std::string& text) {
    const auto length = static_cast<DWORD>(dtp::DTP_BASE_HEADER + text.size() + 1);
    std::vector<BYTE> packet(length + dtp::DTP_HEADER_SIZE);
    auto* header = reinterpret_cast<dtp::DtpCommonHeader*>(packet.data());
    header->flags = dtp::DTP_FLAG_DATA;
    header->type = type;
    std::memcpy(packet.data() + dtp::DTP_BASE_HEADER, text.c_str(), text.size() + 1);
    packet.resize(dtp::SealPacket(*header, length));
    return packet;
}

[[maybe_unused]] long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

class SimulatorLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device.Ready());
        ASSERT_TRUE(client.Connect()) << client.GetStringResult();
    }
    void TearDown() override {
        client.Close();
        if (raw >= 0) {
            close(raw);
        }
    }

    // A second writer on the device's line that reads only when told: the careless PC.
    void WriteRaw(const std::vector<BYTE>& bytes) {
        if (raw < 0) {
            raw = open(dtp::FindDevicePath(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        }
        ASSERT_EQ(write(raw, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Some of what the device sent on the raw line.
    std::string ReadRaw() {
        pollfd ready{raw, POLLIN, 0};
        std::string bytes(65536, '\0');
        const ssize_t got = poll(&ready, 1, 5000) == 1 ? read(raw, bytes.data(), bytes.size()) : 0;
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return bytes;
    }

    DeviceProcess device;
    RecordingClient client;
    int raw = -1;
};

TEST_F(SimulatorLimitsTest, BrokenOffRequestIsDroppedAfterASecond) {
    // The head of an upload chunk that announces far more bytes than ever come.
    std::vector<BYTE> chunk = Request(dtp::DTP_UploadChunk, 0, 200000, std::string(200000, 'x'));
    chunk.resize(100);
    WriteRaw(chunk);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    client.SetTimeout(3000);
    EXPECT_TRUE(client.Connect()) << client.GetStringResult();
}

TEST_F(SimulatorLimitsTest, AnswersNeverReadStayBoundedAndANewSessionGetsItsOwn) {
    std::ofstream(device.Folder() / "My Flash Disk" / "big.bin", std::ios::binary)
        << std::string(3000000, 'b');
    std::vector<BYTE> asks = StringRequest(dtp::DTP_Download, "\\My Flash Disk\\big.bin");
    for (int i = 0; i < 400; ++i) {
        const std::vector<BYTE> ask = Request(dtp::DTP_DownloadChunk, 0, 0);
        asks.insert(asks.end(), ask.begin(), ask.end());
    }
    client.Close();
    WriteRaw(asks);
    // The chunks come: the device answers what it is asked and is now held up.
    EXPECT_NE(ReadRaw().find("bbbbbbbb"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
#ifndef __SANITIZE_ADDRESS__
    // Under AddressSanitizer freed memory is held back on purpose: no figure there.
    const long resident = ResidentKiB(device.Pid());
    EXPECT_GT(resident, 0);
    EXPECT_LT(resident, 64 * 1024) << resident;
#endif
    close(raw);
    raw = -1;
    client.SetTimeout(10000);
    // The tail of the packet the device had begun still comes first and may cost the
    // first try, as the periodic connect of the program would ride out.
    EXPECT_TRUE(client.Connect() || client.Connect()) << client.GetStringResult();
    EXPECT_TRUE(client.RemoteCreateDirectory("\\My Flash Disk\\after")) << client.GetStringResult();
}

TEST_F(SimulatorLimitsTest, ProgramGoneInTheMiddleOfAnAnswerDoesNotShutOutTheNext) {
    std::ofstream(device.Folder() / "My Flash Disk" / "big.bin", std::ios::binary)
        << std::string(1000000, 'b');
    client.Close();
    // A program takes the device's lock, asks for a chunk far larger than the
    // terminal holds, reads only its beginning and ends without handing the lock
    // back, while the device waits to write the rest.
    const int held = open(dtp::FindDevicePath(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(ioctl(held, TIOCEXCL), 0);
    std::vector<BYTE> asks = StringRequest(dtp::DTP_Download, "\\My Flash Disk\\big.bin");
    const std::vector<BYTE> ask = Request(dtp::DTP_DownloadChunk, 0, 0);
    asks.insert(asks.end(), ask.begin(), ask.end());
    ASSERT_EQ(write(held, asks.data(), asks.size()), static_cast<ssize_t>(asks.size()));
    pollfd ready{held, POLLIN, 0};
    char some[1024];
    ASSERT_EQ(poll(&ready, 1, 5000), 1);
    ASSERT_GT(read(held, some, sizeof some), 0);
    close(held);
    client.SetTimeout(3000);
    bool connected = false;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!connected && std::chrono::steady_clock::now() < limit) {
        connected = client.Connect();
    }
    EXPECT_TRUE(connected) << client.GetStringResult();
    EXPECT_TRUE(client.RemoteCreateDirectory("\\My Flash Disk\\after")) << client.GetStringResult();
}

TEST_F(SimulatorLimitsTest, HandlesAreCappedAndReleasedWithTheSession) {
    std::ofstream(device.Folder() / "My Flash Disk" / "a.txt") << "a";
    constexpr DWORD kRead = 0x80000000;
    constexpr DWORD kOpenExisting = 3;
    int opened = 0;
    while (opened < 1000 &&
           client.RemoteCreateFile("\\My Flash Disk\\a.txt", kRead, 0, kOpenExisting, 0) !=
               dtp::INVALID_HANDLE_VALUE) {
        ++opened;
    }
    EXPECT_EQ(opened, 64);
    EXPECT_EQ(client.GetResult(), dtp::DTP_RESULT_CreateFileFailure | dtp::DTP_DEVICE_CODE);
    ASSERT_TRUE(client.Connect());
    EXPECT_NE(client.RemoteCreateFile("\\My Flash Disk\\a.txt", kRead, 0, kOpenExisting, 0),
              dtp::INVALID_HANDLE_VALUE);
}

TEST_F(SimulatorLimitsTest, PathOfMaxPathCharactersIsRefused) {
    std::string path = "\\My Flash Disk";
    fs::path local = device.Folder() / "My Flash Disk";
    while (path.size() < 300) {
        path += "\\d";
        local /= "d";
    }
    fs::create_directories(local);
    path.push_back('\0');
    dtp::DtpCommonHeader& packet = client.Packet();
    packet.flags = dtp::DTP_FLAG_DATA;
    packet.type = dtp::DTP_GetFileAttributesEx;
    std::memcpy(client.Buffer() + dtp::DTP_BASE_HEADER, path.data(), path.size());
    // The client itself never sends so long a path: the request is made by hand.
    EXPECT_FALSE(client.Command(packet, dtp::DTP_BASE_HEADER + static_cast<DWORD>(path.size())));
    EXPECT_EQ(client.GetResult(),
              dtp::DTP_RESULT_GetFileAttributesExFailure | dtp::DTP_DEVICE_CODE);
}

TEST_F(SimulatorLimitsTest, ChunkAfterAGapIsRefused) {
    std::string path = "\\My Flash Disk\\gap.bin";
    dtp::DtpCommonHeader& packet = client.Packet();
    packet.flags = dtp::DTP_FLAG_DATA;
    packet.type = dtp::DTP_Upload;
    packet.param = 3000;
    const WORD chunks = 1;
    std::memcpy(client.Buffer() + 16, &chunks, 2);
    client.Buffer()[18] = 1;
    std::memcpy(client.Buffer() + dtp::DTP_HEADER_SIZE, path.c_str(), path.size() + 1);
    ASSERT_TRUE(client.Command(packet, dtp::DTP_HEADER_SIZE + static_cast<DWORD>(path.size()) + 6));
    // Bytes 1000 to 2999 come first: nothing before them is held.
    packet.flags = dtp::DTP_FLAG_DATA;
    packet.type = dtp::DTP_UploadChunk;
    packet.param = 1000;
    packet.value = 2000;
    std::memset(client.Buffer() + dtp::DTP_HEADER_SIZE, 'g', 2000);
    EXPECT_FALSE(client.Command(packet, dtp::DTP_HEADER_SIZE + 2000));
    EXPECT_EQ(client.GetResult(), dtp::DTP_RESULT_ErrorFormat | dtp::DTP_DEVICE_CODE);
}

} // namespace

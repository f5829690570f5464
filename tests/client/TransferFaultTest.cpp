// Uploads and downloads against a scripted hostile or faulty device: unasked and
// misplaced packets, answers that contradict themselves, a link that keeps failing,
// a device that goes quiet, and a lost last acknowledgement.
#include "FakeDevice.h"
#include "RecordingClient.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;
using dtp::DtpCommonHeader;

constexpr DWORD kChunk = dtp::DTP_CHUNK_SIZE;
constexpr BYTE kData = dtp::DTP_FLAG_TO_CLIENT | dtp::DTP_FLAG_DATA;

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 13 + i / 977);
    }
    return bytes;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A packet with `param` and `value` and then `count` bytes of `data` from `offset`.
FakeDevice::Packet Words(BYTE type, DWORD param, DWORD value, const std::string& data = {},
                         DWORD offset = 0, DWORD count = 0) {
    std::vector<BYTE> block(8 + count);
    std::memcpy(block.data(), &param, 4);
    std::memcpy(block.data() + 4, &value, 4);
    if (count > 0) {
        std::memcpy(block.data() + 8, data.data() + offset, count);
    }
    return FakeDevice::Block(type, block);
}

FakeDevice::Packet Chunk(const std::string& file, DWORD offset, DWORD count) {
    return Words(dtp::DTP_DownloadChunk, offset, count, file, offset, count);
}

FakeDevice::Packet RightChunk(const std::string& file, DWORD offset) {
    return Chunk(file, offset, std::min<DWORD>(kChunk, static_cast<DWORD>(file.size()) - offset));
}

FakeDevice::Packet DownloadAnswer(const std::string& file) {
    const auto size = static_cast<DWORD>(file.size());
    return FakeDevice::Answer(dtp::DTP_Download, size, (size + kChunk - 1) / kChunk, kData);
}

std::size_t CountOfType(const std::vector<FakeDevice::Packet>& packets, BYTE type) {
    return static_cast<std::size_t>(
        std::count_if(packets.begin(), packets.end(), [&](const auto& p) {
            return reinterpret_cast<const DtpCommonHeader*>(p.data())->type == type;
        }));
}

class TransferFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(client.Open(device.Path().c_str()));
        char name[] = "/tmp/kivo-fault-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override {
        client.Close();
        fs::remove_all(folder);
    }

    // Runs a transfer on the worker and waits for its end; a transfer that never
    // ends is cancelled and counts as a failure of the test.
    void WaitForEnd() {
        const bool ended = client.WaitTransferEnd(120000);
        if (!ended) {
            client.Cancel(false);
        }
        ASSERT_TRUE(ended) << "the transfer never ended";
    }

    FakeDevice device;
    RecordingClient client;
    fs::path folder;
};

TEST_F(TransferFaultTest, DownloadIgnoresAnUnaskedAcknowledgement) {
    const std::string file = Pattern(kChunk + 1000);
    device.SetScript([file](const DtpCommonHeader& request, FakeDevice& self) {
        if (request.type == dtp::DTP_Download) {
            self.Send(DownloadAnswer(file));
        } else if (request.type == dtp::DTP_DownloadChunk && request.value < file.size()) {
            self.Send(FakeDevice::Answer(dtp::DTP_UploadChunk, 0, DWORD(file.size())));
            self.Send(RightChunk(file, request.value));
        }
    });
    client.SetBlocking(true);
    ASSERT_TRUE(client.Download("\\a.bin", (folder / "a.bin").c_str(), dtp::TRANSMIT_REPLACE));
    EXPECT_TRUE(ReadAll(folder / "a.bin") == file) << "contents differ";
}

TEST_F(TransferFaultTest, DownloadAnswerThatContradictsItselfFails) {
    const std::vector<FakeDevice::Packet> answers = {
        FakeDevice::Answer(dtp::DTP_Download, 0, 0),             // without data
        FakeDevice::Answer(dtp::DTP_Download, 600000, 1, kData), // too few chunks
        FakeDevice::Answer(dtp::DTP_Download, 1000, 2, kData),   // too many chunks
    };
    for (const FakeDevice::Packet& answer : answers) {
        device.SetScript([answer](const DtpCommonHeader&, FakeDevice& self) { self.Send(answer); });
        EXPECT_FALSE(client.Download("\\a.bin", (folder / "a.bin").c_str(), dtp::TRANSMIT_REPLACE));
        EXPECT_EQ(client.GetResult(), dtp::RESULT_BAD_ANSWER);
    }
    EXPECT_EQ(CountOfType(device.Received(), dtp::DTP_DownloadChunk), 0u);
}

TEST_F(TransferFaultTest, ChunkNotAskedForNeitherWakesNorIsWritten) {
    const std::string file = Pattern(kChunk + 5000);
    device.SetScript([file](const DtpCommonHeader& request, FakeDevice& self) {
        if (request.type == dtp::DTP_Download) {
            self.Send(DownloadAnswer(file));
            return;
        }
        const DWORD offset = request.value;
        if (request.type != dtp::DTP_DownloadChunk || offset >= file.size()) {
            return;
        }
        const DWORD right = std::min<DWORD>(kChunk, DWORD(file.size()) - offset);
        self.Send(Chunk(file, offset + 2, right - 2)); // misplaced
        self.Send(Chunk(file, offset, right - 1));     // short
        self.Send(Words(dtp::DTP_DownloadChunk, offset, right + 8, file, offset,
                        right)); // count past the data
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        self.Send(RightChunk(file, offset));
    });
    client.SetBlocking(true);
    ASSERT_TRUE(client.Download("\\a.bin", (folder / "a.bin").c_str(), dtp::TRANSMIT_REPLACE));
    EXPECT_TRUE(ReadAll(folder / "a.bin") == file) << "contents differ";
    // Two chunks and the final word: nothing was asked for twice.
    device.WaitReceived(4, 2000);
    EXPECT_EQ(CountOfType(device.Received(), dtp::DTP_DownloadChunk), 3u);
}

TEST_F(TransferFaultTest, DownloadGivesUpOnALinkThatKeepsFailing) {
    const std::string file = Pattern(1000);
    device.SetScript([file](const DtpCommonHeader& request, FakeDevice& self) {
        if (request.type == dtp::DTP_Download) {
            self.Send(DownloadAnswer(file));
        } else if (request.type == dtp::DTP_DownloadChunk) {
            self.Send(FakeDevice::Answer(dtp::DTP_LinkError, 0));
        }
    });
    ASSERT_TRUE(client.Download("\\a.bin", (folder / "a.bin").c_str(), dtp::TRANSMIT_REPLACE));
    WaitForEnd();
    EXPECT_EQ(client.Errors(), std::vector<DWORD>{dtp::RESULT_RETRIES_EXHAUSTED});
    EXPECT_EQ(CountOfType(device.Received(), dtp::DTP_DownloadChunk),
              dtp::CDtpClient::kMaxChunkTries);
}

TEST_F(TransferFaultTest, DownloadGivesUpWhenTheDeviceStopsSending) {
    const std::string file = Pattern(kChunk * 2);
    device.SetScript([file](const DtpCommonHeader& request, FakeDevice& self) {
        if (request.type == dtp::DTP_Download) {
            self.Send(DownloadAnswer(file));
        } else if (request.type == dtp::DTP_DownloadChunk && request.value == 0) {
            self.Send(RightChunk(file, 0));
        }
    });
    ASSERT_TRUE(client.Download("\\a.bin", (folder / "a.bin").c_str(), dtp::TRANSMIT_REPLACE));
    WaitForEnd();
    EXPECT_EQ(client.Errors(), std::vector<DWORD>{dtp::RESULT_NO_PROGRESS});
}

TEST_F(TransferFaultTest, UploadCountsOnlyTheAcknowledgementOfTheChunkInFlight) {
    const std::string file = Pattern(kChunk + 3000);
    std::ofstream(folder / "up.bin", std::ios::binary) << file;
    device.SetScript([file](const DtpCommonHeader& request, FakeDevice& self) {
        if (request.type == dtp::DTP_Upload) {
            self.Send(FakeDevice::Answer(request.type, 0));
        } else if (request.type == dtp::DTP_UploadChunk) {
            self.Send(FakeDevice::Answer(request.type, 0, DWORD(file.size()) + 5000));
            self.Send(FakeDevice::Answer(request.type, 0, request.param + 1));
            self.Send(FakeDevice::Answer(request.type, 0, request.param + request.value));
        }
    });
    client.SetBlocking(true);
    ASSERT_TRUE(client.Upload((folder / "up.bin").c_str(), "\\up.bin", dtp::TRANSMIT_REPLACE));
    EXPECT_EQ(CountOfType(device.Received(), dtp::DTP_UploadChunk), 2u);
    EXPECT_EQ(client.AcknowledgedOffset(), file.size());
}

TEST_F(TransferFaultTest, LostLastAcknowledgementIsConfirmedThroughAttributes) {
    const std::string file = Pattern(1000);
    std::ofstream(folder / "up.bin", std::ios::binary) << file;
    struct Case {
        DWORD deviceSize;
        bool confirmed;
    };
    for (const Case& c : {Case{1000, true}, Case{999, false}}) {
        client.ForgetHooks();
        // The script may still run after this pass: it owns what it uses.
        auto chunks = std::make_shared<int>(0);
        device.SetScript([c, chunks](const DtpCommonHeader& request, FakeDevice& self) {
            if (request.type == dtp::DTP_Upload) {
                self.Send(FakeDevice::Answer(request.type, 0));
            } else if (request.type == dtp::DTP_UploadChunk && ++*chunks > 1) {
                // The first acknowledgement was lost; the device no longer expects data.
                self.Send(FakeDevice::Answer(request.type, dtp::DTP_RESULT_NoConnection));
            } else if (request.type == dtp::DTP_GetFileAttributesEx) {
                WIN32_FILE_ATTRIBUTE_DATA data{};
                data.nFileSizeLow = c.deviceSize;
                const auto* bytes = reinterpret_cast<const BYTE*>(&data);
                self.Send(FakeDevice::Block(request.type, {bytes, bytes + sizeof(data)}));
            }
        });
        client.SetBlocking(true);
        EXPECT_EQ(client.Upload((folder / "up.bin").c_str(), "\\up.bin", dtp::TRANSMIT_REPLACE),
                  c.confirmed);
        if (c.confirmed) {
            EXPECT_TRUE(client.Errors().empty());
            EXPECT_EQ(client.Progress().back(), file.size());
        } else {
            EXPECT_EQ(client.GetResult(), dtp::DTP_RESULT_NoConnection | dtp::DTP_DEVICE_CODE);
        }
    }
}

} // namespace

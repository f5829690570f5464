// Whole-file uploads and downloads end to end against kivo-device: sizes around
// the chunk size, chunk offsets, refusal, unplugging, cancelling, blocking mode.
#include "DeviceProcess.h"
#include "RecordingClient.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Moves files both ways between a local scratch folder and the host folder behind the device's
// flash disk, then compares the bytes on disk. By default Upload and Download return once the
// transfer has begun and a worker carries it on, so tests wait for its end and read progress and
// errors from what the client's hooks recorded. Those records are cleared before another transfer
// is measured. In blocking mode the return value itself gives the outcome. Derived fixtures start
// the device with options that make it refuse chunks, unplug itself or answer slowly.
constexpr DWORD kChunk = dtp::DTP_CHUNK_SIZE;

// A missing file reads as an empty string. Where empty content is expected, a test needs a check
// that the file exists as well, as the one for empty files has.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The size is also the seed, so a given size yields the same bytes on each run and a failure can
// be repeated.
std::string RandomBytes(std::size_t size) {
    std::mt19937 random(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class TransferTest : public ::testing::Test {
protected:
    // Derived fixtures hand their device options through here; the plain fixture uses the empty
    // default that TEST_F needs.
    explicit TransferTest(std::vector<std::string> options = {}) : device(options) {}
    void SetUp() override {
        ASSERT_TRUE(device.Ready());
        ASSERT_TRUE(client.Connect()) << client.GetStringResult();
        local = device.Scratch("local");
        flash = device.Folder() / "My Flash Disk";
    }
    void TearDown() override { client.Close(); }

    DeviceProcess device;
    RecordingClient client;
    fs::path local;
    fs::path flash;
};

TEST_F(TransferTest, FilesOfEverySizeArriveWhole) {
    // The sizes around kChunk catch errors at the border: one byte less leaves a chunk not quite
    // full, the exact size must not need a further chunk, and one byte more needs a second chunk
    // of a single byte.
    const std::size_t sizes[] = {0, 1, kChunk - 1, kChunk, kChunk + 1, 600000, 20 * 1000 * 1000};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string bytes = RandomBytes(size);
        const std::string name = "f" + std::to_string(size);
        WriteAll(local / name, bytes);
        // Without this, the end of the previous transfer would still be on record when the next
        // one is waited for.
        client.ForgetHooks();
        const std::string remote = "\\My Flash Disk\\" + name;
        // True only says that the transfer was started. Failures on the way arrive through the
        // hooks, which is why Errors is checked after the wait.
        ASSERT_TRUE(client.Upload((local / name).c_str(), remote.c_str(), dtp::TRANSMIT_REPLACE));
        ASSERT_TRUE(client.WaitTransferEnd());
        EXPECT_TRUE(client.Errors().empty());
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on a mismatch, up
        // to 20 MB each.
        EXPECT_TRUE(ReadAll(flash / name) == bytes) << "contents differ";

        client.ForgetHooks();
        const fs::path back = local / (name + ".back");
        ASSERT_TRUE(client.Download(remote.c_str(), back.c_str(), dtp::TRANSMIT_REPLACE));
        ASSERT_TRUE(client.WaitTransferEnd());
        EXPECT_TRUE(client.Errors().empty());
        EXPECT_TRUE(ReadAll(back) == bytes) << "contents differ";
    }
}

TEST_F(TransferTest, ChunksFollowEachOtherAtTheirOffsets) {
    WriteAll(local / "six", RandomBytes(600000));
    ASSERT_TRUE(
        client.Upload((local / "six").c_str(), "\\My Flash Disk\\six", dtp::TRANSMIT_REPLACE));
    ASSERT_TRUE(client.WaitTransferEnd());
    // Progress reports the bytes done after each chunk, not where a chunk starts. 600000 bytes
    // take two full chunks and a last one that ends at the file size, in both directions.
    const std::vector<DWORD> offsets = {kChunk, 2 * kChunk, 600000};
    EXPECT_EQ(client.Progress(), offsets);
    client.ForgetHooks();
    ASSERT_TRUE(
        client.Download("\\My Flash Disk\\six", (local / "back").c_str(), dtp::TRANSMIT_REPLACE));
    ASSERT_TRUE(client.WaitTransferEnd());
    EXPECT_EQ(client.Progress(), offsets);
}

TEST_F(TransferTest, EmptyFilesReportOnceWithoutAWorker) {
    WriteAll(local / "empty", "");
    ASSERT_TRUE(
        client.Upload((local / "empty").c_str(), "\\My Flash Disk\\empty", dtp::TRANSMIT_REPLACE));
    // Read without waiting: the single report, with offset 0, must have been made by the time
    // Upload returns.
    EXPECT_EQ(client.Progress(), std::vector<DWORD>{0});
    EXPECT_TRUE(fs::exists(flash / "empty"));
    client.ForgetHooks();
    ASSERT_TRUE(
        client.Download("\\My Flash Disk\\empty", (local / "e2").c_str(), dtp::TRANSMIT_REPLACE));
    EXPECT_EQ(client.Progress(), std::vector<DWORD>{0});
    EXPECT_EQ(fs::file_size(local / "e2"), 0u);
}

TEST_F(TransferTest, BlockingModeReturnsWhenTheFileIsComplete) {
    client.SetBlocking(true);
    // Three full chunks and a last one of 17 bytes.
    const std::string bytes = RandomBytes(3 * kChunk + 17);
    WriteAll(local / "b", bytes);
    ASSERT_TRUE(client.Upload((local / "b").c_str(), "\\My Flash Disk\\b", dtp::TRANSMIT_REPLACE));
    // No wait is needed here, since Upload returned only after the device had the whole file.
    EXPECT_TRUE(ReadAll(flash / "b") == bytes) << "contents differ";
    ASSERT_TRUE(
        client.Download("\\My Flash Disk\\b", (local / "b2").c_str(), dtp::TRANSMIT_REPLACE));
    EXPECT_TRUE(ReadAll(local / "b2") == bytes) << "contents differ";
    // With blocking on, a missing remote file shows as a false return with the device's code, not
    // as a later hook.
    EXPECT_FALSE(
        client.Download("\\My Flash Disk\\none", (local / "n").c_str(), dtp::TRANSMIT_REPLACE));
    EXPECT_EQ(client.GetResult(), 0x8012u);
}

TEST_F(TransferTest, LocalFilesThatCannotBeUsedGiveCode5) {
    WriteAll(local / "kept", "mine");
    WriteAll(flash / "remote", "theirs");
    // The existing local file wins: the call fails and its content stays as it was.
    EXPECT_FALSE(client.Download("\\My Flash Disk\\remote", (local / "kept").c_str(),
                                 dtp::TRANSMIT_KEEP_EXISTING));
    EXPECT_EQ(client.GetResult(), 5u);
    EXPECT_EQ(ReadAll(local / "kept"), "mine");
    EXPECT_FALSE(
        client.Upload((local / "missing").c_str(), "\\My Flash Disk\\x", dtp::TRANSMIT_REPLACE));
    EXPECT_EQ(client.GetResult(), 5u);
    // The missing source is noticed before the device creates anything, so no empty target is left
    // behind.
    EXPECT_FALSE(fs::exists(flash / "x"));
    // 250 characters are still allowed for one file name on common Linux file systems, so it is
    // the length of the whole path, folder included, that the client refuses.
    const std::string longPath = (local / std::string(250, 'l')).string();
    EXPECT_FALSE(
        client.Download("\\My Flash Disk\\remote", longPath.c_str(), dtp::TRANSMIT_REPLACE));
    EXPECT_EQ(client.GetResult(), 5u);
}

class RefusingDeviceTest : public TransferTest {
protected:
    RefusingDeviceTest() : TransferTest({"--refuse-chunks", "9"}) {}
};

TEST_F(RefusingDeviceTest, RefusedChunkEndsTheUpload) {
    WriteAll(local / "r", RandomBytes(600000));
    // The start of the upload is accepted, so this returns true. The refusal comes only with the
    // chunks.
    ASSERT_TRUE(client.Upload((local / "r").c_str(), "\\My Flash Disk\\r", dtp::TRANSMIT_REPLACE));
    ASSERT_TRUE(client.WaitTransferEnd());
    // One error alone, although the file has three chunks: the first refusal ends the transfer.
    // The device was started with 9 and the client reports 0x8009.
    EXPECT_EQ(client.Errors(), std::vector<DWORD>{0x8009});
    EXPECT_EQ(client.GetResult(), 0x8009u);
    EXPECT_STREQ(client.GetStringResult(), "WriteFile Failure");
    client.SetBlocking(true);
    // The same refusal in blocking mode turns into a false return.
    EXPECT_FALSE(client.Upload((local / "r").c_str(), "\\My Flash Disk\\r", dtp::TRANSMIT_REPLACE));
}

class UnpluggedDeviceTest : public TransferTest {
protected:
    // The limit lies well below the 3000000 bytes of the test file, so the link breaks while the
    // download is running.
    UnpluggedDeviceTest() : TransferTest({"--unplug-after", "700000"}) {}
};

TEST_F(UnpluggedDeviceTest, UnplugDuringDownloadClosesTheChannel) {
    WriteAll(flash / "u", RandomBytes(3000000));
    ASSERT_TRUE(
        client.Download("\\My Flash Disk\\u", (local / "u").c_str(), dtp::TRANSMIT_REPLACE));
    ASSERT_TRUE(client.WaitTransferEnd());
    // 17 comes from the client itself, as the device is gone and can send no code of its own. The
    // client must also close its channel, and the device process must end normally.
    EXPECT_EQ(client.Errors(), std::vector<DWORD>{17});
    EXPECT_STREQ(client.GetStringResult(), "Transmit Disconnect");
    EXPECT_FALSE(client.ChannelOpen());
    EXPECT_EQ(device.Wait(), 0);
}

class SlowDeviceTest : public TransferTest {
protected:
    SlowDeviceTest() : TransferTest({"--speed", "2000000"}) {}

    // Cancels from a third thread once the transfer has made progress.
    void CancelMidway(bool deletePartial) {
        // After one full chunk the transfer is surely under way and a partial file exists, while
        // most of the ten chunks are still to come.
        ASSERT_TRUE(client.WaitProgress(kChunk));
        const Clock::time_point start = Clock::now();
        // The cancel comes from neither the test's thread nor the transfer's worker. Joining at
        // once makes the time measured below that of the Cancel call.
        std::thread canceller([&] { client.Cancel(deletePartial); });
        canceller.join();
        // Cancel is expected to hold its caller for at least a second, and it must not count as a
        // transfer error.
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1000));
        EXPECT_TRUE(client.Errors().empty());
    }
};

TEST_F(SlowDeviceTest, CancelledDownloadDeletesOrKeepsThePartialFile) {
    WriteAll(flash / "big", RandomBytes(10 * kChunk));
    for (bool deletePartial : {true, false}) {
        SCOPED_TRACE(deletePartial);
        client.ForgetHooks();
        // The bool turns into 1 or 0, so the rounds write to "big1" and "big0" and the second
        // cannot find the first one's file.
        const fs::path target = local / ("big" + std::to_string(deletePartial));
        ASSERT_TRUE(client.Download("\\My Flash Disk\\big", target.c_str(), dtp::TRANSMIT_REPLACE));
        CancelMidway(deletePartial);
        EXPECT_EQ(fs::exists(target), !deletePartial);
        if (!deletePartial) {
            // A kept file must be shorter than the whole, or the cancel came too late to test
            // anything.
            EXPECT_LT(fs::file_size(target), 10u * kChunk);
        }
        // Connecting again shows that the link survives a cancel and gives the next round a fresh
        // start.
        ASSERT_TRUE(client.Connect());
    }
}

TEST_F(SlowDeviceTest, CancelledUploadTellsTheDevice) {
    WriteAll(local / "up", RandomBytes(10 * kChunk));
    for (bool deletePartial : {true, false}) {
        SCOPED_TRACE(deletePartial);
        client.ForgetHooks();
        const std::string name = "up" + std::to_string(deletePartial);
        ASSERT_TRUE(client.Upload((local / "up").c_str(), ("\\My Flash Disk\\" + name).c_str(),
                                  dtp::TRANSMIT_REPLACE));
        CancelMidway(deletePartial);
        // `deletePartial` concerns the receiving side only; the local source stays in both rounds.
        EXPECT_TRUE(fs::exists(local / "up"));
        ASSERT_TRUE(client.Connect()); // the device has handled the cancel by now
        EXPECT_EQ(fs::exists(flash / name), !deletePartial);
    }
}

// A device on a link of 2 MB/s with 40 ms each way: a chunk's answer may come only
// after the chunk or its request has crossed and the answer has come back, however
// early the simulator works on it.
class EmulatedLinkTest : public TransferTest {
protected:
    // These two must match the options passed to the device below, or LeastTime computes the bound
    // for another link.
    static constexpr double kBytesPerSecond = 2'000'000;
    static constexpr auto kLatency = std::chrono::milliseconds(40);
    EmulatedLinkTest() : TransferTest({"--speed", "2000000", "--latency", "40"}) {}

    // The least time a transfer of `size` bytes in whole chunks can take.
    static Clock::duration LeastTime(std::size_t size) {
        const auto wire =
            std::chrono::duration<double>(static_cast<double>(size) / kBytesPerSecond);
        // Rounded up, as a partly filled chunk also costs a round trip: 600000 bytes make 3
        // chunks.
        const std::size_t chunks = (size + kChunk - 1) / kChunk;
        // For 600000 bytes: 0.3 s on the wire plus 3 round trips of 80 ms, 540 ms in all. Headers
        // are left out, so the true time can only be longer.
        return std::chrono::duration_cast<Clock::duration>(wire) + 2 * kLatency * chunks;
    }
};

TEST_F(EmulatedLinkTest, AnswersWaitForTheEmulatedLink) {
    const std::string bytes = RandomBytes(600000);
    WriteAll(local / "six", bytes);
    // The clock starts before the call, as the opening request is part of the transfer. Only a
    // lower bound is checked, so a loaded machine cannot make the test fail by being slow.
    Clock::time_point start = Clock::now();
    ASSERT_TRUE(
        client.Upload((local / "six").c_str(), "\\My Flash Disk\\six", dtp::TRANSMIT_REPLACE));
    ASSERT_TRUE(client.WaitTransferEnd());
    EXPECT_GE(Clock::now() - start, LeastTime(bytes.size()));
    EXPECT_TRUE(client.Errors().empty());
    EXPECT_TRUE(ReadAll(flash / "six") == bytes) << "contents differ";

    client.ForgetHooks();
    start = Clock::now();
    ASSERT_TRUE(
        client.Download("\\My Flash Disk\\six", (local / "back").c_str(), dtp::TRANSMIT_REPLACE));
    ASSERT_TRUE(client.WaitTransferEnd());
    EXPECT_GE(Clock::now() - start, LeastTime(bytes.size()));
    EXPECT_TRUE(client.Errors().empty());
    EXPECT_TRUE(ReadAll(local / "back") == bytes) << "contents differ";
}

} // namespace

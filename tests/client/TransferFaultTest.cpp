// Uploads and downloads against a scripted hostile or faulty device: unasked and
// misplaced packets, answers that contradict themselves, a link that keeps failing,
// a device that goes quiet, a lost last acknowledgement; and downloads onto a disk
// that fills up.
#include "FakeDevice.h"
#include "RecordingClient.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <utility>

namespace {

namespace fs = std::filesystem;
using dtp::DtpCommonHeader;

// Runs a recording client against a fake device whose script is called with a request and sends
// whatever packets it likes in return. A download starts with an answer giving size and chunk
// count, after which the client asks for chunks by offset in `value`; an uploaded chunk has its
// offset in `param` and its length in `value`, and its acknowledgement names the offset reached.
// The tests then compare result codes, reported progress, files on disk and the number of requests
// the device received. Scripts own what they capture, since they can outlive the pass that set
// them.
constexpr DWORD kChunk = dtp::DTP_CHUNK_SIZE;
constexpr BYTE kData = dtp::DTP_FLAG_TO_CLIENT | dtp::DTP_FLAG_DATA;

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The first term alone repeats every 256 bytes, so data from a wrong offset could look
        // right. The second shifts it: byte 0 is 0, while byte 1024 is 13312 + 1, which is 1 after
        // the cut to a char.
        bytes[i] = static_cast<char>(i * 13 + i / 977);
    }
    return bytes;
}

// A file that is missing or cannot be opened reads as an empty string, so a comparison with the
// expected contents fails instead of the helper.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A packet with `param` and `value` and then `count` bytes of `data` from `offset`.
FakeDevice::Packet Words(BYTE type, DWORD param, DWORD value, const std::string& data = {},
                         DWORD offset = 0, DWORD count = 0) {
    // Eight bytes hold the two words, each copied in the machine's own byte order; the data
    // follows directly.
    std::vector<BYTE> block(8 + count);
    std::memcpy(block.data(), &param, 4);
    std::memcpy(block.data() + 4, &value, 4);
    if (count > 0) {
        std::memcpy(block.data() + 8, data.data() + offset, count);
    }
    return FakeDevice::Block(type, block);
}

// The offset is both declared and used to pick the bytes, so a misplaced chunk still carries the
// right data for the place it names. Only its position can give it away.
FakeDevice::Packet Chunk(const std::string& file, DWORD offset, DWORD count) {
    return Words(dtp::DTP_DownloadChunk, offset, count, file, offset, count);
}

FakeDevice::Packet RightChunk(const std::string& file, DWORD offset) {
    // The last chunk is cut to the rest of the file: with kChunk + 1000 bytes, offset kChunk gives
    // 1000. The offset must not be past the end, or the unsigned subtraction wraps; the scripts
    // test it first.
    return Chunk(file, offset, std::min<DWORD>(kChunk, static_cast<DWORD>(file.size()) - offset));
}

FakeDevice::Packet DownloadAnswer(const std::string& file) {
    const auto size = static_cast<DWORD>(file.size());
    // The chunk count is rounded up: kChunk + 1000 bytes make 2 chunks, and exactly 2 * kChunk
    // also make 2.
    return FakeDevice::Answer(dtp::DTP_Download, size, (size + kChunk - 1) / kChunk, kData);
}

// Counts over the whole list it is given. A test that runs several transfers on one device has to
// subtract the count from before.
std::size_t CountOfType(const std::vector<FakeDevice::Packet>& packets, BYTE type) {
    return static_cast<std::size_t>(
        std::count_if(packets.begin(), packets.end(), [&](const auto& p) {
            return reinterpret_cast<const DtpCommonHeader*>(p.data())->type == type;
        }));
}

// A device that serves `file` chunk by chunk, as asked, the chunks before `end`.
FakeDevice::Script Serving(const std::string& file, std::size_t end = SIZE_MAX) {
    // The file is captured by value so that the script does not depend on the caller's string. A
    // request at the file's size, the client's closing word, gets no answer, and neither does one
    // at or after `end`, which makes the device go quiet.
    return [file, end](const DtpCommonHeader& request, FakeDevice& self) {
        if (request.type == dtp::DTP_Download) {
            self.Send(DownloadAnswer(file));
        } else if (request.type == dtp::DTP_DownloadChunk && request.value < file.size() &&
                   request.value < end) {
            self.Send(RightChunk(file, request.value));
        }
    };
}

// Serves `file`, but the first chunk it sends breaks on the wire (the link
// resets) and the one sent in its place carries `resent`: different bytes stand
// for a corruption that the packets' word sum let through. Later chunks, those
// of a read-back included, are right.
FakeDevice::Script ServingAfterAReset(const std::string& file, const std::string& resent) {
    // The counter sits behind a pointer because the lambda cannot change its own captures, and
    // copies of the script must share one count.
    auto chunksSent = std::make_shared<std::atomic<int>>(0);
    return [file, resent, chunksSent](const DtpCommonHeader& request, FakeDevice& self) {
        if (request.type == dtp::DTP_Download) {
            self.Send(DownloadAnswer(file));
        } else if (request.type == dtp::DTP_DownloadChunk && request.value < file.size()) {
            // Counts chunks sent, not offsets: number 0 is the broken one, number 1 its
            // replacement, and from number 2 on the bytes come from `file`.
            const int sent = (*chunksSent)++;
            FakeDevice::Packet chunk = RightChunk(sent == 1 ? resent : file, request.value);
            if (sent == 0) {
                // The bit is flipped after the packet was built, so its checksum no longer
                // matches. The bytes in `resent` go in before that and therefore pass.
                chunk[40] ^= 1;
            }
            self.Send(chunk);
        }
    };
}

dtp::CSha256::Digest DigestOf(const std::string& bytes) {
    dtp::CSha256 sum;
    sum.Update(bytes.data(), bytes.size());
    return sum.Finish();
}

// Looks at the local file each time a chunk is reported written.
class DiskWatchingClient : public RecordingClient {
public:
    explicit DiskWatchingClient(fs::path target) : m_target(std::move(target)) {}
    // Shutdown has to come here, while the override is still in force and the members it uses
    // still exist; in the base destructor both would be gone.
    ~DiskWatchingClient() override { Shutdown(); }
    // For each progress report: the bytes it counts and the bytes then on disk.
    std::vector<std::pair<DWORD, std::string>> Seen() {
        // Returns a copy made under the lock, so the caller can walk it while reports may still be
        // added.
        std::lock_guard lock(m_seenLock);
        return m_seen;
    }

protected:
    void OnReceiveData(const dtp::DtpTransFile& transfer) override {
        {
            // The file is read inside the hook, before the report is passed on, which ties the
            // contents to that very report. The lock is released before the base class runs.
            std::lock_guard lock(m_seenLock);
            m_seen.emplace_back(transfer.offset, ReadAll(m_target));
        }
        RecordingClient::OnReceiveData(transfer);
    }

private:
    fs::path m_target;
    std::mutex m_seenLock;
    std::vector<std::pair<DWORD, std::string>> m_seen;
};

// Limits the size of files this process may write, as a full disk would, for the
// life of the scope; the signal that would end the process is ignored so that the
// write fails instead.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // The signal is ignored before the limit drops, so no write can meet the limit with the
        // default action still set.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Only the soft limit is lowered. An unprivileged process can raise it again up to the
        // untouched hard limit, which the destructor relies on.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // Undone in reverse: the limit goes back first, then the handler.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // A copy would restore the old limit when it died, while the first object still counts on the
    // new one.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

class TransferFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(client.Open(device.Path().c_str()));
        char name[] = "/tmp/kivo-fault-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override {
        // The client is closed before the folder it writes into is deleted.
        client.Close();
        fs::remove_all(folder);
    }

    // Runs a transfer on the worker and waits for its end; a transfer that never
    // ends is cancelled and counts as a failure of the test.
    void WaitForEnd() {
        // Cancelling comes before the assertion because a failed ASSERT leaves this helper at
        // once. It leaves only the helper: the calling test goes on to its own checks.
        const bool ended = client.WaitTransferEnd(120000);
        if (!ended) {
            client.Cancel(false);
        }
        ASSERT_TRUE(ended) << "the transfer never ended";
    }

    // Declared before the client and so destroyed after it: the device end outlives its user.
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
            // This names the whole file as acknowledged before any chunk has come. If the download
            // took it for its own progress, it would count bytes that were never written.
            self.Send(FakeDevice::Answer(dtp::DTP_UploadChunk, 0, DWORD(file.size())));
            self.Send(RightChunk(file, request.value));
        }
    });
    // In blocking mode Download returns only once the transfer has ended, so the file can be
    // checked right away.
    client.SetBlocking(true);
    ASSERT_TRUE(client.Download("\\a.bin", (folder / "a.bin").c_str(), dtp::TRANSMIT_REPLACE));
    // Compared inside EXPECT_TRUE so that a failure does not print both files in full.
    EXPECT_TRUE(ReadAll(folder / "a.bin") == file) << "contents differ";
}

TEST_F(TransferFaultTest, DownloadAnswerThatContradictsItselfFails) {
    // A size of zero means there is nothing to fetch, whereas 600000 bytes in one chunk and 1000
    // bytes in two disagree with the rounded-up chunk count.
    const std::vector<std::pair<FakeDevice::Packet, DWORD>> answers = {
        {FakeDevice::Answer(dtp::DTP_Download, 0, 0), dtp::RESULT_NO_DATA},
        {FakeDevice::Answer(dtp::DTP_Download, 600000, 1, kData), dtp::RESULT_BAD_ANSWER},
        {FakeDevice::Answer(dtp::DTP_Download, 1000, 2, kData), dtp::RESULT_BAD_ANSWER},
    };
    for (const auto& [answer, code] : answers) {
        device.SetScript([answer](const DtpCommonHeader&, FakeDevice& self) { self.Send(answer); });
        // The refusal comes from Download itself, before a transfer starts, so there is no end to
        // wait for.
        EXPECT_FALSE(client.Download("\\a.bin", (folder / "a.bin").c_str(), dtp::TRANSMIT_REPLACE));
        EXPECT_EQ(client.GetResult(), code);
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
        // Each of these three differs from the wanted chunk in one respect: the start, the length,
        // or a declared count of 8 more bytes than the packet holds.
        self.Send(Chunk(file, offset + 2, right - 2)); // misplaced
        self.Send(Chunk(file, offset, right - 1));     // short
        self.Send(Words(dtp::DTP_DownloadChunk, offset, right + 8, file, offset,
                        right)); // count past the data
        // Leaves the client time to act on a wrong packet. Had one woken it, a repeated request
        // would show in the count below.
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
    // Without blocking, true only means that the transfer started; its failure shows in Errors
    // after the end.
    ASSERT_TRUE(client.Download("\\a.bin", (folder / "a.bin").c_str(), dtp::TRANSMIT_REPLACE));
    WaitForEnd();
    EXPECT_EQ(client.Errors(), std::vector<DWORD>{dtp::RESULT_RETRIES_EXHAUSTED});
    // The file fits in one chunk, so every request is a try at the same one, and the first request
    // counts as a try.
    EXPECT_EQ(CountOfType(device.Received(), dtp::DTP_DownloadChunk),
              dtp::CDtpClient::kMaxChunkTries);
}

TEST_F(TransferFaultTest, DownloadGivesUpWhenTheDeviceStopsSending) {
    const std::string file = Pattern(kChunk * 2);
    device.SetScript([file](const DtpCommonHeader& request, FakeDevice& self) {
        if (request.type == dtp::DTP_Download) {
            self.Send(DownloadAnswer(file));
        } else if (request.type == dtp::DTP_DownloadChunk && request.value == 0) {
            // Only the chunk at offset 0 is served. The request at kChunk meets silence, not an
            // error, which is why the expected code differs from that of exhausted retries.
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
            // The first answer lies past the end of the file, the second one byte into the chunk,
            // and the third at its end. For the last chunk that is kChunk + 3000, the file's size.
            self.Send(FakeDevice::Answer(request.type, 0, DWORD(file.size()) + 5000));
            self.Send(FakeDevice::Answer(request.type, 0, request.param + 1));
            self.Send(FakeDevice::Answer(request.type, 0, request.param + request.value));
        }
    });
    client.SetBlocking(true);
    ASSERT_TRUE(client.Upload((folder / "up.bin").c_str(), "\\up.bin", dtp::TRANSMIT_REPLACE));
    // One packet for each chunk shows that the stray answers neither skipped data nor caused a
    // repeat.
    EXPECT_EQ(CountOfType(device.Received(), dtp::DTP_UploadChunk), 2u);
    EXPECT_EQ(client.AcknowledgedOffset(), file.size());
}

TEST_F(TransferFaultTest, UploadRequestWhoseAnswerWasBrokenIsSentAgain) {
    const std::string file = Pattern(3000);
    std::ofstream(folder / "up.bin", std::ios::binary) << file;
    auto requests = std::make_shared<std::atomic<int>>(0);
    device.SetScript([requests](const DtpCommonHeader& request, FakeDevice& self) {
        FakeDevice::Packet answer = FakeDevice::Answer(request.type, 0);
        // The type is tested first, so only upload requests are counted. The first sees 0 and gets
        // the broken answer, the second sees 1 and gets a whole one.
        if (request.type == dtp::DTP_Upload && (*requests)++ == 0) {
            answer[12] ^= 1; // the checksum fails: the link resets
        } else if (request.type == dtp::DTP_UploadChunk) {
            answer = FakeDevice::Answer(request.type, 0, request.param + request.value);
        }
        self.Send(answer);
    });
    client.SetBlocking(true);
    ASSERT_TRUE(client.Upload((folder / "up.bin").c_str(), "\\up.bin", dtp::TRANSMIT_REPLACE));
    EXPECT_EQ(requests->load(), 2);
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
        // Clears what the hooks recorded, so that the checks below see this pass alone.
        client.ForgetHooks();
        // The script may still run after this pass: it owns what it uses.
        auto chunks = std::make_shared<std::atomic<int>>(0);
        const FakeDevice::Script holding = Serving(file);
        // The first data packet raises the count to 1, matches no branch and gets no answer. When
        // it is sent again the count is 2 and the device refuses it, which leaves the client to
        // ask for the file's attributes.
        device.SetScript([c, chunks, holding](const DtpCommonHeader& request, FakeDevice& self) {
            if (request.type == dtp::DTP_Download || request.type == dtp::DTP_DownloadChunk) {
                holding(request, self); // the read-back that verifies the upload
            } else if (request.type == dtp::DTP_Upload) {
                self.Send(FakeDevice::Answer(request.type, 0));
            } else if (request.type == dtp::DTP_UploadChunk && ++*chunks > 1) {
                // The first acknowledgement was lost; the device no longer expects data.
                self.Send(FakeDevice::Answer(request.type, dtp::DTP_RESULT_NoConnection));
            } else if (request.type == dtp::DTP_GetFileAttributesEx) {
                WIN32_FILE_ATTRIBUTE_DATA data{};
                // The remaining fields stay zero. A size of 1000 equals the local file and lets
                // the upload go on to its read-back; 999 does not, and the refusal stands.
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
            // No acknowledgement ever named this offset: the last report follows from the
            // confirmation.
            EXPECT_EQ(client.Progress().back(), file.size());
            EXPECT_TRUE(client.LastTransferVerifiedAfterReset());
        } else {
            // A result sent by the device is kept with DTP_DEVICE_CODE added, which sets it apart
            // from the client's own codes.
            EXPECT_EQ(client.GetResult(), dtp::DTP_RESULT_NoConnection | dtp::DTP_DEVICE_CODE);
        }
    }
}

TEST_F(TransferFaultTest, DownloadThatMetAResetIsVerifiedBeforeItCounts) {
    const std::string file = Pattern(kChunk + 3000);
    std::string escaped = file;
    // Byte 100 lies in the first chunk, the one that is sent twice, so the change reaches the
    // local file. The read-back gets the true bytes and the two copies differ.
    escaped[100] ^= 0x20;
    struct Case {
        const char* name;
        std::string resent;
        bool complete;
    };
    const Case cases[] = {{"the chunk came again whole", file, true},
                          {"a corruption passed the word sum", escaped, false}};
    client.SetBlocking(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.ForgetHooks();
        // A new script for each case starts its chunk count at 0, so both cases meet the reset.
        device.SetScript(ServingAfterAReset(file, c.resent));
        const fs::path target = folder / "a.bin";
        EXPECT_EQ(client.Download("\\a.bin", target.c_str(), dtp::TRANSMIT_REPLACE), c.complete);
        // True in both cases: the flag tells that the verification ran, not that the copies
        // matched.
        EXPECT_TRUE(client.LastTransferVerifiedAfterReset());
        const auto progress = client.Progress();
        // Progress must not reach the full size when the copies differ, or a listener would take
        // the file as complete. The empty list is tested first because back() needs an element.
        const bool reportedWhole = !progress.empty() && progress.back() == file.size();
        EXPECT_EQ(reportedWhole, c.complete);
        if (c.complete) {
            EXPECT_TRUE(ReadAll(target) == file) << "contents differ";
            EXPECT_TRUE(client.Errors().empty());
        } else {
            EXPECT_EQ(client.GetResult(), dtp::RESULT_LOCAL_COPY_DIFFERS);
            EXPECT_EQ(client.Errors(), std::vector<DWORD>{dtp::RESULT_LOCAL_COPY_DIFFERS});
        }
    }
}

TEST_F(TransferFaultTest, CleanTransferIsNotReadBack) {
    const std::string file = Pattern(kChunk + 3000);
    device.SetScript(Serving(file));
    client.SetBlocking(true);
    ASSERT_TRUE(client.Download("\\a.bin", (folder / "a.bin").c_str(), dtp::TRANSMIT_REPLACE));
    EXPECT_FALSE(client.LastTransferVerifiedAfterReset());
    // A read-back opens with a download request of its own, so a single one proves that none took
    // place.
    EXPECT_EQ(CountOfType(device.Received(), dtp::DTP_Download), 1u);
}

TEST_F(TransferFaultTest, UploadThatMetAResetAndArrivedChangedFails) {
    const std::string file = Pattern(kChunk + 3000);
    std::ofstream(folder / "up.bin", std::ios::binary) << file;
    // The device keeps what arrives; the first acknowledgement breaks on the wire,
    // and the chunk sent again arrives with a byte changed past the word sum.
    auto held = std::make_shared<std::string>(file.size(), '\0');
    auto chunks = std::make_shared<std::atomic<int>>(0);
    device.SetScript([held, chunks](const DtpCommonHeader& request, FakeDevice& self) {
        // In an upload chunk the offset and length are in the header, and the file's bytes begin
        // right behind it.
        const auto* data = reinterpret_cast<const char*>(&request) + dtp::DTP_HEADER_SIZE;
        if (request.type == dtp::DTP_Upload) {
            self.Send(FakeDevice::Answer(request.type, 0));
        } else if (request.type == dtp::DTP_UploadChunk) {
            // Arrival 0 is stored right but its acknowledgement breaks; arrival 1 is the same
            // chunk again, stored with its first byte changed; arrival 2 is the second chunk, left
            // as it is.
            const int arrival = (*chunks)++;
            // Replaces as many bytes as it writes, so a repeated chunk overwrites the earlier one
            // and the size stays the same.
            held->replace(request.param, request.value, data, request.value);
            (*held)[request.param] ^= arrival == 1 ? 0x20 : 0;
            FakeDevice::Packet ack =
                FakeDevice::Answer(request.type, 0, request.param + request.value);
            ack[12] ^= arrival == 0 ? 1 : 0;
            self.Send(ack);
        } else {
            // Built anew for each request from the bytes now held, so the read-back sees the
            // changed byte.
            Serving (*held)(request, self);
        }
    });
    client.SetBlocking(true);
    EXPECT_FALSE(client.Upload((folder / "up.bin").c_str(), "\\up.bin", dtp::TRANSMIT_REPLACE));
    EXPECT_TRUE(client.LastTransferVerifiedAfterReset());
    // Each chunk was acknowledged in the end, so only the read-back could find the difference.
    EXPECT_EQ(client.GetResult(), dtp::RESULT_DEVICE_COPY_DIFFERS);
    EXPECT_STREQ(client.GetStringResult(),
                 "verification failed: the copy on the device differs from the PC's");
}

TEST_F(TransferFaultTest, ReadBackTriesAgainAndComparesTheSizeFirst) {
    const std::string file = Pattern(kChunk + 500);
    // Here the reset hits the read-back itself, and the same bytes come again: the digest must
    // count the chunk once.
    device.SetScript(ServingAfterAReset(file, file));
    dtp::CSha256::Digest digest{};
    ASSERT_TRUE(client.RemoteFileDigest("\\a.bin", digest, file.size()));
    EXPECT_EQ(digest, DigestOf(file));

    device.SetScript(Serving(file));
    // The list keeps the packets of the first read-back, so the check below starts after them.
    const std::size_t before = device.Received().size();
    // One byte more than the device announces is enough to refuse the copy before any data is
    // fetched.
    EXPECT_FALSE(client.RemoteFileDigest("\\a.bin", digest, file.size() + 1));
    EXPECT_EQ(client.GetResult(), dtp::RESULT_DEVICE_COPY_DIFFERS);
    // Only asked-for chunks count: the end of the first read-back may still be told.
    const auto after = device.Received();
    EXPECT_TRUE(std::none_of(after.begin() + static_cast<long>(before), after.end(),
                             [&](const FakeDevice::Packet& p) {
                                 const auto* h = reinterpret_cast<const DtpCommonHeader*>(p.data());
                                 return h->type == dtp::DTP_DownloadChunk && h->value < file.size();
                             }));

    device.SetScript([](const DtpCommonHeader& request, FakeDevice& self) {
        // Size 0 with a chunk count of 0xFFFF: the missing size decides, whatever the count says.
        self.Send(FakeDevice::Answer(request.type, 0, 0xFFFF));
    });
    EXPECT_FALSE(client.RemoteFileDigest("\\a.bin", digest));
    EXPECT_EQ(client.GetResult(), dtp::RESULT_NO_DATA);
}

TEST(DownloadProgress, EachReportFollowsTheWritingOfItsChunk) {
    FakeDevice device;
    char name[] = "/tmp/kivo-fault-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const fs::path target = fs::path(name) / "a.bin";
    const std::string file = Pattern(2 * kChunk + 777);
    device.SetScript(Serving(file));
    {
        // The inner scope destroys the client before its folder is removed and before the device
        // goes.
        DiskWatchingClient client(target);
        ASSERT_TRUE(client.Open(device.Path().c_str()));
        ASSERT_TRUE(client.Download("\\a.bin", target.c_str(), dtp::TRANSMIT_REPLACE));
        ASSERT_TRUE(client.WaitTransferEnd(120000));
        const auto seen = client.Seen();
        // 2 * kChunk + 777 bytes make three chunks, so reports are due at kChunk, 2 * kChunk and
        // the full size.
        ASSERT_EQ(seen.size(), 3u);
        for (const auto& [offset, onDisk] : seen) {
            // The disk must hold exactly the bytes counted: fewer would mean a report ahead of its
            // write, more a report that came late.
            EXPECT_TRUE(onDisk == file.substr(0, offset)) << "at " << offset;
        }
        EXPECT_EQ(seen.back().first, file.size());
        client.Close();
    }
    fs::remove_all(name);
}

TEST_F(TransferFaultTest, ChunkThatCannotBeWrittenEndsTheDownload) {
    const std::string file = Pattern(3 * kChunk);
    // The third chunk is asked for but never comes: no one would read it.
    device.SetScript(Serving(file, 2 * kChunk));
    const fs::path target = folder / "full.bin";
    for (const bool blocking : {true, false}) {
        SCOPED_TRACE(blocking);
        client.ForgetHooks();
        client.SetBlocking(blocking);
        // The device's list grows over both passes, so the count before this one is subtracted
        // later.
        const std::size_t asked = CountOfType(device.Received(), dtp::DTP_DownloadChunk);
        {
            // Room for the first chunk and part of the second.
            const FileSizeLimit limit(kChunk + 1000);
            // The limit holds for the whole process, so its scope covers just the transfer. The
            // first chunk fits; the second finds room for 1000 bytes.
            const bool started = client.Download("\\a.bin", target.c_str(), dtp::TRANSMIT_REPLACE);
            // A blocking call returns the failure itself; otherwise the start succeeds and the
            // failure comes later.
            EXPECT_EQ(started, !blocking);
            if (!blocking) {
                WaitForEnd();
            }
        }
        EXPECT_EQ(client.GetResult(), dtp::RESULT_LOCAL_WRITE_FAILED);
        EXPECT_STREQ(client.GetStringResult(), "WriteFile Failure");
        EXPECT_EQ(client.Errors(), std::vector<DWORD>{dtp::RESULT_LOCAL_WRITE_FAILED});
        // The second chunk was written only in part, so it is not reported.
        EXPECT_EQ(client.Progress(), std::vector<DWORD>{kChunk});
        // The first two chunks and the third, asked for while the second was being
        // written; nothing is asked for again.
        device.WaitReceived(device.Received().size() + 1, 1000);
        EXPECT_EQ(CountOfType(device.Received(), dtp::DTP_DownloadChunk) - asked, 3u);
        // How much of the second chunk stays on disk is left open; what is there must be the
        // beginning of the file.
        EXPECT_TRUE(ReadAll(target) == file.substr(0, fs::file_size(target)));
    }
}

} // namespace

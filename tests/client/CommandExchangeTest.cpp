// The command exchange against a scripted device: answers, refusals, time-outs,
// wake-ups without an answer, and the reading of answers with data.
#include "FakeDevice.h"
#include "RecordingClient.h"
#include "WireListing.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// Each test gets its own device and an open channel, but no session: a test that needs Connect
// calls it itself. Until a script is set, requests go unanswered, which the time-out tests rely
// on.
class CommandExchangeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(client.Open(device.Path().c_str())); }
    void TearDown() override { client.Close(); }

    // Answers every request with `answer` of the request's type.
    void AnswerWith(std::function<FakeDevice::Packet(BYTE type)> answer) {
        // The device runs the script after this function has returned, so the callable is captured
        // by copy; a reference to the parameter would dangle.
        device.SetScript([answer](const dtp::DtpCommonHeader& request, FakeDevice& self) {
            self.Send(answer(request.type));
        });
    }

    // Members are destroyed in reverse order, so the client goes before the device it talks to.
    // Keep this order.
    FakeDevice device;
    RecordingClient client;
};

TEST_F(CommandExchangeTest, ConnectSucceedsOnAnswerZero) {
    AnswerWith([](BYTE type) { return FakeDevice::Answer(type, 0); });
    EXPECT_TRUE(client.Connect());
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(client.GetResult(), 0u);
    const auto sent = device.Received();
    ASSERT_EQ(sent.size(), 1u);
    // Byte 4 holds the packet length, 0x0C for 12 bytes, and byte 9 the type. Read as
    // little-endian 16-bit words, 0x345E + 0x0014 + 0x000C + 0xCB82 is 0x10000, so the whole
    // packet sums to zero in 16 bits.
    const std::vector<BYTE> connect = {0x5E, 0x34, 0x14, 0x00, 0x0C, 0x00,
                                       0x00, 0x00, 0x00, 0x00, 0x82, 0xCB};
    EXPECT_EQ(sent[0], connect);
}

TEST_F(CommandExchangeTest, TimeOutGivesCode19AndConnectClosesTheChannel) {
    client.SetTimeout(50);
    EXPECT_FALSE(client.Connect());
    // The time-out is the client's own finding, so the code comes without bit 15, unlike a refusal
    // by the device.
    EXPECT_EQ(client.GetResult(), static_cast<DWORD>(dtp::DTP_RESULT_CommandTimeOut));
    EXPECT_STREQ(client.GetStringResult(), "Command Time Out");
    EXPECT_FALSE(client.ChannelOpen());
}

// The device's code 12 is reported as 0x8000 | 12 = 0x800C, which keeps it apart from codes the
// client sets itself. The message is still that of code 12.
TEST_F(CommandExchangeTest, RefusalCarriesBit15) {
    AnswerWith([](BYTE type) { return FakeDevice::Answer(type, 12); });
    EXPECT_FALSE(client.RemoteCreateDirectory("\\My Flash Disk\\New"));
    EXPECT_EQ(client.GetResult(), 0x800Cu);
    EXPECT_STREQ(client.GetStringResult(), "CreateDirectory Failure");
}

TEST_F(CommandExchangeTest, AnswerWithDataReducesTheCapacity) {
    AnswerWith([](BYTE type) { return FakeDevice::Block(type, {1, 2, 3, 4}); });
    // The nines reveal any write past the answer: four bytes arrive for a buffer of eight, and the
    // last four must keep their value.
    BYTE result[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(client.CommandResult(dtp::DTP_GetDiskFreeSpace, result, sizeof(result)));
    const BYTE expected[8] = {1, 2, 3, 4, 9, 9, 9, 9};
    EXPECT_EQ(0, std::memcmp(result, expected, 8));
    // No file is opened here. The handle is just a number that travels in the header's param
    // field, which is why 7 is expected there below.
    void* file = reinterpret_cast<void*>(7);
    BYTE data[100] = {};
    // The return value counts the bytes that arrived, not those asked for. The request field keeps
    // only 16 bits of the size: 70000 - 65536 = 4464.
    EXPECT_EQ(client.RemoteReadFile(file, data, 70000), 4u);
    const auto sent = device.Received();
    ASSERT_EQ(sent.size(), 2u);
    const auto* read = reinterpret_cast<const dtp::DtpCommonHeader*>(sent[1].data());
    EXPECT_EQ(read->param, 7u);
    EXPECT_EQ(read->value, 4464u); // 70000 taken as 16 bits
}

TEST_F(CommandExchangeTest, AnswersOfAnotherTypeAreIgnored) {
    client.SetTimeout(200);
    // The answer reports success but names another command. Accepting it would let a stray packet
    // complete the wrong request, so the call has to run into its time-out.
    AnswerWith([](BYTE) { return FakeDevice::Answer(dtp::DTP_DeleteFile, 0); });
    EXPECT_FALSE(client.RemoteCreateDirectory("\\a"));
    EXPECT_EQ(client.GetResult(), static_cast<DWORD>(dtp::DTP_RESULT_CommandTimeOut));
}

TEST_F(CommandExchangeTest, UploadAcknowledgementWithoutAnUploadIsIgnored) {
    device.SetScript([](const dtp::DtpCommonHeader& request, FakeDevice& self) {
        // The stray acknowledgement goes out ahead of the real answer on the same stream, so it
        // has already been passed when Connect returns. Its offset 123456 must not be recorded,
        // nor may its code 0 complete the request.
        self.Send(FakeDevice::Answer(dtp::DTP_UploadChunk, 0, 123456));
        self.Send(FakeDevice::Answer(request.type, 0));
    });
    ASSERT_TRUE(client.Connect());
    EXPECT_EQ(client.AcknowledgedOffset(), 0u);
    EXPECT_EQ(client.GetResult(), 0u);
}

// Both packets end the wait early without answering the request. The result must then be
// RESULT_LINK_RESET, neither a success nor a time-out.
TEST_F(CommandExchangeTest, WaitEndedWithoutAnswerIsNoSuccess) {
    struct Case {
        const char* name;
        FakeDevice::Packet wakeUp;
    };
    FakeDevice::Packet corrupt = FakeDevice::Answer(dtp::DTP_Connect, 0);
    corrupt[12] ^= 1; // breaks the checksum: the dispatcher resets the link
    const Case cases[] = {
        {"link reset", corrupt},
        {"device error packet", FakeDevice::Answer(dtp::DTP_LinkError, 0)},
    };
    // The time-out is twice the ten-second limit checked below, so returning within that limit
    // proves that the packet ended the wait and not the clock.
    client.SetTimeout(20000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.SetScript([wakeUp = c.wakeUp](const dtp::DtpCommonHeader&, FakeDevice& self) {
            self.Send(wakeUp);
        });
        const Clock::time_point start = Clock::now();
        EXPECT_FALSE(client.Connect());
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(client.GetResult(), dtp::RESULT_LINK_RESET);
        // A failed Connect leaves the channel closed, so it is opened again for the next case.
        ASSERT_TRUE(client.Open(device.Path().c_str()));
    }
}

TEST_F(CommandExchangeTest, FailedSendIsNoSuccess) {
    AnswerWith([](BYTE type) { return FakeDevice::Answer(type, 0); });
    // This success leaves the result at 0. The call after Close must replace it, or the old
    // success would be read as the outcome of a request that never left.
    ASSERT_TRUE(client.RemoteDeleteFile("\\a"));
    client.Close();
    EXPECT_FALSE(client.RemoteDeleteFile("\\a"));
    EXPECT_EQ(client.GetResult(), dtp::RESULT_SEND_FAILED);
    EXPECT_STREQ(client.GetStringResult(), "No Connection");
}

TEST_F(CommandExchangeTest, OverlongStringIsRefusedWithoutSending) {
    AnswerWith([](BYTE type) { return FakeDevice::Answer(type, 0); });
    ASSERT_TRUE(client.RemoteDeleteFile("\\a"));
    // A string may take 255 bytes on the wire, terminator included. Each of these characters takes
    // two bytes there, so 127 of them make 254, and the mark and the terminator add two each: 258.
    std::string wide;
    for (int i = 0; i < 127; ++i) {
        wide += "\xC3\xA9"; // 127 characters outside ASCII: 258 bytes marked
    }
    const std::string longPlain(255, 'x'); // 256 bytes with its terminator
    for (const std::string& text : {wide, longPlain, std::string(300000, 'y')}) {
        EXPECT_FALSE(client.RemoteDeleteFile(text.c_str()));
        EXPECT_EQ(client.GetResult(), dtp::RESULT_STRING_REFUSED);
        // The first path is fine and the second is not, so every string of a request has to be
        // checked before anything is sent.
        EXPECT_FALSE(client.RemoteMoveFile("\\a", text.c_str()));
    }
    EXPECT_TRUE(client.RemoteDeleteFile(std::string(254, 'x').c_str()));
    // Only the first delete and the one with 254 characters, 255 bytes with its terminator,
    // reached the device. The six refused calls sent nothing.
    EXPECT_EQ(device.Received().size(), 2u);
}

TEST_F(CommandExchangeTest, EnumerationDeliversOnlyWholeEntries) {
    const std::vector<BYTE> a = ListingEntry(FILE_ATTRIBUTE_DIRECTORY, 0, PlainName("a"));
    // The leading 0xFF 0xFE marks the name as little-endian UTF-16, so the two units that follow
    // are read as "bc" and the zero unit ends it.
    const std::vector<BYTE> b =
        ListingEntry(FILE_ATTRIBUTE_ARCHIVE, 5, {0xFF, 0xFE, 'b', 0, 'c', 0, 0, 0});
    std::vector<BYTE> cut = ListingEntry(FILE_ATTRIBUTE_ARCHIVE, 9, PlainName("unterminated"));
    // Dropping the last byte takes away the end of the name's terminator, so the block runs out
    // inside this entry.
    cut.pop_back();
    AnswerWith([=](BYTE type) { return FakeDevice::Block(type, ListingBlock(5, {a, b, cut})); });
    // The call returns the count the device announced, 5, while the hooks report what was really
    // in the block: two whole entries.
    EXPECT_EQ(client.RemoteEnumFiles("\\*.*", false), 5);
    ASSERT_TRUE(client.WaitEntries(2));
    EXPECT_EQ(client.WaitEnumDone(), 2); // the cut entry is not one
    // With the script emptied, the request below gets no answer and fails after 100 ms. Its result
    // does not matter; it only gives the receiver time, so that a wrongly delivered extra entry
    // would show up.
    device.SetScript({});
    client.SetTimeout(100);
    client.RemoteDeleteFile("\\sync"); // the receiver has handled everything before
    const auto entries = client.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].index, 0);
    EXPECT_EQ(entries[0].name, "a");
    EXPECT_EQ(entries[0].record.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(entries[1].index, 1);
    EXPECT_EQ(entries[1].name, "bc");
    EXPECT_EQ(entries[1].record.nFileSizeLow, 5u);
}

TEST_F(CommandExchangeTest, NameTooLongForTheRecordIsPassedOver) {
    // 100 units that no code page holds escape to 600 characters: no 260-byte field
    // takes them, so that entry is left out and the next one still arrives.
    std::vector<BYTE> wide = {0xFF, 0xFE};
    for (int i = 0; i < 100; ++i) {
        wide.push_back(0x01);
        wide.push_back(0xD8); // a lone high surrogate
    }
    wide.push_back(0);
    wide.push_back(0);
    const std::vector<BYTE> first = ListingEntry(0, 0, wide);
    const std::vector<BYTE> second = ListingEntry(0, 0, PlainName("after"));
    AnswerWith([=](BYTE type) {
        return FakeDevice::Block(type, ListingBlock(2, {first, second}));
    });
    EXPECT_EQ(client.RemoteEnumFiles("\\*.*", true), 2);
    ASSERT_TRUE(client.WaitEntries(1));
    const auto entries = client.Entries();
    ASSERT_EQ(entries.size(), 1u);
    // The index is the entry's place in the listing, not a count of deliveries, so the entry after
    // the skipped one keeps index 1.
    EXPECT_EQ(entries[0].index, 1);
    EXPECT_EQ(entries[0].name, "after");
}

// Keeps the whole names that enumerations deliver.
class NameRecordingClient : public RecordingClient {
public:
    // Shutdown has to be called here and not left to the base class. Once this destructor has
    // finished, the list and its lock are gone and a virtual call no longer reaches the override
    // below, so no hook may still be running.
    ~NameRecordingClient() override { Shutdown(); }
    std::vector<std::string> Names() {
        // The hook can add names from another thread while a test reads them, so the list is
        // copied under the lock.
        std::lock_guard lock(m_namesLock);
        return m_names;
    }

private:
    void OnRemoteEnumEntry(int index, WIN32_FIND_DATAA& entry, const std::string& name) override {
        {
            // The inner block releases this lock before the base class's hook runs, so it is not
            // held during code that may take locks of its own.
            std::lock_guard lock(m_namesLock);
            m_names.push_back(name);
        }
        RecordingClient::OnRemoteEnumEntry(index, entry, name);
    }

    std::mutex m_namesLock;
    std::vector<std::string> m_names;
};

TEST(LongNames, AreDeliveredWholeWhateverTheirByteLength) {
    // 90 CJK characters: 184 bytes on the wire, 270 bytes of UTF-8 on the PC.
    const LongName name = CjkName(90);
    const std::vector<BYTE>& wire = name.wire;
    const std::string& utf8 = name.utf8;
    ASSERT_EQ(utf8.size(), 270u);
    // The code page is set by a free function and not on a client, so it outlasts this client. The
    // test puts the locale's code page back at the end so that later tests do not inherit UTF-8.
    dtp::SetWireCodePage(platform::CodePage("UTF-8"));
    FakeDevice device;
    NameRecordingClient client;
    ASSERT_TRUE(client.Open(device.Path().c_str()));
    device.SetScript([wire](const dtp::DtpCommonHeader& request, FakeDevice& self) {
        self.Send(FakeDevice::Block(request.type,
                                    ListingBlock(2, {ListingEntry(0x10, 0, wire),
                                                     ListingEntry(0, 5, PlainName("b.txt"))})));
    });
    ASSERT_EQ(client.RemoteEnumFiles("\\long\\*.*", false), 2);
    // Both entries count as delivered, although only one of them fits the fixed-size record.
    ASSERT_EQ(client.WaitEnumDone(), 2);
    EXPECT_EQ(client.Names(), (std::vector<std::string>{utf8, "b.txt"}));
    // The record cannot hold the long name: only the short one reaches it.
    const auto entries = client.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "b.txt");
    dtp::SetWireCodePage(platform::CodePage::Locale());
    client.Close();
}

// The first listing is answered only after its request timed out, while the next
// one waits: its entries must not pass for the next folder's.
TEST_F(CommandExchangeTest, LateListingIsNoAnswerToTheNextRequest) {
    // The counter is shared through a pointer because the script is a copied function object whose
    // captures are constant when it runs. It is atomic as the script may run on another thread.
    auto listings = std::make_shared<std::atomic<int>>(0);
    device.SetScript([listings](const dtp::DtpCommonHeader& request, FakeDevice& self) {
        // After a time-out the client sends a Connect before its next listing request. That has to
        // be answered too, or the second request would never get its turn.
        if (request.type != dtp::DTP_EnumFiles) {
            self.Send(FakeDevice::Answer(request.type, 0));
        } else if ((*listings)++ == 0) {
            // The delay must be longer than the client's default time-out, or the first listing
            // would arrive in time and the test would prove nothing.
            std::this_thread::sleep_for(std::chrono::milliseconds(1600));
            self.Send(FakeDevice::Block(
                request.type, ListingBlock(2, {ListingEntry(0, 1, PlainName("left1.mp3")),
                                               ListingEntry(0, 1, PlainName("left2.mp3"))})));
        } else {
            self.Send(FakeDevice::Block(
                request.type, ListingBlock(1, {ListingEntry(0, 1, PlainName("here.mp3"))})));
        }
    });
    EXPECT_EQ(client.RemoteEnumFiles("\\left\\*.*", false), -1);
    EXPECT_EQ(client.GetResult(), static_cast<DWORD>(dtp::DTP_RESULT_CommandTimeOut));
    // The late block has the right type and a valid count of 2, so type alone cannot tell it from
    // the new answer. Getting 1 and "here.mp3" shows that it was dropped.
    EXPECT_EQ(client.RemoteEnumFiles("\\here\\*.*", false), 1);
    EXPECT_EQ(client.WaitEnumDone(), 1);
    const auto entries = client.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "here.mp3");

    // With the device in step again, a request goes out alone.
    const std::size_t sent = device.Received().size();
    // The hooks recorded for the previous listing are cleared, so that the wait below cannot be
    // satisfied by them.
    client.ForgetHooks();
    EXPECT_EQ(client.RemoteEnumFiles("\\here\\*.*", false), 1);
    EXPECT_EQ(client.WaitEnumDone(), 1);
    EXPECT_EQ(device.Received().size(), sent + 1);
}

// A device that never answers the old request: the next one still gets its own
// answer, after one connect.
TEST_F(CommandExchangeTest, LostAnswerCostsOneConnect) {
    auto listings = std::make_shared<std::atomic<int>>(0);
    device.SetScript([listings](const dtp::DtpCommonHeader& request, FakeDevice& self) {
        if (request.type != dtp::DTP_EnumFiles) {
            self.Send(FakeDevice::Answer(request.type, 0));
        } else if ((*listings)++ > 0) {
            self.Send(FakeDevice::Block(request.type, ListingBlock(0, {})));
        }
    });
    client.SetTimeout(200);
    EXPECT_EQ(client.RemoteEnumFiles("\\*.*", false), -1);
    // An empty folder gives 0, which is a success; only -1 means failure.
    EXPECT_EQ(client.RemoteEnumFiles("\\*.*", false), 0);
    const auto sent = device.Received();
    // Three packets are expected: the listing request that went unanswered, the Connect that
    // brings both sides back in step, and the second listing request. Byte 9 of each is its type.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1][9], dtp::DTP_Connect);
    EXPECT_EQ(sent[2][9], dtp::DTP_EnumFiles);
}

TEST_F(CommandExchangeTest, CountThatIsNoCountIsABadAnswer) {
    // Taken as a signed 32-bit number, 0xFFFFFFFF is -1, the value that stands for failure. The
    // client has to refuse it and set a result code, or the caller would see a failure without a
    // reason.
    AnswerWith([](BYTE type) { return FakeDevice::Block(type, ListingBlock(0xFFFFFFFF, {})); });
    EXPECT_EQ(client.RemoteEnumFiles("\\*.*", false), -1);
    EXPECT_EQ(client.GetResult(), dtp::RESULT_BAD_ANSWER);
}

TEST_F(CommandExchangeTest, ShortListingDeliversNothing) {
    AnswerWith([](BYTE type) {
        // The block announces three entries but carries 36 bytes, too few for even one whole
        // entry. The call still returns the announced 3, and no entry may be delivered.
        return FakeDevice::Block(type, ListingBlock(3, {std::vector<BYTE>(36)}));
    });
    EXPECT_EQ(client.RemoteEnumFiles("\\*.*", false), 3);
    client.SetTimeout(100);
    device.SetScript({});
    client.RemoteDeleteFile("\\sync");
    EXPECT_TRUE(client.Entries().empty());
}

TEST_F(CommandExchangeTest, FindListingWalksWholeEntries) {
    const std::vector<BYTE> one = ListingEntry(0, 1, PlainName("one"));
    const std::vector<BYTE> two = ListingEntry(0, 2, PlainName("two"));
    std::vector<BYTE> broken = ListingEntry(0, 3, PlainName("three"));
    broken.resize(40);
    AnswerWith([=](BYTE type) {
        // The count is 0 although entries follow. The search takes its entries from the data
        // itself, so it finds two and ends at the third, which is cut to 40 bytes.
        return FakeDevice::Block(type, ListingBlock(0, {one, two, broken}));
    });
    WIN32_FIND_DATAA entry{};
    void* find = client.RemoteFindFirstFile("\\*.*", entry);
    ASSERT_NE(find, dtp::INVALID_HANDLE_VALUE);
    EXPECT_STREQ(entry.cFileName, "one");
    ASSERT_TRUE(client.RemoteFindNextFile(find, entry));
    EXPECT_STREQ(entry.cFileName, "two");
    EXPECT_FALSE(client.RemoteFindNextFile(find, entry));
    EXPECT_TRUE(client.RemoteFindClose(find));
    EXPECT_FALSE(client.RemoteFindClose(dtp::INVALID_HANDLE_VALUE));

    // A listing without entries is a valid answer, yet there is no first file to return, so the
    // caller gets the invalid handle.
    AnswerWith([](BYTE type) { return FakeDevice::Block(type, ListingBlock(0, {})); });
    EXPECT_EQ(client.RemoteFindFirstFile("\\*.*", entry), dtp::INVALID_HANDLE_VALUE);
}

TEST_F(CommandExchangeTest, FreeSpaceWithoutPathIsATwentyBytePacket) {
    AnswerWith([](BYTE type) {
        // The number needs 33 bits. If it were cut to 32 on the way, 0x23456789 would come out and
        // the comparison below would fail.
        const std::uint64_t bytes = 0x123456789ull;
        std::vector<BYTE> block(8);
        std::memcpy(block.data(), &bytes, 8);
        return FakeDevice::Block(type, block);
    });
    std::uint64_t freeBytes = 0;
    ASSERT_TRUE(client.RemoteGetDiskFreeSpace(nullptr, freeBytes));
    EXPECT_EQ(freeBytes, 0x123456789ull);
    const auto sent = device.Received();
    ASSERT_EQ(sent.size(), 1u);
    const auto* request = reinterpret_cast<const dtp::DtpCommonHeader*>(sent[0].data());
    // A null path adds no string to the packet and leaves param at 0, so the length is fixed at 20
    // bytes.
    EXPECT_EQ(request->length, 20u);
    EXPECT_EQ(request->type, dtp::DTP_GetDiskFreeSpace);
    EXPECT_EQ(request->param, 0u);
}

TEST_F(CommandExchangeTest, ShortAnswerWithoutDataIsNoSuccess) {
    // The packet carries neither data nor a result code that could be read. It must count as
    // malformed, because taking the absent code as zero would report a delete that nobody
    // confirmed.
    AnswerWith([](BYTE type) { return FakeDevice::Block(type, {}, dtp::DTP_FLAG_TO_CLIENT); });
    EXPECT_FALSE(client.RemoteDeleteFile("\\a"));
    EXPECT_EQ(client.GetResult(), static_cast<DWORD>(dtp::DTP_RESULT_ErrorFormat));
}

// Code 0 alone is not enough for commands that return something. Each row pairs an answer that
// lacks all or part of its data with a call that needs it, and the call has to fail with
// RESULT_NO_DATA instead of handing out unfilled values.
TEST_F(CommandExchangeTest, SuccessWithoutTheDataItMustBringFails) {
    struct Case {
        const char* name;
        FakeDevice::Packet (*answer)(BYTE type);
        std::function<bool(RecordingClient&)> succeeds;
    };
    // The value 0xFFFF equals the size the read below asks for. Even so, it must not pass for a
    // number of bytes read.
    const auto noData = [](BYTE type) { return FakeDevice::Answer(type, 0, 0xFFFF); };
    const auto emptyBlock = [](BYTE type) { return FakeDevice::Block(type, {}); };
    const auto partOfARecord = [](BYTE type) { return FakeDevice::Block(type, {1, 2, 3}); };
    const auto stat = [](RecordingClient& c) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        return c.RemoteGetFileAttributesEx("\\a", data);
    };
    const auto df = [](RecordingClient& c) {
        std::uint64_t free = 0;
        return c.RemoteGetDiskFreeSpace("\\", free);
    };
    // Zero entries would be a success, so the test is for >= 0. An empty block must not be taken
    // as a count of zero, since the count itself is absent.
    const auto ls = [](RecordingClient& c) { return c.RemoteEnumFiles("\\*.*", false) >= 0; };
    const auto read = [](RecordingClient& c) {
        BYTE data[0xFFFF];
        return c.RemoteReadFile(reinterpret_cast<void*>(7), data, sizeof(data)) > 0;
    };
    const auto find = [](RecordingClient& c) {
        WIN32_FIND_DATAA entry{};
        return c.RemoteFindFirstFile("\\*.*", entry) != dtp::INVALID_HANDLE_VALUE;
    };
    const Case cases[] = {
        {"attributes without data", noData, stat},
        {"attributes, part of the record", partOfARecord, stat},
        {"free space without data", noData, df},
        {"free space, part of the number", partOfARecord, df},
        {"listing without data", noData, ls},
        {"listing without its count", emptyBlock, ls},
        {"read without data", noData, read},
        {"find without data", noData, find},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnswerWith(c.answer);
        EXPECT_FALSE(c.succeeds(client));
        EXPECT_EQ(client.GetResult(), dtp::RESULT_NO_DATA);
        EXPECT_STREQ(client.GetStringResult(), "the device answered without data");
    }
}

TEST_F(CommandExchangeTest, ReadAtTheEndIsAnAnswerWithNoBytes) {
    AnswerWith([](BYTE type) { return FakeDevice::Block(type, {}); });
    BYTE data[16];
    // A read returns 0 both at the end of the file and on failure, so a caller needs GetResult to
    // tell them apart: 0 here, RESULT_NO_DATA when the answer has no data block.
    EXPECT_EQ(client.RemoteReadFile(reinterpret_cast<void*>(7), data, sizeof(data)), 0u);
    EXPECT_EQ(client.GetResult(), 0u);
}

// The first answer to each request is broken on the wire, later ones are whole.
FakeDevice::Script FirstAnswerBroken(std::shared_ptr<std::atomic<int>> requests) {
    return [requests](const dtp::DtpCommonHeader& request, FakeDevice& self) {
        FakeDevice::Packet answer = FakeDevice::Answer(request.type, 0);
        // Only the answer given while the counter stands at 0 is broken. A test sets the counter
        // back to 0 to have the next one broken as well.
        if ((*requests)++ == 0) {
            answer[12] ^= 1;
        }
        self.Send(answer);
    };
}

TEST_F(CommandExchangeTest, OnlyARequestSafeToRepeatIsSentAgainAfterALinkReset) {
    auto requests = std::make_shared<std::atomic<int>>(0);
    device.SetScript(FirstAnswerBroken(requests));
    EXPECT_TRUE(client.Connect());
    // Connect changes nothing by being repeated, so the client sends it a second time by itself
    // and succeeds. The delete below goes out once: the device may already have carried it out
    // when its answer was lost.
    EXPECT_EQ(requests->load(), 2);
    *requests = 0;
    EXPECT_FALSE(client.RemoteDeleteFile("\\a"));
    EXPECT_EQ(client.GetResult(), dtp::RESULT_LINK_RESET);
    EXPECT_EQ(requests->load(), 1);
}

TEST_F(CommandExchangeTest, ConnectGetsPastTheRestOfAnEarlierSessionsPacket) {
    // What the device still sends of a chunk that a killed program had asked for.
    std::vector<BYTE> rest(3000);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // Neighbouring bytes differ by 7 modulo 256, so the pair 0x5E 0x34 that opens a packet
        // never occurs, and the client has to get past all 3000 bytes to find the answer.
        rest[i] = static_cast<BYTE>(i * 7 + 3);
    }
    auto first = std::make_shared<bool>(true);
    device.SetScript([rest, first](const dtp::DtpCommonHeader& request, FakeDevice& self) {
        // The exchange returns true once and false from then on, so the leftover bytes precede the
        // first answer only and a repeated Connect meets a clean stream.
        if (std::exchange(*first, false)) {
            self.SendRaw(rest);
        }
        self.Send(FakeDevice::Answer(request.type, 0));
    });
    EXPECT_TRUE(client.Connect());
    EXPECT_EQ(client.GetResult(), 0u);
}

// Zero means no waiting at all, not waiting for ever: with a silent device the call has to return
// with the time-out code.
TEST(TimeoutSetting, ZeroTimesOutWithoutAnAnswer) {
    FakeDevice device;
    RecordingClient client;
    ASSERT_TRUE(client.Open(device.Path().c_str()));
    client.SetTimeout(0);
    EXPECT_FALSE(client.RemoteDeleteFile("\\a"));
    EXPECT_EQ(client.GetResult(), static_cast<DWORD>(dtp::DTP_RESULT_CommandTimeOut));
}

} // namespace

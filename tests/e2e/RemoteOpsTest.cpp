// Every remote file operation end to end against kivo-device.
#include "DeviceProcess.h"
#include "RecordingClient.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Starts a simulated device for each test, connects a client to it and checks operations from two
// sides: by what the client returns, and by the host folder behind "My Flash Disk", which the
// tests fill and inspect directly with WriteAll and ReadAll. The base fixture holds the device,
// the client and the path of that folder; the derived fixtures only start the device with other
// options. Listed entries arrive through the client's hooks, apart from the returned count, so a
// test clears the old records, asks, and waits for that many entries before it reads them.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the file or replaces its content. The stream is a temporary that closes at the end of
// the statement, so the bytes have reached the file before the next client call makes the device
// look at it.
void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// GoogleTest builds a new fixture object for each test, so files and handles do not carry over
// from one to the next. Members are destroyed in reverse order, the client before the device it
// talks to.
class RemoteOpsTest : public ::testing::Test {
protected:
    // The default argument lets TEST_F build this class with no arguments, while derived fixtures
    // pass command-line options for the device process.
    explicit RemoteOpsTest(std::vector<std::string> options = {}) : device(options) {}
    void SetUp() override {
        // The device has to be up before Connect can get an answer. A failed ASSERT here skips the
        // test body, but TearDown still runs.
        ASSERT_TRUE(device.Ready());
        ASSERT_TRUE(client.Connect()) << client.GetStringResult();
        flash = device.Folder() / "My Flash Disk";
    }
    void TearDown() override { client.Close(); }

    // Returns the names in the order the hooks delivered them. The checks are EXPECT because
    // ASSERT cannot be used in a function that returns a value, so a failed search still returns a
    // list and the test goes on.
    std::vector<std::string> List(const char* search, bool all = false) {
        client.ForgetHooks();
        const int count = client.RemoteEnumFiles(search, all);
        EXPECT_GE(count, 0) << client.GetStringResult();
        // The count is negative when the call fails. Cast to size_t without the max, -1 would
        // become a huge number of entries to wait for.
        EXPECT_TRUE(client.WaitEntries(static_cast<std::size_t>(std::max(count, 0))));
        std::vector<std::string> names;
        for (const auto& entry : client.Entries()) {
            names.push_back(entry.name);
        }
        return names;
    }

    DeviceProcess device;
    RecordingClient client;
    fs::path flash;
};

TEST_F(RemoteOpsTest, LinkCommands) {
    EXPECT_TRUE(client.Connected());
    EXPECT_TRUE(client.Disconnect());
    // After Disconnect a command still gets through and brings back an ordinary refusal. GetResult
    // and RemoteGetLastError must then report the same code.
    EXPECT_FALSE(client.RemoteDeleteFile("\\My Flash Disk\\missing"));
    EXPECT_EQ(client.GetResult(), 0x800Fu);
    EXPECT_EQ(client.RemoteGetLastError(), 0x800Fu);
}

TEST_F(RemoteOpsTest, FoldersAreCreatedListedAndRemoved) {
    ASSERT_TRUE(client.RemoteCreateDirectory("\\My Flash Disk\\New"));
    EXPECT_TRUE(fs::is_directory(flash / "New"));
    EXPECT_FALSE(client.RemoteCreateDirectory("\\My Flash Disk\\New"));
    EXPECT_EQ(client.GetResult(), 0x8014u);
    WriteAll(flash / "New" / "a.txt", "a");
    WriteAll(flash / "New" / ".hidden", "h");
    // The dot file is left out unless `all` is set. The next search also spells the path in lower
    // case, so it checks that the device ignores case.
    EXPECT_EQ(List("\\My Flash Disk\\New\\*.*"), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(List("\\my flash disk\\new\\*.*", true),
              (std::vector<std::string>{".hidden", "a.txt"}));
    // A search that matches nothing is a success with count 0, not an error; List would report a
    // negative count.
    EXPECT_EQ(List("\\My Flash Disk\\New\\*.mp3"), std::vector<std::string>{});
    EXPECT_EQ(List("\\*.*"), (std::vector<std::string>{"My Flash Disk", "Storage Card"}));
    // A folder that still holds files is refused. Both files must go first, the hidden one too,
    // before the same call succeeds below.
    EXPECT_FALSE(client.RemoteDeleteDirectory("\\My Flash Disk\\New"));
    ASSERT_TRUE(client.RemoteDeleteFile("\\My Flash Disk\\New\\a.txt"));
    ASSERT_TRUE(client.RemoteDeleteFile("\\My Flash Disk\\New\\.hidden"));
    ASSERT_TRUE(client.RemoteDeleteDirectory("\\My Flash Disk\\New"));
    EXPECT_FALSE(fs::exists(flash / "New"));
    EXPECT_FALSE(client.RemoteDeleteDirectory("\\My Flash Disk"));
}

TEST_F(RemoteOpsTest, TreeIsDeletedWhole) {
    fs::create_directories(flash / "Tree" / "Sub");
    WriteAll(flash / "Tree" / "Sub" / "x", "x");
    ASSERT_TRUE(client.RemoteDeleteTree("\\My Flash Disk\\Tree"));
    EXPECT_FALSE(fs::exists(flash / "Tree"));
    // The storage itself is no deletable tree: the call is refused, and the folder behind it must
    // still be there afterwards.
    EXPECT_FALSE(client.RemoteDeleteTree("\\My Flash Disk"));
    EXPECT_TRUE(fs::exists(flash));
}

TEST_F(RemoteOpsTest, FilesAreCopiedMovedAndDescribed) {
    WriteAll(flash / "song.mp3", "0123456789");
    // The last argument means "fail if the target exists". The first copy passes as copy.mp3 is
    // new, the second is refused with 0x800D, and the third passes `false` and may overwrite.
    ASSERT_TRUE(
        client.RemoteCopyFile("\\My Flash Disk\\song.mp3", "\\My Flash Disk\\copy.mp3", true));
    EXPECT_EQ(ReadAll(flash / "copy.mp3"), "0123456789");
    EXPECT_FALSE(
        client.RemoteCopyFile("\\My Flash Disk\\song.mp3", "\\My Flash Disk\\copy.mp3", true));
    EXPECT_EQ(client.GetResult(), 0x800Du);
    EXPECT_TRUE(
        client.RemoteCopyFile("\\My Flash Disk\\song.mp3", "\\My Flash Disk\\copy.mp3", false));
    // The accented name has to reach the host's disk unchanged and come back the same in the
    // search below. Unlike a copy, a move has no overwrite flag and refuses an existing target.
    ASSERT_TRUE(client.RemoteMoveFile("\\My Flash Disk\\copy.mp3", "\\My Flash Disk\\Café.mp3"));
    EXPECT_TRUE(fs::exists(flash / "Café.mp3"));
    EXPECT_FALSE(client.RemoteMoveFile("\\My Flash Disk\\Café.mp3", "\\My Flash Disk\\song.mp3"));
    EXPECT_EQ(client.GetResult(), 0x800Eu);

    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(client.RemoteGetFileAttributesEx("\\My Flash Disk\\Café.mp3", data));
    EXPECT_EQ(data.nFileSizeLow, 10u);
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    ASSERT_TRUE(client.RemoteGetFileAttributesEx("\\My Flash Disk", data));
    EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_FALSE(client.RemoteGetFileAttributesEx("\\My Flash Disk\\none", data));
    EXPECT_EQ(client.GetResult(), 0x801Eu);

    WIN32_FIND_DATAA entry{};
    void* find = client.RemoteFindFirstFile("\\My Flash Disk\\*.mp3", entry);
    ASSERT_NE(find, dtp::INVALID_HANDLE_VALUE);
    // RemoteFindFirstFile already delivers the first match along with the handle, so the list
    // starts with it and the loop adds only the later ones.
    std::vector<std::string> names = {entry.cFileName};
    while (client.RemoteFindNextFile(find, entry)) {
        names.push_back(entry.cFileName);
    }
    EXPECT_TRUE(client.RemoteFindClose(find));
    EXPECT_EQ(names, (std::vector<std::string>{"Café.mp3", "song.mp3"}));
}

TEST_F(RemoteOpsTest, FileHandlesReadWriteAndSeek) {
    // These are the Win32 values for access and creation mode, written out here for the calls
    // below.
    constexpr DWORD kGenericRead = 0x80000000, kGenericWrite = 0x40000000, kCreateAlways = 2,
                    kOpenExisting = 3;
    void* file = client.RemoteCreateFile("\\My Flash Disk\\h.bin", kGenericRead | kGenericWrite, 0,
                                         kCreateAlways, 0);
    ASSERT_NE(file, dtp::INVALID_HANDLE_VALUE) << client.GetStringResult();
    const char text[] = "hello, device";
    // The array has 14 bytes with its terminator; 13 leaves that out, so the file holds the text
    // alone.
    EXPECT_EQ(client.RemoteWriteFile(file, text, 13), 13u);
    // Offset 7 from the start (method 0) is the "d" of "device". Reading 6 bytes moves the
    // position to 13, the end of the file. Method 2 counts from the end, so -6 gives 13 - 6 = 7
    // again.
    EXPECT_EQ(client.RemoteSetFilePointer(file, 7, 0), 7u);
    char buffer[16] = {};
    EXPECT_EQ(client.RemoteReadFile(file, buffer, 6), 6u);
    EXPECT_STREQ(buffer, "device");
    EXPECT_EQ(client.RemoteSetFilePointer(file, -6, 2), 7u);
    EXPECT_TRUE(client.RemoteCloseHandle(file));
    // The first close has released the handle, so a second one with the same value must fail.
    EXPECT_FALSE(client.RemoteCloseHandle(file));
    EXPECT_EQ(ReadAll(flash / "h.bin"), "hello, device");
    EXPECT_EQ(client.RemoteCreateFile("\\My Flash Disk\\none", kGenericRead, 0, kOpenExisting, 0),
              dtp::INVALID_HANDLE_VALUE);
    EXPECT_EQ(client.GetResult(), 0x8007u);
}

// A plain read takes its count as 16 bits; a chunk read takes it whole, up to a
// chunk, and what it reads is the file's bytes in order.
TEST_F(RemoteOpsTest, ChunkReadsTakeTheirCountWhole) {
    std::string bytes(3 * dtp::DTP_CHUNK_SIZE, '\0');
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        // The pattern repeats only every 251 bytes, so a chunk that is lost, doubled or out of
        // place shows up in the comparison unless the shift is a multiple of 251.
        bytes[at] = static_cast<char>(at * 7 % 251);
    }
    WriteAll(flash / "big.bin", bytes);
    constexpr DWORD kGenericRead = 0x80000000, kOpenExisting = 3;
    void* file =
        client.RemoteCreateFile("\\My Flash Disk\\big.bin", kGenericRead, 0, kOpenExisting, 0);
    ASSERT_NE(file, dtp::INVALID_HANDLE_VALUE) << client.GetStringResult();
    std::vector<char> buffer(2 * dtp::DTP_CHUNK_SIZE);
    // 70000 is 0x11170, and its low 16 bits are 0x1170, so the plain read returns 4464 bytes. The
    // seek after it goes back to the start before the chunk reads begin.
    EXPECT_EQ(client.RemoteReadFile(file, buffer.data(), 70000), 70000u & 0xFFFF);
    EXPECT_EQ(client.RemoteSetFilePointer(file, 0, 0), 0u);
    std::string read;
    DWORD got = client.RemoteReadFileChunk(file, buffer.data(), 200000);
    EXPECT_EQ(got, 200000u);
    read.append(buffer.data(), got);
    // Asks for two chunks each time but must get one at most, and less only at the end of the
    // file. A count of 0 marks the end and stops the loop.
    while ((got = client.RemoteReadFileChunk(file, buffer.data(), 2 * dtp::DTP_CHUNK_SIZE)) > 0) {
        EXPECT_EQ(got, std::min<std::size_t>(dtp::DTP_CHUNK_SIZE, bytes.size() - read.size()));
        read.append(buffer.data(), got);
    }
    EXPECT_TRUE(read == bytes);
    EXPECT_TRUE(client.RemoteCloseHandle(file));
}

TEST_F(RemoteOpsTest, FreeSpaceAndNamedCalls) {
    std::uint64_t withoutPath = 0, withPath = 0;
    ASSERT_TRUE(client.RemoteGetDiskFreeSpace(nullptr, withoutPath));
    ASSERT_TRUE(client.RemoteGetDiskFreeSpace("\\Storage Card", withPath));
    EXPECT_GT(withoutPath, 0u);
    EXPECT_GT(withPath, 0u);
    const char input[] = "ping";
    char output[8] = {};
    ASSERT_TRUE(client.RemoteCommonCall("Echo", output, sizeof(output), input, 4));
    // Echo returns the four input bytes without a terminator, so exactly four are compared.
    EXPECT_EQ(std::string(output, 4), "ping");
    EXPECT_FALSE(client.RemoteCommonCall("Format", output, sizeof(output), nullptr, 0));
    EXPECT_EQ(client.GetResult(), 0x8002u);
}

TEST_F(RemoteOpsTest, PathsStayInsideTheDevice) {
    const fs::path outside = device.Scratch("outside");
    WriteAll(outside / "secret", "secret");
    fs::create_directory_symlink(outside, flash / "escape");
    const fs::path local = device.Scratch("local") / "got";
    // From the storage folder the first ".." leads to the device's folder and the second to its
    // parent, where "outside" lies.
    const std::string hops = "\\My Flash Disk\\..\\..\\outside\\secret";
    // Three ways out: plain "..", a symbolic link, and a "/" inside a part. Split at backslashes
    // alone, "a/.." looks like one harmless name, while the host reads it as two steps.
    for (const std::string& path :
         {hops, std::string("\\My Flash Disk\\escape\\secret"),
          std::string("\\My Flash Disk\\a/..\\..\\..\\outside\\secret")}) {
        SCOPED_TRACE(path);
        // In blocking mode Download itself returns the outcome, so the refusal can be checked at
        // once.
        client.SetBlocking(true);
        EXPECT_FALSE(client.Download(path.c_str(), local.c_str(), dtp::TRANSMIT_REPLACE));
        EXPECT_EQ(client.GetResult(), 0x8012u);
        EXPECT_FALSE(client.RemoteDeleteFile(path.c_str()));
    }
    EXPECT_EQ(ReadAll(outside / "secret"), "secret");
    // The link "escape" does lie in the folder, yet the listing must not show it.
    EXPECT_EQ(List("\\My Flash Disk\\*.*"), std::vector<std::string>{});
}

TEST_F(RemoteOpsTest, LongListingIsCutToWholeEntries) {
    const fs::path many = flash / "Many";
    fs::create_directory(many);
    for (int i = 0; i < 1300; ++i) {
        // The names have 5 digits and 190 letters. With equally many digits, order by name is also
        // order by number, so the last entry's name can be worked out from the count below.
        WriteAll(many / (std::to_string(10000 + i) + std::string(190, 'n')), "");
    }
    client.ForgetHooks();
    // Reading 1300 long names takes the device a while on a loaded machine.
    client.SetTimeout(10000);
    const int count = client.RemoteEnumFiles("\\My Flash Disk\\Many\\*.*", false);
    ASSERT_GT(count, 900);
    ASSERT_LT(count, 1300);
    ASSERT_TRUE(client.WaitEntries(static_cast<std::size_t>(count)));
    const auto entries = client.Entries();
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(count));
    // Indexes start at 0 and run without gaps, so the last is count - 1. The name check shows that
    // the cut falls between entries and not inside a name.
    EXPECT_EQ(entries.back().index, count - 1);
    EXPECT_EQ(entries.back().name, std::to_string(10000 + count - 1) + std::string(190, 'n'));
}

class NoCardTest : public RemoteOpsTest {
protected:
    NoCardTest() : RemoteOpsTest({"--no-card"}) {}
};

TEST_F(NoCardTest, StorageCardIsAbsent) {
    EXPECT_EQ(List("\\*.*"), std::vector<std::string>{"My Flash Disk"});
    std::uint64_t freeBytes = 0;
    // The same query succeeds in FreeSpaceAndNamedCalls, where the card is present.
    EXPECT_FALSE(client.RemoteGetDiskFreeSpace("\\Storage Card", freeBytes));
    EXPECT_FALSE(client.RemoteCreateDirectory("\\Storage Card\\MP3"));
}

class ReadOnlyCardTest : public RemoteOpsTest {
protected:
    ReadOnlyCardTest() : RemoteOpsTest({"--card-read-only"}) {}
};

TEST_F(ReadOnlyCardTest, CardRefusesWrites) {
    EXPECT_FALSE(client.RemoteCreateDirectory("\\Storage Card\\MP3"));
    // A write refused by the card gives 0x800C, unlike the 0x8014 for a folder that already
    // exists. The flash disk stays writable, and the card can still be listed.
    EXPECT_EQ(client.GetResult(), 0x800Cu);
    EXPECT_TRUE(client.RemoteCreateDirectory("\\My Flash Disk\\MP3"));
    EXPECT_EQ(List("\\Storage Card\\*.*"), std::vector<std::string>{});
}

} // namespace

// kivo against a scripted hostile device (listings whose count lies, names that
// would steer the terminal) and kivo get ended by a signal against kivo-device.
#include "DeviceProcess.h"
#include "FakeDevice.h"
#include "KivoRun.h"
#include "WireListing.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The count goes into the block as given and is not derived from the names, so a test can announce
// more or fewer entries than follow.
std::vector<BYTE> Listing(DWORD count, const std::vector<std::string>& names) {
    std::vector<WireBytes> entries;
    for (const std::string& name : names) {
        entries.push_back(ListingEntry(FILE_ATTRIBUTE_ARCHIVE, 0, PlainName(name)));
    }
    return ListingBlock(count, entries);
}

// The device here is a script inside the test process, which lets a test send answers that
// kivo-device would not give. kivo still runs as a separate program and finds the script through
// the link made in SetUp.
class HostileCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/kivo-hostile-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        // A registration is a link whose name starts with the interface class and whose target is
        // the terminal to open.
        const fs::path link = folder / (std::string(dtp::DEVICE_INTERFACE_CLASS) + "-fake");
        fs::create_symlink(device.Path(), link);
        // Set in the test process so that the kivo commands it starts inherit it. The final 1
        // replaces a value that is already there.
        setenv("KIVO_DEVICE_DIR", (folder.string() + "/").c_str(), 1);
    }
    // remove_all deletes the link itself and does not follow it. The local files of the tests lie
    // in the same folder and go with it.
    void TearDown() override { fs::remove_all(folder); }

    // Answers the connect request and every listing request with `listing`.
    void ServeListing(const std::vector<BYTE>& listing) {
        // The listing is captured by value, because the script answers requests after this
        // function has returned.
        device.SetScript([listing](const dtp::DtpCommonHeader& request, FakeDevice& self) {
            if (request.type == dtp::DTP_EnumFiles) {
                self.Send(FakeDevice::Block(request.type, listing));
            } else {
                self.Send(FakeDevice::Answer(request.type, 0));
            }
        });
    }

    FakeDevice device;
    fs::path folder;
};

TEST_F(HostileCliTest, ListingWhoseCountDisagreesFails) {
    struct Case {
        DWORD count;
        const char* message;
    };
    // The block holds two entries in every case, so 0 is too few and 5 too many, and both are
    // reported with the two numbers. 0xFFFFFFFF is turned down as a format error before entries
    // are compared.
    for (const Case& c :
         {Case{0, "announces 0 entries but holds 2"}, Case{5, "announces 5 entries but holds 2"},
          Case{0xFFFFFFFF, "Error Format"}}) {
        ServeListing(Listing(c.count, {"one.mp3", "two.mp3"}));
        const KivoRun run = Kivo("ls '\\My Flash Disk'");
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        // The message alone is not enough: a listing that was refused must not be followed by a
        // success line.
        EXPECT_EQ(run.out.find("Success"), std::string::npos) << run.out;
    }
}

TEST_F(HostileCliTest, DeviceNamesAreEscapedOnTheTerminal) {
    // The first name is an escape sequence that sets a terminal's window title, ended by BEL. The
    // second uses a line break to fake another row. The third ends in U+009B, a control character
    // that takes two bytes in UTF-8, placed after an é that must survive.
    ServeListing(Listing(3, {"\x1b]0;owned\x07", "a\n- 1 forged", "caf\xc3\xa9\xc2\x9b"}));
    const KivoRun run = Kivo("ls '\\My Flash Disk'");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x07'), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\\x1B]0;owned\\x07"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("a\\x0A- 1 forged"), std::string::npos) << run.out;
    // The é comes through unchanged while the control character is shown by its code point, \x9B,
    // and not as its two bytes C2 9B.
    EXPECT_NE(run.out.find("caf\xc3\xa9\\x9B"), std::string::npos) << run.out;
    // Three names give three lines, so the line break inside the second name did not produce a row
    // of its own.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3) << run.out;
}

// A name of 90 CJK characters is 270 bytes here: more than the entry record and a
// PC file name hold, yet the device may have it. It is listed whole, first or
// not, and the user is told it cannot be copied to the PC under that name.
TEST_F(HostileCliTest, LongNamesAreListedWholeAndNoted) {
    const LongName name = CjkName(90);
    // The ordinary name follows the long one, so it is found only if the reader steps over the
    // whole long entry and not over a fixed length.
    ServeListing(ListingBlock(2, {ListingEntry(FILE_ATTRIBUTE_ARCHIVE, 7, name.wire),
                                  ListingEntry(FILE_ATTRIBUTE_ARCHIVE, 9, PlainName("b.mp3"))}));
    // A UTF-8 locale lets the expected name appear as it is. The variable is removed right after
    // the two runs and before the first ASSERT, which could otherwise return and leave it set for
    // later tests.
    setenv("LC_ALL", "C.UTF-8", 1);
    const KivoRun table = Kivo("ls '\\My Flash Disk\\Long'");
    const KivoRun json = Kivo("ls --json '\\My Flash Disk\\Long'");
    unsetenv("LC_ALL");
    ASSERT_EQ(table.status, 0) << table.out;
    // The line break in the search text requires the name to be complete up to the end of its row.
    EXPECT_NE(table.out.find(name.utf8 + "\n"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("b.mp3\n"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("name too long for the PC (270 bytes, at most 255)"),
              std::string::npos)
        << table.out;
    ASSERT_EQ(json.status, 0) << json.out;
    EXPECT_NE(json.out.find("\"name\": \"" + name.utf8 + "\""), std::string::npos) << json.out;
}

// A folder copied whole must not lose a file without a word because its name is
// longer than the PC allows: the name is reported and the other files still come.
TEST_F(HostileCliTest, RecursiveGetNamesFilesWhoseNamesAreTooLong) {
    const LongName name = CjkName(90);
    const WireBytes root =
        ListingBlock(1, {ListingEntry(FILE_ATTRIBUTE_DIRECTORY, 0, PlainName("Long"))});
    const WireBytes inside =
        ListingBlock(2, {ListingEntry(FILE_ATTRIBUTE_ARCHIVE, 7, name.wire),
                         ListingEntry(FILE_ATTRIBUTE_ARCHIVE, 0, PlainName("empty.txt"))});
    // Both listings are captured by value, and the path in the request decides which one is sent.
    device.SetScript([root, inside](const dtp::DtpCommonHeader& request, FakeDevice& self) {
        switch (request.type) {
        case dtp::DTP_GetFileAttributesEx: {
            // Whatever path is asked about is reported as a folder. The remaining fields stay
            // zero.
            WIN32_FILE_ATTRIBUTE_DATA data{};
            data.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
            const auto* bytes = reinterpret_cast<const BYTE*>(&data);
            self.Send(FakeDevice::Block(request.type, {bytes, bytes + sizeof(data)}));
            break;
        }
        case dtp::DTP_FindFirstFile: {
            const std::string_view search(reinterpret_cast<const char*>(&request), request.length);
            self.Send(FakeDevice::Block(
                request.type, search.find("Long\\") == std::string_view::npos ? root : inside));
            break;
        }
        case dtp::DTP_Download: // empty.txt, no chunk to ask for
            self.Send(FakeDevice::Answer(request.type, 0, 0,
                                         dtp::DTP_FLAG_TO_CLIENT | dtp::DTP_FLAG_DATA));
            break;
        default:
            self.Send(FakeDevice::Answer(request.type, 0));
        }
    });
    const fs::path target = folder / "copied";
    fs::create_directory(target);
    setenv("LC_ALL", "C.UTF-8", 1);
    const KivoRun run = Kivo("get -r '\\My Flash Disk\\Long' " + target.string());
    unsetenv("LC_ALL");
    // One file could not be copied, so the run fails as a whole even though empty.txt arrived.
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(name.utf8 + ": name too long for the PC (270 bytes, at most 255)"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(fs::exists(target / "Long" / "empty.txt")) << run.out;
}

TEST_F(HostileCliTest, PutVerifyFailsWhenTheDeviceHoldsOtherBytes) {
    const fs::path local = folder / "song.mp3";
    // 15 bytes, the same length as "the wrong bytes" sent back later. Sizes therefore agree and
    // only comparing the contents can reveal the difference.
    std::ofstream(local, std::ios::binary) << "the right bytes";
    device.SetScript([](const dtp::DtpCommonHeader& request, FakeDevice& self) {
        switch (request.type) {
        case dtp::DTP_UploadChunk:
            self.Send(FakeDevice::Answer(request.type, 0, request.param + request.value));
            break;
        case dtp::DTP_GetFileAttributesEx: {
            WIN32_FILE_ATTRIBUTE_DATA data{};
            data.nFileSizeLow = 15;
            const auto* bytes = reinterpret_cast<const BYTE*>(&data);
            self.Send(FakeDevice::Block(request.type, {bytes, bytes + sizeof(data)}));
            break;
        }
        case dtp::DTP_Download: // the read-back: 15 bytes in one chunk
            self.Send(FakeDevice::Answer(request.type, 15, 1,
                                         dtp::DTP_FLAG_TO_CLIENT | dtp::DTP_FLAG_DATA));
            break;
        case dtp::DTP_DownloadChunk:
            // The data goes out for the request with value 0, and other values get no answer.
            if (request.value == 0) {
                const std::string bytes = "the wrong bytes";
                // The block has 8 bytes in front of the data: four left at zero, then the count 15
                // at offset 4. With the 15 data bytes from offset 8 it is 23 bytes long.
                std::vector<BYTE> chunk(8 + bytes.size());
                const DWORD count = 15;
                std::memcpy(chunk.data() + 4, &count, sizeof(count));
                std::copy(bytes.begin(), bytes.end(), chunk.begin() + 8);
                self.Send(FakeDevice::Block(request.type, chunk));
            }
            break;
        default:
            self.Send(FakeDevice::Answer(request.type, 0));
        }
    });
    // The same script first serves a put without --verify, which succeeds. The failure that
    // follows is thus due to the read-back and not to the upload.
    KivoRun run = Kivo("put " + local.string() + " '\\My Flash Disk\\song.mp3'");
    EXPECT_EQ(run.status, 0) << run.out;
    run = Kivo("put --verify " + local.string() + " '\\My Flash Disk\\song.mp3'");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("verification failed"), std::string::npos) << run.out;
}

bool HasPartialFile(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".kivo-") != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(InterruptedGet, SignalRemovesThePartialFile) {
    // Every catchable signal that ends a process, not only the usual three.
    for (const int signal :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGVTALRM}) {
        // The device stalls mid-file, so kivo is still waiting when the signal comes.
        DeviceProcess device({"--stall-after", "300000", "--stall-seconds", "60"});
        ASSERT_TRUE(device.Ready());
        std::ofstream(device.Folder() / "My Flash Disk" / "big.bin", std::ios::binary)
            << std::string(2000000, 'k');
        const fs::path target = device.Scratch("target");
        const std::string kivo = DeviceProcess::Binary("kivo");
        const std::string local = (target / "big.bin").string();
        std::vector<char*> argv = {const_cast<char*>(kivo.c_str()), const_cast<char*>("get"),
                                   const_cast<char*>("\\My Flash Disk\\big.bin"),
                                   const_cast<char*>(local.c_str()), nullptr};
        pid_t pid = -1;
        // Started without a shell, so the signal reaches kivo directly and waitpid reports how
        // kivo itself ended.
        ASSERT_EQ(posix_spawn(&pid, kivo.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The signal must not be sent before the partial file exists: there would be nothing to
        // remove and the test would pass without testing anything.
        while (!HasPartialFile(target) && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(HasPartialFile(target));
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        // kivo has to die from the very signal it was sent. Cleaning up and then exiting with an
        // ordinary status would hide the cause from the parent process and fails here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
        // A signal removes the partial file, unlike an unplug, after which it is kept so that the
        // next get can go on from it.
        EXPECT_FALSE(HasPartialFile(target)) << "signal " << signal;
        EXPECT_FALSE(fs::exists(target / "big.bin"));
    }
}

} // namespace

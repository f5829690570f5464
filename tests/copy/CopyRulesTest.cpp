// The copy engine's rules that need no device: device paths, the names the
// device can hold, the temporary upload names, when two files are the same, and
// the digest of a PC file taken while it is written.
#include "copy/Copy.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Runs the path and name functions on literal inputs, then the upload journal, the stamp
// comparison and the digest follower. The journal and digest tests work on real files, each in a
// folder of its own made by mkdtemp and removed at the end. No state passes from one test to
// another. The journal test is a chain, though: its expectations build on the entries left by the
// steps before, so their order matters.
TEST(DevicePath, JoinsAndSplits) {
    EXPECT_EQ(copy::JoinDevicePath("\\My Flash Disk\\", "a.mp3"), "\\My Flash Disk\\a.mp3");
    EXPECT_EQ(copy::JoinDevicePath("\\My Flash Disk\\\\", "a.mp3"), "\\My Flash Disk\\a.mp3");
    // An empty folder stands for the root above the storages, so the result still starts with a
    // backslash. DeviceFolderOf gives the same empty text back for a storage.
    EXPECT_EQ(copy::JoinDevicePath("", "My Flash Disk"), "\\My Flash Disk");
    EXPECT_EQ(copy::DeviceBaseName("\\My Flash Disk\\MP3\\a.mp3"), "a.mp3");
    EXPECT_EQ(copy::DeviceFolderOf("\\My Flash Disk\\MP3\\a.mp3"), "\\My Flash Disk\\MP3");
    EXPECT_EQ(copy::DeviceFolderOf("\\My Flash Disk"), "");
    EXPECT_TRUE(copy::HasDeviceWildcard("\\My Flash Disk\\MP3\\*.mp3"));
    // A star counts only in the last part of the path; one in a folder's name does not make the
    // path a pattern.
    EXPECT_FALSE(copy::HasDeviceWildcard("\\My Fl*sh Disk\\MP3\\a.mp3"));
}

TEST(DevicePath, NamesTheDeviceCannotHold) {
    const struct {
        const char* name;
        bool holds;
    } cases[] = {
        {"song.mp3", true},
        {"Grüße – 東京.txt", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a:b", false},
        {"what?.txt", false},
        {"a*b", false},
        {"a\\b", false},
        {"a|b", false},
        {"quote\".txt", false},
        {"tab\tname", false},
        {"trailing.", false},
        {"trailing ", false},
        {"<x>", false},
    };
    for (const auto& c : cases) {
        // A fresh text for each case, so a reason left by an earlier name cannot satisfy the check
        // below.
        std::string why;
        EXPECT_EQ(copy::IsDeviceName(c.name, why), c.holds) << c.name;
        // The reason is filled in exactly when the name is refused, so a caller can show it
        // without a further test.
        EXPECT_EQ(why.empty(), c.holds) << c.name;
    }
}

TEST(UploadJournal, OnlyTheTemporaryPatternIsKept) {
    const std::string name = copy::UploadJournal::NewTemporaryName();
    EXPECT_TRUE(copy::UploadJournal::IsTemporaryName(name)) << name;
    EXPECT_NE(name, copy::UploadJournal::NewTemporaryName());
    // Near misses, one rule broken in each: seven digits, nine digits, a letter beyond f, no
    // tilde, another ending. The last is an ordinary name.
    for (const char* other : {"~kivo-1234567.tmp", "~kivo-123456789.tmp", "~kivo-1234567g.tmp",
                              "kivo-12345678.tmp", "~kivo-12345678.txt", "song.mp3"}) {
        EXPECT_FALSE(copy::UploadJournal::IsTemporaryName(other)) << other;
    }
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/kivo-journal-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/journal";
    using Entry = copy::UploadJournal::Entry;
    const std::string temporary = "\\My Flash Disk\\" + name;
    copy::UploadJournal journal(file);
    journal.Add(temporary);
    journal.Add("\\My Flash Disk\\song.mp3"); // never a name it may remove
    EXPECT_EQ(journal.Entries(), (std::vector<Entry>{Entry{temporary, ""}}));
    // The entry keeps its path and gains a target. An empty target means the upload is still
    // arriving, a filled one names where the whole file belongs.
    journal.MarkWhole(temporary, "\\My Flash Disk\\song.mp3");
    EXPECT_EQ(journal.Entries(),
              (std::vector<Entry>{Entry{temporary, "\\My Flash Disk\\song.mp3"}}));
    // The list is held in a variable so that it outlives the pointer Find returns.
    const std::vector<Entry> entries = journal.Entries();
    // The folder is spelled in lower case here, yet the entry is found: device paths are matched
    // without regard to case.
    const Entry* found = copy::UploadJournal::Find(entries, "\\my flash disk\\" + name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->target, "\\My Flash Disk\\song.mp3");
    journal.Remove(temporary);
    EXPECT_TRUE(journal.Entries().empty());
    // A journal written before whole temporaries were marked lists paths alone:
    // each is read as a temporary still arriving.
    std::ofstream(file) << "\\Storage Card\\~kivo-0badf00d.tmp\n";
    // The line was written to the file behind the journal's back, and the same object reports it,
    // so Entries has to read the file and not a list kept in memory.
    EXPECT_EQ(journal.Entries(),
              (std::vector<Entry>{Entry{"\\Storage Card\\~kivo-0badf00d.tmp", ""}}));
    // rmdir removes only an empty folder, so the journal file goes first.
    std::remove(file.c_str());
    rmdir(folder);
}

// Sizes must be equal in both directions. Towards the PC the times may differ by two seconds
// either way: t + 2 is the same file, t + 3 is not. Towards the device only an older target counts
// as different, so t + 3600 passes and t - 3 fails.
TEST(SameFile, SizeAndTimeWithinTheStorageTolerance) {
    const auto stamp = [](std::uint64_t size, std::time_t modified) {
        copy::FileStamp s;
        s.exists = true;
        s.size = size;
        s.modified = modified;
        return s;
    };
    const std::time_t t = 1'700'000'000;
    const struct {
        copy::FileStamp source;
        copy::FileStamp target;
        copy::CopyDirection direction;
        bool same;
    } cases[] = {
        {stamp(10, t), stamp(10, t), copy::CopyDirection::ToPc, true},
        {stamp(10, t), stamp(10, t + 2), copy::CopyDirection::ToPc, true},
        {stamp(10, t), stamp(10, t - 2), copy::CopyDirection::ToPc, true},
        {stamp(10, t), stamp(10, t + 3), copy::CopyDirection::ToPc, false},
        {stamp(10, t), stamp(11, t), copy::CopyDirection::ToPc, false},
        {stamp(10, t), copy::FileStamp{}, copy::CopyDirection::ToPc, false},
        // The device's copy carries the time it was made, after the PC file's.
        {stamp(10, t), stamp(10, t + 3600), copy::CopyDirection::ToDevice, true},
        {stamp(10, t), stamp(10, t - 3), copy::CopyDirection::ToDevice, false},
        {stamp(10, t), stamp(9, t + 3600), copy::CopyDirection::ToDevice, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(copy::CopyEngine::SameFile(c.source, c.target, c.direction), c.same)
            << c.target.size << " " << c.target.modified - t;
    }
}

// A file written piece by piece in order while it is followed, as a download
// writes it; and one cut short meanwhile, whose digest must still be its own.
TEST(LocalDigest, FollowsAGrowingFileToTheDigestOfTheWhole) {
    char folder[] = "/tmp/kivo-digest-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/growing.bin";
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The i / 977 term shifts the pattern as it goes on, so it does not simply repeat every
        // 256 bytes and a piece hashed at the wrong place shows in the digest.
        bytes[i] = static_cast<char>(i * 31 + i / 977);
    }
    for (const bool shortened : {false, true}) {
        SCOPED_TRACE(shortened ? "cut short" : "written in order");
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // Made while the file is still empty, so the bytes arrive under the follower. 300000 bytes
        // in steps of 70000 make four full pieces and a last one of 20000.
        copy::LocalDigest digest(path, true);
        for (std::size_t at = 0; at < bytes.size(); at += 70000) {
            const std::size_t count = std::min<std::size_t>(70000, bytes.size() - at);
            ASSERT_EQ(pwrite(fd, bytes.data() + at, count, static_cast<off_t>(at)),
                      static_cast<ssize_t>(count));
            // Leaves the follower time to read between pieces; without a pause the file could be
            // complete before it has hashed anything.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (shortened) {
            // The follower has hashed bytes that are gone.
            ASSERT_EQ(ftruncate(fd, 1000), 0);
        }
        close(fd);
        dtp::CSha256::Digest followed{};
        dtp::CSha256::Digest whole{};
        ASSERT_TRUE(digest.Get(followed));
        // The reference is taken from the file as it now stands, so in the shortened pass both
        // digests must cover the 1000 bytes that remain.
        ASSERT_TRUE(dtp::CSha256::OfFile(path.c_str(), whole));
        EXPECT_EQ(followed, whole);
    }
    std::filesystem::remove_all(folder);
}

} // namespace

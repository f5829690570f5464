// The copy engine in-process against kivo-device: trees both ways, names either
// side cannot hold, never a path outside the target, safe replace on both sides,
// skipping what is there, no room for two copies, and cancelling.
#include "DeviceProcess.h"
#include "TreeFixture.h"
#include "copy/Copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using copy::OutcomeKind;

// Collects outcomes and counts progress calls.
class Recorder : public copy::CopyObserver {
public:
    // Each report overwrites the one before, so after a run this holds the final totals.
    void OnProgress(const copy::CopyProgress& progress) override {
        last = progress;
        ++progressCalls;
    }
    // Notes the free space even when the answer is no, so a test can check what the engine asked.
    // Without a call askedWithFree stays 0.
    bool AllowInPlaceOverwrite(const copy::CopyItem&, std::uint64_t freeBytes, bool) override {
        askedWithFree = freeBytes;
        return allowInPlace;
    }
    copy::CopyProgress last;
    int progressCalls = 0;
    bool allowInPlace = false;
    std::uint64_t askedWithFree = 0;
};

// The cast to an unsigned type lets results be compared with literals such as 2u.
std::size_t Count(const std::vector<copy::FileOutcome>& outcomes, OutcomeKind kind) {
    return static_cast<std::size_t>(std::count_if(
        outcomes.begin(), outcomes.end(), [kind](const auto& o) { return o.kind == kind; }));
}

// Takes in skipped files as well as failed ones, one line each, to explain a wrong count in the
// test output.
std::string Failures(const std::vector<copy::FileOutcome>& outcomes) {
    std::string text;
    for (const auto& outcome : outcomes) {
        if (outcome.kind != OutcomeKind::Copied) {
            text += outcome.source + ": " + outcome.reason + "\n";
        }
    }
    return text;
}

// Searches all levels for both forms of temporary name: those the upload journal recognises and
// those with ".kivo-" in them.
bool HasTemporary(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (copy::UploadJournal::IsTemporaryName(name) ||
            name.find(".kivo-") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Gives each test its own device process, connection and engine. Tests reach the device's files in
// two ways: through the engine by device path, and directly through the flash folder on the PC.
class CopyEngineTest : public ::testing::Test {
protected:
    // The options go to the device process, which is how the derived fixtures get a full or a slow
    // device.
    explicit CopyEngineTest(std::vector<std::string> options = {}) : device(options) {}
    void SetUp() override {
        // The process has to be up before the client can connect; a failure of either keeps the
        // test from running.
        ASSERT_TRUE(device.Ready());
        ASSERT_TRUE(client.Connect()) << client.GetStringResult();
        local = device.Scratch("local");
        // The PC's view of what the device calls \My Flash Disk\, used to prepare files and to
        // check results without the copy engine.
        flash = device.Folder() / "My Flash Disk";
    }
    void TearDown() override { client.Close(); }

    // Plans and runs in one step. Tests that need the plan itself, or a second thread, call the
    // engine directly.
    std::vector<copy::FileOutcome> Copy(copy::CopyDirection direction,
                                        const std::vector<std::string>& sources,
                                        const std::string& target, copy::CopyOptions options,
                                        Recorder& recorder) {
        copy::CopyPlan plan;
        std::string problem;
        const bool planned = direction == copy::CopyDirection::ToDevice
                                 ? engine.PlanUpload(sources, target, options, plan, problem)
                                 : engine.PlanDownload(sources, target, options, plan, problem);
        // An ASSERT cannot be used in a function that returns a value, so after a failed plan the
        // run still follows and the test goes on with its outcomes.
        EXPECT_TRUE(planned) << problem;
        return engine.Run(plan, recorder);
    }
    std::vector<copy::FileOutcome> Put(const std::vector<std::string>& sources,
                                       const std::string& target, copy::CopyOptions options,
                                       Recorder& recorder) {
        return Copy(copy::CopyDirection::ToDevice, sources, target, options, recorder);
    }
    std::vector<copy::FileOutcome> Get(const std::vector<std::string>& sources,
                                       const std::string& target, copy::CopyOptions options,
                                       Recorder& recorder) {
        return Copy(copy::CopyDirection::ToPc, sources, target, options, recorder);
    }

    // The order of these members matters. The engine's initialiser uses both client and device,
    // and destruction runs backwards, so the device process ends last.
    DeviceProcess device;
    copy::CopyClient client;
    // The journal lies in a scratch folder under a known path, so a test can open the same journal
    // and write entries for the engine to find.
    copy::CopyEngine engine{client, copy::UploadJournal(device.Scratch("journal") / "journal")};
    fs::path local;
    fs::path flash;
};

TEST_F(CopyEngineTest, TreesGoBothWaysWhole) {
    // A path that ends in a slash is a folder without content of its own, so empty folders are
    // covered too.
    const struct {
        const char* name;
        std::vector<std::string> paths;
    } trees[] = {
        {"nested", {"a/b/c/deep.bin", "a/b/mid.bin", "a/top.bin", "root.bin"}},
        {"empty folders", {"e/", "e/f/", "g/h/i/", "g/file.bin"}},
        {"accented and CJK", {"Grüße/Ça va.txt", "東京/歌.mp3", "Ελλάδα/", "naïve.bin"}},
        {"one chunk and more", {"big/exact.bin", "big/small.bin"}},
    };
    for (const auto& tree : trees) {
        SCOPED_TRACE(tree.name);
        const fs::path source = device.Scratch(std::string("src-") + tree.name);
        BuildTree(source / "tree", tree.paths,
                  std::string(tree.name) == "one chunk and more" ? dtp::DTP_CHUNK_SIZE : 3000);
        Recorder up;
        copy::CopyOptions options;
        options.recursive = true;
        // The target ends in a backslash, so the source folder arrives inside it under its own
        // name, "tree".
        const auto sent = Put({(source / "tree").string()}, "\\My Flash Disk\\", options, up);
        EXPECT_EQ(Count(sent, OutcomeKind::Failed), 0u) << Failures(sent);
        EXPECT_EQ(DescribeTree(flash / "tree"), DescribeTree(source / "tree"));
        // Done must equal total at the end for files and bytes alike, or a progress display would
        // stop short.
        EXPECT_EQ(up.last.filesDone, up.last.filesTotal);
        EXPECT_EQ(up.last.bytesDone, up.last.bytesTotal);

        const fs::path back = device.Scratch(std::string("back-") + tree.name);
        Recorder down;
        const auto got = Get({"\\My Flash Disk\\tree"}, back.string(), options, down);
        EXPECT_EQ(Count(got, OutcomeKind::Failed), 0u) << Failures(got);
        // Compared with the original, not with the device's copy, so the round trip as a whole has
        // to be exact.
        EXPECT_EQ(DescribeTree(back / "tree"), DescribeTree(source / "tree"));
        EXPECT_FALSE(HasTemporary(back));
        // Files left from this tree would otherwise appear in the description of the next one.
        fs::remove_all(flash / "tree");
    }
}

TEST_F(CopyEngineTest, NamesTheOtherSideCannotHoldArePassedOverWithAReason) {
    // Two names can be stored on the device and two cannot, because of the colon and the question
    // mark. The good file in the subfolder shows that a refused name does not stop the rest.
    BuildTree(local / "mixed", {"fine.txt", "colon:name.txt", "ask?.txt", "sub/ok.txt"});
    Recorder recorder;
    copy::CopyOptions options;
    options.recursive = true;
    const auto outcomes = Put({(local / "mixed").string()}, "\\My Flash Disk\\", options, recorder);
    EXPECT_EQ(Count(outcomes, OutcomeKind::Copied), 2u) << Failures(outcomes);
    EXPECT_EQ(Count(outcomes, OutcomeKind::Failed), 2u);
    for (const auto& outcome : outcomes) {
        if (outcome.kind == OutcomeKind::Failed) {
            EXPECT_NE(outcome.reason.find("the device cannot hold names with"), std::string::npos)
                << outcome.reason;
        }
    }
    EXPECT_TRUE(fs::exists(flash / "mixed" / "sub" / "ok.txt"));
    // Without -r a folder is named, not copied.
    const auto flat = Put({(local / "mixed").string()}, "\\My Flash Disk\\", {}, recorder);
    // One outcome stands for the whole folder; its four files are not listed singly.
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_NE(flat[0].reason.find("-r"), std::string::npos) << flat[0].reason;
}

TEST_F(CopyEngineTest, DownloadsNeverLeaveTheTargetFolder) {
    BuildTree(flash / "music", {"sub/song.mp3", "other.mp3"});
    const fs::path outside = device.Scratch("outside");
    const fs::path target = device.Scratch("target");
    fs::create_directories(target / "music");
    // A link in the target that points elsewhere is neither followed nor written through.
    fs::create_directory_symlink(outside, target / "music" / "sub");
    fs::create_symlink(outside / "victim", target / "music" / "other.mp3");
    WriteFile(outside / "victim", "keep me");
    Recorder recorder;
    copy::CopyOptions options;
    options.recursive = true;
    const auto outcomes = Get({"\\My Flash Disk\\music"}, target.string(), options, recorder);
    // One failure for sub/song.mp3, whose folder is a link in the target, and one for other.mp3,
    // which is itself a link.
    EXPECT_EQ(Count(outcomes, OutcomeKind::Failed), 2u) << Failures(outcomes);
    EXPECT_TRUE(fs::is_empty(outside / "victim") == false);
    EXPECT_EQ(ReadFile(outside / "victim"), "keep me");
    // Only the victim file is there, so song.mp3 was not written through the folder link.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), {}), 1);
    // The link to a file is left as it was: only regular files are replaced.
    EXPECT_TRUE(fs::is_symlink(target / "music" / "other.mp3"));
}

TEST_F(CopyEngineTest, AReplacedPcFileKeepsItsPermissionsButNoSpecialBitsAndGetsTheDeviceTime) {
    WriteFile(flash / "tool.bin", std::string(5000, 't'));
    // Thirty hours back, so the time of the copy itself cannot pass for the device's time.
    const auto deviceTime = fs::last_write_time(flash / "tool.bin") - std::chrono::hours(30);
    fs::last_write_time(flash / "tool.bin", deviceTime);
    const fs::path target = local / "tool.bin";
    WriteFile(target, "old");
    // The leading 7 sets the set-user-ID, set-group-ID and sticky bits on top of the ordinary mode
    // 0750.
    ASSERT_EQ(chmod(target.c_str(), 07750), 0);
    Recorder recorder;
    const auto outcomes = Get({"\\My Flash Disk\\tool.bin"}, target.string(), {}, recorder);
    ASSERT_EQ(Count(outcomes, OutcomeKind::Copied), 1u) << Failures(outcomes);
    struct stat info {};
    ASSERT_EQ(lstat(target.c_str(), &info), 0);
    // The mask keeps the special bits in the comparison: 07750 before the copy has to become 0750,
    // neither more nor less.
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    // The file clock may count from another starting point than the system clock, so the time is
    // converted first and then compared in whole seconds.
    EXPECT_EQ(info.st_mtim.tv_sec,
              std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::file_clock::to_sys(deviceTime).time_since_epoch())
                  .count());
}

TEST_F(CopyEngineTest, ADownloadWhoseTemporaryFileCannotBeMadeLeavesTheTargetAlone) {
    WriteFile(flash / "a.bin", "new bytes");
    // A name that fits, but not with the temporary file's suffix behind it.
    const fs::path target = local / std::string(250, 'n');
    // Linux file systems commonly allow names of 255 bytes, so 250 characters leave room for a
    // suffix of no more than 5.
    WriteFile(target, "old bytes");
    Recorder recorder;
    const auto outcomes = Get({"\\My Flash Disk\\a.bin"}, target.string(), {}, recorder);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, OutcomeKind::Failed);
    EXPECT_NE(outcomes[0].reason.find("cannot make a temporary file"), std::string::npos)
        << outcomes[0].reason;
    EXPECT_EQ(ReadFile(target), "old bytes");
    // The old file is the only entry, so the failed attempt left nothing beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(local), {}), 1);
}

TEST_F(CopyEngineTest, SkipExistingSkipsWhatIsThereBothWays) {
    // Two files and an empty folder; the counts of 2 below show that folders are not reported as
    // copied or skipped files.
    BuildTree(local / "set", {"a.bin", "b/c.bin", "d/"});
    Recorder first;
    copy::CopyOptions options;
    options.recursive = true;
    options.skipExisting = true;
    EXPECT_EQ(Count(Put({(local / "set").string()}, "\\My Flash Disk\\", options, first),
                    OutcomeKind::Copied),
              2u);
    Recorder again;
    const auto skipped = Put({(local / "set").string()}, "\\My Flash Disk\\", options, again);
    EXPECT_EQ(Count(skipped, OutcomeKind::Skipped), 2u) << Failures(skipped);
    // Skipped files add nothing to the bytes done.
    EXPECT_EQ(again.last.bytesDone, 0u);
    const fs::path back = device.Scratch("back");
    Recorder down;
    EXPECT_EQ(
        Count(Get({"\\My Flash Disk\\set"}, back.string(), options, down), OutcomeKind::Copied),
        2u);
    Recorder downAgain;
    EXPECT_EQ(Count(Get({"\\My Flash Disk\\set"}, back.string(), options, downAgain),
                    OutcomeKind::Skipped),
              2u);
    // A changed size is copied again.
    WriteFile(local / "set" / "a.bin", "changed");
    Recorder changed;
    // Only a.bin is sent again; b/c.bin is unchanged and still skipped, which is why the count is
    // 1.
    EXPECT_EQ(Count(Put({(local / "set").string()}, "\\My Flash Disk\\", options, changed),
                    OutcomeKind::Copied),
              1u);
    EXPECT_EQ(ReadFile(flash / "set" / "a.bin"), "changed");
}

TEST_F(CopyEngineTest, ReplacingADeviceFileLeavesNoTemporaryAndCleansLeftovers) {
    WriteFile(flash / "keep.bin", std::string(100000, 'o'));
    // Old and new content differ in both length and letter, so a mix of the two could not pass the
    // comparison below.
    WriteFile(local / "keep.bin", std::string(300000, 'n'));
    Recorder recorder;
    copy::CopyOptions options;
    options.verify = true;
    const auto outcomes =
        Put({(local / "keep.bin").string()}, "\\My Flash Disk\\", options, recorder);
    EXPECT_EQ(Count(outcomes, OutcomeKind::Copied), 1u) << Failures(outcomes);
    EXPECT_EQ(ReadFile(flash / "keep.bin"), std::string(300000, 'n'));
    EXPECT_FALSE(HasTemporary(flash));
}

TEST_F(CopyEngineTest, LeftoverTemporariesAreFinishedOrRemovedAsTheJournalSays) {
    WriteFile(flash / "keep.bin", "old");
    const std::string folder = "\\My Flash Disk\\";
    // A second object on the engine's journal path. What is added here reaches the engine through
    // the journal file, as it would after an interrupted run.
    copy::UploadJournal journal(device.Scratch("journal") / "journal");
    // Cut off while arriving: removed.
    WriteFile(flash / "~kivo-0badf00d.tmp", "part");
    journal.Add(folder + "~kivo-0badf00d.tmp");
    // Whole, and cut off after its old file was deleted: the only copy left.
    WriteFile(flash / "~kivo-0000aaaa.tmp", "new gone");
    journal.MarkWhole(folder + "~kivo-0000aaaa.tmp", folder + "gone.bin");
    // Whole, but cut off before the old file went: the old file stays.
    WriteFile(flash / "~kivo-0000bbbb.tmp", "new keep");
    journal.MarkWhole(folder + "~kivo-0000bbbb.tmp", folder + "keep.bin");
    // A new copy a refused move left, named to the user: not the journal's.
    WriteFile(flash / "~kivo-1234abcd.tmp", "kept copy");
    WriteFile(flash / "~kivo-notmine.tmp", "a user's file");
    // Three entries are settled but two are counted: 0badf00d and 0000bbbb are removed, while
    // 0000aaaa becomes gone.bin.
    EXPECT_EQ(engine.RemoveLeftoverTemporaries(), 2);
    EXPECT_FALSE(fs::exists(flash / "~kivo-0badf00d.tmp"));
    EXPECT_FALSE(fs::exists(flash / "~kivo-0000aaaa.tmp"));
    EXPECT_EQ(ReadFile(flash / "gone.bin"), "new gone");
    EXPECT_FALSE(fs::exists(flash / "~kivo-0000bbbb.tmp"));
    EXPECT_EQ(ReadFile(flash / "keep.bin"), "old");
    // Settled entries leave the journal, so a later call does not act on them again.
    EXPECT_TRUE(journal.Entries().empty());

    // Planning lists the folder and settles what the journal names the same way,
    // and leaves every other temporary alone.
    WriteFile(flash / "~kivo-0000cccc.tmp", "new late");
    journal.MarkWhole(folder + "~kivo-0000cccc.tmp", folder + "late.bin");
    WriteFile(flash / "~kivo-0000dddd.tmp", "part");
    journal.Add(folder + "~kivo-0000dddd.tmp");
    WriteFile(local / "late.bin", "newer late");
    copy::CopyPlan plan;
    std::string problem;
    // Only planned, never run, so whatever changes on the device from here on is the work of the
    // planning step.
    ASSERT_TRUE(engine.PlanUpload({(local / "late.bin").string()}, folder, {}, plan, problem));
    ASSERT_EQ(plan.items.size(), 1u);
    // The journal has to be settled before the folder is listed. In the other order late.bin would
    // seem to be missing and be planned as a new file.
    EXPECT_TRUE(plan.items[0].targetStamp.exists) << "the finished file is not in the listing";
    // Still the text of the finished temporary, not "newer late", since nothing has been sent.
    EXPECT_EQ(ReadFile(flash / "late.bin"), "new late");
    EXPECT_FALSE(fs::exists(flash / "~kivo-0000cccc.tmp"));
    EXPECT_FALSE(fs::exists(flash / "~kivo-0000dddd.tmp"));
    // A name that looks like a temporary is not enough for removal; only a journal entry is.
    EXPECT_EQ(ReadFile(flash / "~kivo-1234abcd.tmp"), "kept copy");
    EXPECT_TRUE(fs::exists(flash / "~kivo-notmine.tmp"));
    EXPECT_TRUE(journal.Entries().empty());
}

TEST_F(CopyEngineTest, VerificationSaysWhichSideDiffers) {
    const std::string bytes(700000, 'v');
    std::string changed = bytes;
    // The difference lies at offset 500000 of 700000, so a comparison of the beginning alone would
    // miss it.
    changed[500000] = 'w';
    WriteFile(local / "same.bin", bytes);
    // The same difference gets another code depending on which copy was just written, because that
    // is the one reported as wrong. In the size case the first 700000 bytes agree and only the
    // extra one differs.
    const struct {
        const char* name;
        std::string onDevice;
        const char* localFile;
        copy::CopyDirection written;
        DWORD code;
    } cases[] = {
        {"same bytes", bytes, "same.bin", copy::CopyDirection::ToDevice, 0},
        {"one byte apart, device copy written", changed, "same.bin", copy::CopyDirection::ToDevice,
         dtp::RESULT_DEVICE_COPY_DIFFERS},
        {"one byte apart, PC copy written", changed, "same.bin", copy::CopyDirection::ToPc,
         dtp::RESULT_LOCAL_COPY_DIFFERS},
        {"another size", bytes + "x", "same.bin", copy::CopyDirection::ToDevice,
         dtp::RESULT_DEVICE_COPY_DIFFERS},
        {"PC file missing", bytes, "missing.bin", copy::CopyDirection::ToPc,
         dtp::RESULT_LOCAL_COPY_UNREADABLE},
    };
    // The client is used here without the engine, so the test itself sets it to wait for its
    // calls.
    client.SetBlocking(true);
    for (const auto& check : cases) {
        SCOPED_TRACE(check.name);
        WriteFile(flash / "v.bin", check.onDevice);
        const std::string path = (local / check.localFile).string();
        // A new digest for each case, so nothing computed for an earlier path is used again.
        copy::LocalDigest digest(path);
        std::string problem;
        DWORD code = 0;
        const auto written = check.written == copy::CopyDirection::ToDevice
                                 ? dtp::CDtpClient::WrittenCopy::OnDevice
                                 : dtp::CDtpClient::WrittenCopy::OnPc;
        // The return value and the code have to agree: true exactly when the code is 0.
        EXPECT_EQ(copy::SameOnBothSides(client, path, "\\My Flash Disk\\v.bin", written, digest,
                                        problem, code),
                  check.code == 0);
        EXPECT_EQ(code, check.code) << problem;
    }
}

class FullDeviceTest : public CopyEngineTest {
protected:
    // Leaves the device 150000 bytes free, the figure the sizes in the tests below are measured
    // against.
    FullDeviceTest() : CopyEngineTest({"--free-hdd", "150000"}) {}
};

// The new file of 200000 bytes does not fit into the 150000 free ones while the old file stays.
// Without the old file there are 150000 + 120000 = 270000, which is enough, so overwriting in
// place can work. It gives up the old copy before the new one is complete, hence the question to
// the observer.
TEST_F(FullDeviceTest, NoRoomForTwoCopiesKeepsTheOldFileUnlessInPlaceIsChosen) {
    WriteFile(flash / "big.bin", std::string(120000, 'o'));
    WriteFile(local / "big.bin", std::string(200000, 'n'));
    Recorder refuse;
    const auto refused = Put({(local / "big.bin").string()}, "\\My Flash Disk\\", {}, refuse);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].kind, OutcomeKind::Failed);
    EXPECT_NE(refused[0].reason.find("no room for the new copy beside the old file"),
              std::string::npos)
        << refused[0].reason;
    // Shows that the observer was asked, and with the free space as it was before the copy.
    EXPECT_EQ(refuse.askedWithFree, 150000u);
    // A refusal must leave the old content whole.
    EXPECT_EQ(ReadFile(flash / "big.bin"), std::string(120000, 'o'));
    Recorder allow;
    allow.allowInPlace = true;
    const auto replaced = Put({(local / "big.bin").string()}, "\\My Flash Disk\\", {}, allow);
    EXPECT_EQ(Count(replaced, OutcomeKind::Copied), 1u) << Failures(replaced);
    EXPECT_EQ(ReadFile(flash / "big.bin"), std::string(200000, 'n'));
}

// With no old file there is nothing to give up: 200000 bytes cannot fit into 150000, and the
// reason differs from the one for a replacement.
TEST_F(FullDeviceTest, NewFileTooLargeForTheRoomLeftSaysSo) {
    WriteFile(local / "big.bin", std::string(200000, 'n'));
    Recorder recorder;
    const auto outcomes = Put({(local / "big.bin").string()}, "\\My Flash Disk\\", {}, recorder);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, OutcomeKind::Failed);
    EXPECT_NE(outcomes[0].reason.find("the device has no room for it"), std::string::npos)
        << outcomes[0].reason;
    EXPECT_FALSE(fs::exists(flash / "big.bin"));
}

class SlowDeviceTest : public CopyEngineTest {
protected:
    // Slows the transfer so that a cancel can arrive while a file is still on its way.
    SlowDeviceTest() : CopyEngineTest({"--speed", "2000000"}) {}
};

TEST_F(SlowDeviceTest, CancelFromAnotherThreadKeepsTheOldFileAndSkipsTheRest) {
    WriteFile(flash / "a.bin", std::string(50000, 'o'));
    // Large enough that the slowed transfer is still going after the 800 ms the other thread
    // waits. A quicker device or a smaller file would finish first and the test would fail.
    WriteFile(local / "a.bin", std::string(8 * 1000 * 1000, 'n'));
    WriteFile(local / "b.bin", "second");
    Recorder recorder;
    copy::CopyPlan plan;
    std::string problem;
    ASSERT_TRUE(engine.PlanUpload({(local / "a.bin").string(), (local / "b.bin").string()},
                                  "\\My Flash Disk\\", {}, plan, problem));
    // Run blocks its caller until it is done, so the cancel has to come from another thread.
    std::thread canceller([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        engine.Cancel();
    });
    const auto outcomes = engine.Run(plan, recorder);
    // Joined before the first assertion: a failed ASSERT leaves the function, and destroying a
    // thread that is still joinable ends the whole program.
    canceller.join();
    ASSERT_EQ(outcomes.size(), 2u);
    // The file being sent counts as failed and the one not yet begun as skipped, in the order the
    // sources were given.
    EXPECT_EQ(outcomes[0].kind, OutcomeKind::Failed);
    EXPECT_NE(outcomes[0].reason.find("cancelled"), std::string::npos) << outcomes[0].reason;
    EXPECT_EQ(outcomes[1].kind, OutcomeKind::Skipped);
    // The new bytes do not touch the old file until they are complete, so a cancel leaves it
    // whole.
    EXPECT_EQ(ReadFile(flash / "a.bin"), std::string(50000, 'o'));
    EXPECT_FALSE(fs::exists(flash / "b.bin"));
    // The partly sent copy has to be gone by the time Run returns, not just at the next clean-up.
    EXPECT_FALSE(HasTemporary(flash));
}

} // namespace

// Whole synchronisations of a folder that address-book tools write (vCard 3.0
// and 4.0 with photos, grouped and X- properties) with a device, once both
// sides are known from an earlier run: edits and deletions on either side.
#include "FakeContactDevice.h"
#include "FolderSnapshot.h"
#include "TempFolder.h"
#include "YesPrompt.h"
#include "contacts/Contacts.h"

#include <gtest/gtest.h>

namespace contacts {
namespace {

using testing::FakeDevice;
using testing::FolderSnapshot;
using testing::kFakeLogPath;
using testing::kFakeStorePath;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;
using testing::YesPrompt;

// Runs complete synchronisations between a fake device, whose contact store and deletion log are
// entries in m_device.files, and a folder of two cards. SetUp does a first run, so each test
// starts with both sides known to each other. A test then changes the device through DeviceList
// and SaveDeviceList, or the folder by writing or removing a card, calls Sync and compares cards,
// device list and report. The constants are the field numbers the tests read and write.
constexpr int kMobile = 7;
constexpr int kEmail = 9;
constexpr int kTitle = 12;

class VdirSyncStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetContactCodePage(1252);
        for (const char* name : {"terminal30.vcf", "web40.vcf"}) {
            std::filesystem::copy_file(std::string(KIVO_CONTACTS_DATA_DIR) + "/" + name,
                                       m_vdir.Path() / name);
        }
        // A failed assertion here keeps the test body from running, so tests can rely on two
        // paired contacts.
        ASSERT_TRUE(Sync(ConflictNotSync));
        ASSERT_EQ(DeviceList()->Size(), 2);
    }

    bool Sync(int policy) {
        YesPrompt prompt;
        // Kept as a member so that tests can read the report, counts and failure text afterwards.
        // The prompt and the source end with this method, so only results may be asked of it
        // later.
        m_sync = std::make_unique<CContactSync>(prompt);
        // Working files go to a folder of their own and so do not appear in Files().
        m_sync->SetTempFolder(m_temp.Path().string() + "/");
        CVdirContactSource source(m_vdir.Path(), CVdirContactSource::CreateFolder::Never);
        const bool done = m_sync->Run(policy, m_device, source);
        // Checked on each run, so a warning fails whichever test caused it.
        EXPECT_TRUE(source.Warnings().empty());
        return done && m_sync->Result() == SyncResultOK;
    }

    std::unique_ptr<CContactList> DeviceList() { return m_device.Store(m_temp.File("check.pcd")); }
    // An edited list has to be passed in here before Sync, or the run works with the old store.
    void SaveDeviceList(CContactList& list) { m_device.SetStore(list, m_temp.File("check.pcd")); }
    std::string Card(const char* name) const { return ReadBytes((m_vdir.Path() / name).string()); }
    // Reads the original card, whereas Card reads the working copy that synchronisations may
    // rewrite.
    static std::string Fixture(const char* name) {
        return ReadBytes(std::string(KIVO_CONTACTS_DATA_DIR) + "/" + name);
    }

    std::map<std::string, std::string> Files() const { return FolderSnapshot(m_vdir.Path()); }

    TempFolder m_vdir;
    TempFolder m_temp;
    FakeDevice m_device;
    std::unique_ptr<CContactSync> m_sync;
};

TEST_F(VdirSyncStateTest, OneSidedEditsGoAcrossAndKeepEverythingElseOfTheCard) {
    // The rounds share one device and folder, so each starts from what the one before left. No
    // field is changed on both sides, so the result must be the same under each policy.
    for (const int policy : {ConflictNotSync, ConflictReplacePC, ConflictReplacePDA}) {
        SCOPED_TRACE(policy);
        // On the device: Tomás's first e-mail address. In the folder: Ines's title.
        auto list = DeviceList();
        const int tomas = list->FindByKey(ContactCodePage().FromUtf8("Tomás Ortega"));
        ASSERT_GE(tomas, 0);
        // The policy number makes the value new in each round; a repeated value would be no edit
        // and the counts below would be 0.
        const std::string address = "tomas" + std::to_string(policy) + "@bikes.example";
        list->At(tomas)->Field(kEmail).SetText(address);
        SaveDeviceList(*list);
        // Starts from the original card, so the title of an earlier round does not pile up.
        std::string ines = Fixture("web40.vcf");
        const std::string title = "Head of Sales " + std::to_string(policy);
        // Replacing 0 characters inserts the line before GENDER.
        ines.replace(ines.find("GENDER"), 0, "TITLE:" + title + "\r\n");
        WriteBytes((m_vdir.Path() / "web40.vcf").string(), ines);
        const std::string tomasBefore = Card("terminal30.vcf");

        ASSERT_TRUE(Sync(policy)) << m_sync->Failure();
        std::string expected = tomasBefore;
        // 26 is the length of the searched text, so the position is the first character of the
        // address; the replacement then runs up to the line end.
        const std::size_t at = expected.find("item1.EMAIL;TYPE=INTERNET:") + 26;
        expected.replace(at, expected.find("\r\n", at) - at, address);
        EXPECT_EQ(Card("terminal30.vcf"), expected);
        // The card edited in the folder is read but not written back.
        EXPECT_EQ(Card("web40.vcf"), ines);
        list = DeviceList();
        EXPECT_EQ(list->At(list->FindByKey("Ines Kraus"))->Field(kTitle).Text(), title);
        const SyncCounts& counts = m_sync->Counts();
        EXPECT_EQ(counts.desktopUpdated, 1);
        EXPECT_EQ(counts.deviceUpdated, 1);
        EXPECT_EQ(m_sync->Report().CountsLine(),
                  "Device: 0 added, 1 updated, 0 deleted; desktop: 0 added, 1 updated, 0 deleted.");
        ASSERT_EQ(m_sync->Report().Changes().size(), 2u);
        // Device changes come first in the report, and its names are UTF-8, unlike the keys in the
        // store.
        EXPECT_EQ(CSyncReport::Describe(m_sync->Report().Changes()[0]),
                  "updated on the device: Ines Kraus (title)");
        EXPECT_EQ(CSyncReport::Describe(m_sync->Report().Changes()[1]),
                  "updated on the desktop: Tom\xC3\xA1s Ortega (email)");

        // The next run finds nothing to do on either side.
        const std::string store = m_device.files[kFakeStorePath];
        const auto files = Files();
        ASSERT_TRUE(Sync(policy));
        EXPECT_EQ(m_device.files[kFakeStorePath], store);
        EXPECT_EQ(Files(), files);
        EXPECT_TRUE(m_sync->Report().Changes().empty());
    }
}

TEST_F(VdirSyncStateTest, ACardDeletedFromTheFolderLeavesTheDevice) {
    std::filesystem::remove(m_vdir.Path() / "terminal30.vcf");
    const auto files = Files();
    // Even under the policy by which the device wins, the deletion goes across, because the
    // contact was not changed on the device.
    ASSERT_TRUE(Sync(ConflictReplacePC)) << m_sync->Failure();
    auto list = DeviceList();
    ASSERT_EQ(list->Size(), 1);
    EXPECT_EQ(list->At(0)->Key(), "Ines Kraus");
    EXPECT_EQ(Files().size(), files.size()); // no card made again
    EXPECT_EQ(Card("web40.vcf"), Fixture("web40.vcf"));
    ASSERT_EQ(m_sync->Report().Changes().size(), 1u);
    EXPECT_EQ(CSyncReport::Describe(m_sync->Report().Changes()[0]),
              "deleted from the device: Tom\xC3\xA1s Ortega");
}

TEST_F(VdirSyncStateTest, ACardChangedInTheFolderComesBackToTheDeviceThatDeletedIt) {
    auto list = DeviceList();
    const int ines = list->FindByKey("Ines Kraus");
    const std::string identifier = list->At(ines)->Identifier();
    list->RemoveAt(ines);
    SaveDeviceList(*list);
    // A log entry is 257 bytes: the identifier filled up with zeros. One of 100 characters gets
    // 157 of them.
    m_device.files[kFakeLogPath] = identifier + std::string(257 - identifier.size(), '\0');
    std::string card = Card("web40.vcf");
    card.replace(card.find("TEL;"), 0, "TITLE:Chief Editor\r\n");
    WriteBytes((m_vdir.Path() / "web40.vcf").string(), card);

    // The edit in the folder outweighs the deletion on the device, although this policy favours
    // the device.
    ASSERT_TRUE(Sync(ConflictReplacePC)) << m_sync->Failure();
    list = DeviceList();
    ASSERT_EQ(list->Size(), 2);
    EXPECT_EQ(list->At(list->FindByKey("Ines Kraus"))->Field(kTitle).Text(), "Chief Editor");
    // The whole contact returns, not just the title that was changed.
    EXPECT_EQ(list->At(list->FindByKey("Ines Kraus"))->Field(kMobile).Text(), "+49-170-555-0123");
    EXPECT_EQ(Card("web40.vcf"), card);
    EXPECT_EQ(m_device.files[kFakeLogPath], "");

    // Unchanged in the folder, the next deletion on the device goes through.
    list->RemoveAt(list->FindByKey("Ines Kraus"));
    SaveDeviceList(*list);
    m_device.files[kFakeLogPath] = identifier + std::string(257 - identifier.size(), '\0');
    // The reverse of the case above: the policy favours the folder, yet an unchanged card does not
    // hold up the deletion.
    ASSERT_TRUE(Sync(ConflictReplacePDA)) << m_sync->Failure();
    EXPECT_FALSE(std::filesystem::exists(m_vdir.Path() / "web40.vcf"));
    EXPECT_EQ(DeviceList()->Size(), 1);
}

} // namespace
} // namespace contacts

// Whole synchronisations through the device client and kivo-device, with a
// vdir as the desktop, under each policy.
#include "DeviceProcess.h"
#include "TempFolder.h"
#include "contacts/Contacts.h"

#include <gtest/gtest.h>

namespace contacts {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;

// A kivo-device process and a client connected to it are set up for a test, and CContactSync then
// runs between that device and a folder of .vcf files. Device-side changes are made by writing the
// store and the log straight into the process's folder between runs, and results are read back
// from there, past the client. The process must be ready before the client connects, and a run
// relies on that connection still being open. The prompt answers yes, so a question about a new PC
// does not end a job.
class YesPrompt : public IContactPrompt {
public:
    bool AskContinueWithNewPc() override { return true; }
    void ReportDesktopUnavailable() override {}
};

class ContactSyncDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetContactCodePage(1252);
        ASSERT_TRUE(m_device.Ready());
        ASSERT_TRUE(m_client.Connect()) << dtp::CDtpClient::GetStringResult(m_client.GetResult());
        m_vdir = m_device.Scratch("vdir");
        m_temp = m_device.Scratch("temp");
        m_pim = m_device.Folder() / "My Flash Disk" / "PIM";
    }
    void TearDown() override { m_client.Close(); }

    // Builds a new job, device adapter and source per call, so a later run knows of an earlier one
    // through files alone. True needs both a true return from Run and SyncResultOK; the optional
    // result tells the other outcomes apart.
    bool Sync(int policy, int* result = nullptr) {
        YesPrompt prompt;
        CContactSync sync(prompt);
        sync.SetTempFolder(m_temp.string() + "/");
        CDtpContactDevice device(m_client);
        CVdirContactSource source(m_vdir);
        const bool ran = sync.Run(policy, device, source);
        if (result) {
            *result = sync.Result();
        }
        return ran && sync.Result() == SyncResultOK;
    }

    // Parses the store as it lies on disk at this moment. The list does not follow later runs, so
    // it has to be loaded again after a sync.
    std::unique_ptr<CContactList> DeviceList() {
        auto list = std::make_unique<CContactList>();
        list->Load((m_pim / "Contacts.pcd").string());
        return list;
    }

    DeviceProcess m_device;
    dtp::CDtpClient m_client;
    std::filesystem::path m_vdir;
    std::filesystem::path m_temp;
    std::filesystem::path m_pim;
};

TEST_F(ContactSyncDeviceTest, FirstSyncFillsAnEmptyDevice) {
    std::filesystem::copy_file(std::string(KIVO_CONTACTS_DATA_DIR) + "/google.vcf",
                               m_vdir / "google.vcf");
    std::filesystem::copy_file(std::string(KIVO_CONTACTS_DATA_DIR) + "/apple.vcf",
                               m_vdir / "apple.vcf");
    ASSERT_TRUE(Sync(ConflictNotSync));
    const auto list = DeviceList();
    ASSERT_EQ(list->Size(), 2);
    EXPECT_EQ(list->At(0)->Key(), "Rahul Mehta");
    // Keys hold bytes of the device's code page, so the UTF-8 literal is converted first: in 1252
    // the Å is the single byte 0xC5, not 0xC3 0x85.
    EXPECT_EQ(list->At(1)->Key(), ContactCodePage().FromUtf8("Åsa Lindqvist"));
    EXPECT_EQ(ReadBytes((m_pim / "ConDeletedItems.dat").string()), "");
}

TEST_F(ContactSyncDeviceTest, EachPolicyEndToEnd) {
    for (int policy : {ConflictNotSync, ConflictReplacePDA, ConflictReplacePC}) {
        SCOPED_TRACE(policy);
        std::filesystem::remove_all(m_vdir);
        std::filesystem::create_directories(m_vdir);
        // The device process lives through the three rounds, so its folder is emptied too;
        // contacts left from the round before would break the expected size of 1.
        std::filesystem::remove_all(m_pim);
        std::filesystem::copy_file(std::string(KIVO_CONTACTS_DATA_DIR) + "/google.vcf",
                                   m_vdir / "google.vcf");
        ASSERT_TRUE(Sync(ConflictNotSync));

        // On the device: the title changes, a contact is added, and one deleted
        // contact is logged.
        auto list = DeviceList();
        ASSERT_EQ(list->Size(), 1);
        list->At(0)->Field(12).SetText("Senior Partner");
        auto added = std::make_unique<CContactRecord>();
        added->Field(0).SetText("Device, Only");
        added->Field(7).SetText("+1 555 0100");
        list->Add(std::move(added));
        ASSERT_TRUE(list->Save((m_pim / "Contacts.pcd").string()));
        // A log entry fills 257 bytes: 12 for the identifier and 245 zeros. No desktop contact has
        // this identifier, so the entry must still be there after the sync.
        WriteBytes((m_pim / "ConDeletedItems.dat").string(),
                   "unknown-item" + std::string(257 - 12, '\0'));

        ASSERT_TRUE(Sync(policy));
        list = DeviceList();
        ASSERT_EQ(list->Size(), 2);
        // The added contact sorts before "Rahul Mehta", so the edited one moves from index 0 to 1.
        EXPECT_EQ(list->At(0)->Key(), "Device, Only");
        // Changed on the device only, the title goes to the desktop whatever the policy.
        EXPECT_EQ(list->At(1)->Field(12).Text(), "Senior Partner");
        EXPECT_EQ(ReadBytes((m_pim / "ConDeletedItems.dat").string()).substr(0, 12),
                  "unknown-item");
        const std::string card = ReadBytes((m_vdir / "google.vcf").string());
        EXPECT_NE(card.find("TITLE:Senior Partner\r\n"), std::string::npos);
        // Counts by extension, because a sync may leave files of its own beside the cards.
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_vdir)) {
            files += entry.path().extension() == ".vcf" ? 1 : 0;
        }
        EXPECT_EQ(files, 2u);
    }
}

TEST_F(ContactSyncDeviceTest, UnreachableDeviceChangesNothing) {
    std::filesystem::copy_file(std::string(KIVO_CONTACTS_DATA_DIR) + "/google.vcf",
                               m_vdir / "google.vcf");
    ASSERT_TRUE(Sync(ConflictNotSync));
    const std::string store = ReadBytes((m_pim / "Contacts.pcd").string());
    EXPECT_EQ(m_device.Stop(), 0);
    // Starts as success, so the check below fails if Sync never stores a result.
    int result = SyncResultOK;
    EXPECT_FALSE(Sync(ConflictReplacePC, &result));
    EXPECT_EQ(result, SyncResultFailed);
    EXPECT_EQ(ReadBytes((m_pim / "Contacts.pcd").string()), store);
}

// A device that takes the request to upload but refuses the data, so that a
// store written in place would be left empty.
TEST_F(ContactSyncDeviceTest, AStoreThatCannotBeSentLeavesTheDevicesStore) {
    std::filesystem::copy_file(std::string(KIVO_CONTACTS_DATA_DIR) + "/google.vcf",
                               m_vdir / "google.vcf");
    ASSERT_TRUE(Sync(ConflictNotSync));
    const std::string store = ReadBytes((m_pim / "Contacts.pcd").string());
    m_client.Close();
    DeviceProcess refusing({"--refuse-chunks", "5"});
    ASSERT_TRUE(refusing.Ready());
    m_pim = refusing.Folder() / "My Flash Disk" / "PIM";
    std::filesystem::create_directories(m_pim);
    // Written directly to disk, since this device would refuse the store as an upload.
    WriteBytes((m_pim / "Contacts.pcd").string(), store);
    ASSERT_TRUE(m_client.Connect());
    // A contact the device lacks makes the merged store differ from the old one, so equal bytes
    // afterwards prove that the old store stayed.
    std::filesystem::copy_file(std::string(KIVO_CONTACTS_DATA_DIR) + "/apple.vcf",
                               m_vdir / "apple.vcf");

    int result = SyncResultOK;
    EXPECT_FALSE(Sync(ConflictNotSync, &result));
    EXPECT_EQ(result, SyncResultFailed);
    EXPECT_EQ(ReadBytes((m_pim / "Contacts.pcd").string()), store);
    EXPECT_FALSE(std::filesystem::exists(m_pim / "Contacts.pcd.new"));
    // The log is sent after the store, so its absence shows that the job stopped at the refused
    // upload.
    EXPECT_FALSE(std::filesystem::exists(m_pim / "ConDeletedItems.dat"));
}

} // namespace
} // namespace contacts

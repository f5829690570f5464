// The sync job against a fake device: what is fetched, what is sent back, and
// what the user is told.
#include "Contacts.h"
#include "MemoryContactSource.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <map>

namespace contacts {
namespace {

using testing::CMemoryContactSource;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

const std::string kDeviceStore = "\\My Flash Disk\\PIM\\Contacts.pcd";
const std::string kDeviceLog = "\\My Flash Disk\\PIM\\ConDeletedItems.dat";

class FakeDevice : public IContactDevice {
public:
    void SetBlocking(bool blocking) override { calls.push_back(blocking ? "block" : "unblock"); }
    void CreateDirectory(const std::string& path) override { calls.push_back("mkdir " + path); }
    DownloadResult Download(const std::string& devicePath, const std::string& localPath) override {
        calls.push_back("get " + devicePath);
        if (failDownload)
            return DownloadResult::Failed;
        const auto file = files.find(devicePath);
        if (file == files.end())
            return DownloadResult::Missing;
        WriteBytes(localPath, file->second);
        return DownloadResult::Done;
    }
    bool Upload(const std::string& localPath, const std::string& devicePath) override {
        calls.push_back("put " + devicePath);
        if (devicePath == failUpload)
            return false;
        files[devicePath] = ReadBytes(localPath);
        return true;
    }
    bool Connected() override { return connected; }

    std::map<std::string, std::string> files;
    std::vector<std::string> calls;
    bool failDownload = false;
    bool connected = true;
    std::string failUpload;
};

class DecliningPrompt : public IContactPrompt {
public:
    bool AskContinueWithNewPc() override { return false; }
    void ReportDesktopUnavailable() override {}
};

class ContactSyncJobTest : public ::testing::Test {
protected:
    void SetUp() override { SetContactCodePage(1252); }

    int Run(int policy, IContactSource& source) {
        CContactSync sync(m_prompt);
        sync.SetTempFolder(m_temp.Path().string() + "/");
        const bool ran = sync.Run(policy, m_device, source);
        EXPECT_EQ(ran, sync.Result() != SyncResultFailed);
        return sync.Result();
    }

    std::vector<std::string> DeviceKeys() {
        WriteBytes(m_temp.File("check.pcd"), m_device.files[kDeviceStore]);
        CContactList list;
        list.Load(m_temp.File("check.pcd"));
        std::vector<std::string> keys;
        for (int i = 0; i < list.Size(); ++i)
            keys.push_back(list.At(i)->Key());
        return keys;
    }

    std::string StoreBytes(const std::vector<std::pair<std::string, std::string>>& records) {
        CContactList list;
        for (const auto& [key, identifier] : records) {
            auto record = std::make_unique<CContactRecord>();
            record->Field(0).SetText(key);
            record->SetIdentifier(identifier);
            list.Add(std::move(record));
        }
        list.Save(m_temp.File("make.pcd"));
        return ReadBytes(m_temp.File("make.pcd"));
    }

    TempFolder m_temp;
    DecliningPrompt m_prompt;
    FakeDevice m_device;
    CMemoryContactSource m_source;
};

TEST_F(ContactSyncJobTest, FirstSyncSendsTheDesktopInKeyOrder) {
    m_source.AddContact("bob");
    m_source.AddContact("Alice");
    EXPECT_EQ(Run(ConflictNotSync, m_source), SyncResultOK);
    EXPECT_EQ(DeviceKeys(), (std::vector<std::string>{"Alice", "bob"}));
    EXPECT_EQ(m_device.files[kDeviceLog], "");
    EXPECT_EQ(m_device.calls,
              (std::vector<std::string>{"block", "mkdir \\My Flash Disk\\PIM",
                                        "get " + kDeviceStore, "get " + kDeviceLog,
                                        "put " + kDeviceStore, "put " + kDeviceLog, "unblock"}));
}

TEST_F(ContactSyncJobTest, DeviceRecordsAndLogComeBackMerged) {
    const std::string id = m_source.folderIdentifier + "item-gone";
    m_device.files[kDeviceStore] = StoreBytes({{"Carl", ""}});
    m_device.files[kDeviceLog] =
        id + std::string(257 - id.size(), '\0') + "other" + std::string(252, '\0');
    m_source.AddContact("gone");
    EXPECT_EQ(Run(ConflictNotSync, m_source), SyncResultOK);
    EXPECT_EQ(DeviceKeys(), std::vector<std::string>{"Carl"});
    EXPECT_EQ(m_device.files[kDeviceLog], "other" + std::string(252, '\0'));
    ASSERT_EQ(m_source.items.size(), 1u);
    EXPECT_EQ(m_source.items[0].record.Key(), "Carl");
}

TEST_F(ContactSyncJobTest, StaleTemporaryCopiesAreNeverTakenForTheDevice) {
    WriteBytes(m_temp.File("Contacts.pcd"), StoreBytes({{"stale", ""}}));
    m_source.AddContact("fresh");
    EXPECT_EQ(Run(ConflictNotSync, m_source), SyncResultOK);
    EXPECT_EQ(DeviceKeys(), std::vector<std::string>{"fresh"});
    EXPECT_EQ(m_source.items.size(), 1u);
}

TEST_F(ContactSyncJobTest, FailuresSendNothingOrStopAfterTheStore) {
    struct Case {
        const char* name;
        bool failDownload;
        bool connected;
        std::string failUpload;
        bool otherStore;
        int result;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"download fails", true, true, "", false, SyncResultFailed, {}},
        {"link gone at the end", false, false, "", false, SyncResultNotConnected, {}},
        {"store upload fails", false, true, kDeviceStore, false, SyncResultFailed, {}},
        {"log upload fails", false, true, kDeviceLog, false, SyncResultFailed, {kDeviceStore}},
        {"new PC declined", false, true, "", true, SyncResultFailed, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FakeDevice device;
        device.failDownload = test.failDownload;
        device.connected = test.connected;
        device.failUpload = test.failUpload;
        const std::string original = StoreBytes(
            {{"Dora", test.otherStore ? "ANOTHER-STORE-0123456789-0123456789-0123" : ""}});
        device.files[kDeviceStore] = original;
        CMemoryContactSource source;
        source.AddContact("Eve");
        CContactSync sync(m_prompt);
        sync.SetTempFolder(m_temp.Path().string() + "/");
        sync.Run(ConflictReplacePC, device, source);
        EXPECT_EQ(sync.Result(), test.result);
        std::vector<std::string> sent;
        for (const std::string& call : device.calls) {
            if (call.starts_with("put ") && call.substr(4) != test.failUpload)
                sent.push_back(call.substr(4));
        }
        EXPECT_EQ(sent, test.sent);
        EXPECT_EQ(device.calls.back(), "unblock");
        if (test.sent.empty()) {
            EXPECT_EQ(device.files[kDeviceStore], original);
        }
        if (test.failDownload || test.otherStore) {
            EXPECT_EQ(source.items.size(), 1u); // the desktop is untouched
        }
    }
}

TEST_F(ContactSyncJobTest, WholeSyncWithAVdirForEachPolicy) {
    for (int policy : {ConflictNotSync, ConflictReplacePDA, ConflictReplacePC}) {
        SCOPED_TRACE(policy);
        TempFolder vdir;
        std::filesystem::copy_file(std::string(KIVO_CONTACTS_DATA_DIR) + "/google.vcf",
                                   vdir.Path() / "google.vcf");
        FakeDevice device;
        {
            CVdirContactSource source(vdir.Path());
            CContactSync first(m_prompt);
            first.SetTempFolder(m_temp.Path().string() + "/");
            ASSERT_TRUE(first.Run(ConflictNotSync, device, source));
        }
        // The device edits the contact's title and adds one of its own.
        const std::string temp = m_temp.File("edit.pcd");
        WriteBytes(temp, device.files[kDeviceStore]);
        CContactList list;
        list.Load(temp);
        ASSERT_EQ(list.Size(), 1);
        list.At(0)->Field(12).SetText("Senior Partner");
        auto added = std::make_unique<CContactRecord>();
        added->Field(0).SetText("Device, Only");
        list.Add(std::move(added));
        list.Save(temp);
        device.files[kDeviceStore] = ReadBytes(temp);

        CVdirContactSource source(vdir.Path());
        CContactSync second(m_prompt);
        second.SetTempFolder(m_temp.Path().string() + "/");
        ASSERT_TRUE(second.Run(policy, device, source));
        EXPECT_EQ(second.Result(), SyncResultOK);

        WriteBytes(temp, device.files[kDeviceStore]);
        CContactList after;
        after.Load(temp);
        ASSERT_EQ(after.Size(), 2);
        EXPECT_EQ(after.At(0)->Key(), "Device, Only");
        EXPECT_FALSE(after.At(0)->Identifier().empty());
        EXPECT_EQ(after.At(1)->Field(12).Text(),
                  policy == ConflictReplacePDA ? "Partner" : "Senior Partner");
        const std::string card = ReadBytes((vdir.Path() / "google.vcf").string());
        EXPECT_NE(
            card.find(policy == ConflictReplacePC ? "TITLE:Senior Partner" : "TITLE:Partner\r\n"),
            std::string::npos);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(vdir.Path()),
                                std::filesystem::directory_iterator()),
                  2);
    }
}

} // namespace
} // namespace contacts

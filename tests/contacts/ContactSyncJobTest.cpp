// The sync job against a fake device: what is fetched, what is sent back, and
// what the user is told.
#include "FakeContactDevice.h"
#include "FolderSnapshot.h"
#include "MemoryContactSource.h"
#include "TempFolder.h"
#include "contacts/Contacts.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace contacts {
namespace {

using testing::CMemoryContactSource;
using testing::FakeDevice;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// CContactSync runs here against a FakeDevice that holds its files in memory under their device
// paths and records the calls it receives. The desktop is either a source in memory or a temporary
// folder of vCards. Tests place a store on the fake device, run a job and compare the device's
// files, the recorded calls, the desktop's contacts and the failure or warning texts. Contact
// lists load and save by path, so store bytes pass through files in a temporary folder, which the
// job also uses for its own copies. The derived fixture swaps the source in memory for a folder
// and keeps its last job for inspection.
const std::string kDeviceStore = "\\My Flash Disk\\PIM\\Contacts.pcd";
const std::string kDeviceLog = "\\My Flash Disk\\PIM\\ConDeletedItems.dat";
const std::string kIncomingStore = "\\My Flash Disk\\PIM\\Contacts.pcd.new";
const std::string kDeviceWord = "\\My Flash Disk\\PIM\\KivoSync.id";

// Refuses a new PC, so a store that belongs to another desktop ends the job as failed.
class DecliningPrompt : public IContactPrompt {
public:
    bool AskContinueWithNewPc() override { return false; }
    void ReportDesktopUnavailable() override {}
};

class ContactSyncJobTest : public ::testing::Test {
protected:
    void SetUp() override { SetContactCodePage(1252); }

    // Runs a new job and ties its two answers together: Run returns false exactly when the result
    // is SyncResultFailed. Another result that is not OK, such as SyncResultNotConnected, would
    // have to come with true.
    int Run(int policy, IContactSource& source) {
        CContactSync sync(m_prompt);
        sync.SetTempFolder(m_temp.Path().string() + "/");
        const bool ran = sync.Run(policy, m_device, source);
        EXPECT_EQ(ran, sync.Result() != SyncResultFailed);
        return sync.Result();
    }

    // Goes through a file named check.pcd, not Contacts.pcd, so that looking at the device does
    // not overwrite the job's own working copy. The keys come in stored order, which lets tests
    // check sorting as well as content.
    std::vector<std::string> DeviceKeys() {
        WriteBytes(m_temp.File("check.pcd"), m_device.files[kDeviceStore]);
        CContactList list;
        list.Load(m_temp.File("check.pcd"));
        std::vector<std::string> keys;
        for (int i = 0; i < list.Size(); ++i) {
            keys.push_back(list.At(i)->Key());
        }
        return keys;
    }

    // Builds a store from pairs of key and identifier. An empty identifier stands for a contact
    // made on the device that no sync has linked to a desktop item yet.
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
    // The exact order matters. The new store goes up under its .new name and the old one is
    // removed only after that, so a broken upload leaves the old store in place. The log and the
    // identifier file follow once the store has its final name, and unblock closes what block
    // opened.
    EXPECT_EQ(m_device.calls,
              (std::vector<std::string>{
                  "block", "mkdir \\My Flash Disk\\PIM", "get " + kDeviceStore, "get " + kDeviceLog,
                  "get " + kDeviceWord, "put " + kIncomingStore, "rm " + kDeviceStore,
                  "mv " + kIncomingStore + " " + kDeviceStore, "put " + kDeviceLog,
                  "put " + kDeviceWord, "unblock"}));
}

TEST_F(ContactSyncJobTest, DeviceRecordsAndLogComeBackMerged) {
    // The log names a desktop item by the folder's identifier followed by the item's own, here the
    // one that belongs to the contact "gone" added below.
    const std::string id = m_source.folderIdentifier + "item-gone";
    // Carl has no identifier, so the job has to treat him as new and add him to the desktop.
    m_device.files[kDeviceStore] = StoreBytes({{"Carl", ""}});
    m_device.files[kDeviceLog] =
        id + std::string(257 - id.size(), '\0') + "other" + std::string(252, '\0');
    m_source.AddContact("gone");
    EXPECT_EQ(Run(ConflictNotSync, m_source), SyncResultOK);
    EXPECT_EQ(DeviceKeys(), std::vector<std::string>{"Carl"});
    // The log held two entries of 257 bytes, the second being 5 characters and 252 zeros. The
    // entry that matched a desktop contact is used up; the one that matched nothing is sent back
    // unchanged.
    EXPECT_EQ(m_device.files[kDeviceLog], "other" + std::string(252, '\0'));
    // One item is left because "gone" was deleted by its log entry and Carl was added.
    ASSERT_EQ(m_source.items.size(), 1u);
    EXPECT_EQ(m_source.items[0].record.Key(), "Carl");
}

TEST_F(ContactSyncJobTest, StaleTemporaryCopiesAreNeverTakenForTheDevice) {
    // This is the name the job uses for its local copy of the store. The device has no store here,
    // so reading the leftover would bring "stale" to both sides.
    WriteBytes(m_temp.File("Contacts.pcd"), StoreBytes({{"stale", ""}}));
    m_source.AddContact("fresh");
    EXPECT_EQ(Run(ConflictNotSync, m_source), SyncResultOK);
    EXPECT_EQ(DeviceKeys(), std::vector<std::string>{"fresh"});
    EXPECT_EQ(m_source.items.size(), 1u);
}

TEST_F(ContactSyncJobTest, ASecondJobOnTheSameCopiesIsRefusedAndTouchesNothing) {
    m_source.AddContact("Alice");
    const std::string halfWritten = StoreBytes({{"first job", ""}});
    WriteBytes(m_temp.File("Contacts.pcd"), halfWritten);
    {
        // Plays the first job by holding the lock of the same temporary folder. The lock lasts
        // until the end of this block, and the last run of the test depends on its release.
        const CSyncLock running(m_temp.Path().string() + "/");
        ASSERT_TRUE(running.Held());
        CContactSync sync(m_prompt);
        sync.SetTempFolder(m_temp.Path().string() + "/");
        EXPECT_FALSE(sync.Run(ConflictNotSync, m_device, m_source));
        EXPECT_EQ(sync.Result(), SyncResultFailed);
        EXPECT_NE(sync.Failure().find("another synchronisation"), std::string::npos)
            << sync.Failure();
        // The refused job blocks and unblocks the device but fetches nothing, so the other job's
        // copies are not overwritten.
        EXPECT_EQ(m_device.calls, (std::vector<std::string>{"block", "unblock"}));
        EXPECT_EQ(ReadBytes(m_temp.File("Contacts.pcd")), halfWritten);
        EXPECT_EQ(m_source.items.size(), 1u);
    }
    // Once the first job has ended, the lock is free again.
    EXPECT_EQ(Run(ConflictNotSync, m_source), SyncResultOK);
    // Alice alone shows that the half-written copy was not taken for the device's store.
    EXPECT_EQ(DeviceKeys(), std::vector<std::string>{"Alice"});
}

// The job keeps the desktop error that ended it, with its code and text; a
// failure of another kind, or a later run that succeeds, leaves none.
TEST_F(ContactSyncJobTest, TheDesktopErrorThatEndedTheJobIsKept) {
    m_source.AddContact("Alice");
    m_source.failingCall = 3; // Open, FolderIdentifier, ItemCount
    // One job object serves the three runs below, because the test is about what a run clears from
    // the run before it.
    CContactSync sync(m_prompt);
    sync.SetTempFolder(m_temp.Path().string() + "/");
    EXPECT_FALSE(sync.Run(ConflictNotSync, m_device, m_source));
    EXPECT_EQ(sync.Result(), SyncResultFailed);
    const CDesktopError* error = sync.DesktopError();
    ASSERT_NE(error, nullptr);
    // The hexadecimal literal does not fit a signed 32-bit integer, so it is cast; the result is
    // negative, while the text form keeps the eight hexadecimal digits.
    EXPECT_EQ(error->Result(), static_cast<std::int32_t>(0x80004005));
    EXPECT_EQ(error->ResultText(), "0x80004005");
    EXPECT_EQ(error->InterfaceName(), "memory source");
    EXPECT_EQ(error->InterfaceId(), "ItemCount");
    EXPECT_EQ(sync.Failure(), "desktop call on memory source failed with 0x80004005: ItemCount");

    // The job now ends on the device's side. The desktop error of the first run must be gone,
    // although there is still a failure text.
    m_device.failDownload = true;
    EXPECT_FALSE(sync.Run(ConflictNotSync, m_device, m_source));
    EXPECT_EQ(sync.DesktopError(), nullptr);
    EXPECT_FALSE(sync.Failure().empty());

    m_device.failDownload = false;
    // Zero makes no call fail, so the third run can succeed.
    m_source.failingCall = 0;
    EXPECT_TRUE(sync.Run(ConflictNotSync, m_device, m_source));
    EXPECT_EQ(sync.DesktopError(), nullptr);
}

TEST_F(ContactSyncJobTest, FailuresSendNothingOrStopAfterTheStore) {
    struct Case {
        const char* name;
        bool failDownload;
        bool failMove;
        bool connected;
        // Device path whose upload fails; empty when uploads succeed.
        std::string failUpload;
        bool otherStore;
        int result;
        // Uploads expected to succeed, in order. An empty list also means that the device must
        // keep its original store.
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"download fails", true, false, true, "", false, SyncResultFailed, {}},
        {"link gone at the end", false, false, false, "", false, SyncResultNotConnected, {}},
        {"store upload fails", false, false, true, kIncomingStore, false, SyncResultFailed, {}},
        {"store not put in place",
         false,
         true,
         true,
         "",
         false,
         SyncResultFailed,
         {kIncomingStore}},
        {"log upload fails",
         false,
         false,
         true,
         kDeviceLog,
         false,
         SyncResultFailed,
         {kIncomingStore}},
        {"new PC declined", false, false, true, "", true, SyncResultFailed, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case gets its own device and source, so neither recorded calls nor merged contacts
        // reach the next one.
        FakeDevice device;
        device.failDownload = test.failDownload;
        device.failMove = test.failMove;
        device.connected = test.connected;
        device.failUpload = test.failUpload;
        // An identifier from a different store makes the job ask about a new PC, which the prompt
        // declines. The other cases leave it empty, so no question ends them.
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
            // The fake records an upload even when it fails, so the failing path is filtered out.
            // When the log upload fails, the calls hold the .new store and the log, and only the
            // store counts as sent. An empty failUpload equals no path and filters nothing.
            if (call.starts_with("put ") && call.substr(4) != test.failUpload) {
                sent.push_back(call.substr(4));
            }
        }
        EXPECT_EQ(sent, test.sent);
        EXPECT_EQ(device.calls.back(), "unblock");
        if (test.sent.empty()) {
            EXPECT_EQ(device.files[kDeviceStore], original);
            // Looked up with contains, because indexing the map would create the entry whose
            // absence is being checked.
            EXPECT_FALSE(device.files.contains(kIncomingStore));
        }
        if (test.failMove) {
            // The old store is removed before the move, so a failed move leaves the contacts under
            // the .new name alone. The failure text must give that name, or nobody could tell
            // where they are.
            EXPECT_FALSE(device.files.contains(kDeviceStore));
            EXPECT_NE(sync.Failure().find(kIncomingStore), std::string::npos) << sync.Failure();
        }
        if (test.failDownload || test.otherStore) {
            // These two cases end before the merge reaches the desktop, so Dora from the device
            // must not have been added to Eve.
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
            // The first source and job end with this block. The second run therefore has to
            // recognise the contact from what was written to the folder and the device, not from
            // objects in memory.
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
        // Field 12 is the one written to the card as TITLE, which the check on google.vcf relies
        // on.
        list.At(0)->Field(12).SetText("Senior Partner");
        auto added = std::make_unique<CContactRecord>();
        added->Field(0).SetText("Device, Only");
        list.Add(std::move(added));
        // Saving and reading back turns the edited list into the bytes that the fake device will
        // hand out.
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
        // The contact was made without an identifier. Having one now shows that it was linked to
        // its new card, so a later run can match the two.
        EXPECT_FALSE(after.At(0)->Identifier().empty());
        // Changed on the device only, the title goes to the desktop whatever the policy.
        EXPECT_EQ(after.At(1)->Field(12).Text(), "Senior Partner");
        const std::string card = ReadBytes((vdir.Path() / "google.vcf").string());
        EXPECT_NE(card.find("TITLE:Senior Partner\r\n"), std::string::npos);
        // Counts the cards alone, since the sync keeps files with other extensions in the folder:
        // google.vcf and the card of the added contact make 2.
        EXPECT_EQ(
            std::count_if(std::filesystem::directory_iterator(vdir.Path()),
                          std::filesystem::directory_iterator(),
                          [](const auto& entry) { return entry.path().extension() == ".vcf"; }),
            2);
    }
}

// A folder of real exports: a phone's 2.1 card with CR CR LF line ends, a
// mail program's card with a long company and a birthday without a year, a
// UTF-16 card; the device adds contacts of its own, in code page 936, with line
// breaks, control characters and bytes the code page does not know.
class AddressBookTest : public ContactSyncJobTest {
protected:
    // Replaces the base SetUp and its code page 1252. It writes complete files and a complete
    // store, so a test can call it again to put the starting contents back.
    void SetUp() override {
        SetContactCodePage(936);
        // The quoted-printable bytes E6 9D 8E and E5 9B 9B are 李 and 四. The FN value breaks after
        // 李 with a trailing "=", a soft line break that must be joined even though the line ends
        // in CR CR LF.
        WriteBytes((m_vdir.Path() / "phone.vcf").string(),
                   "BEGIN:VCARD\r\r\nVERSION:2.1\r\r\n"
                   "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E6=9D=8E;=E5=9B=9B;;;\r\r\n"
                   "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E6=9D=8E=\r\r\n=E5=9B=9B\r\r\n"
                   "TEL;CELL:+86 138 0000 0000\r\r\nEND:VCARD\r\r\n");
        // Has bare LF line ends, an empty line inside the card and a company of 5000 characters on
        // one unfolded line. The year 1604 is a placeholder, as the X-APPLE-OMIT-YEAR parameter
        // says.
        WriteBytes((m_vdir.Path() / "mail.vcf").string(),
                   "BEGIN:VCARD\nVERSION:3.0\nFN:J\xC3\xBCrgen Wei\xC3\x9F\n\n"
                   "ORG:" +
                       std::string(5000, 'O') +
                       "\nBDAY;X-APPLE-OMIT-YEAR=1604:1604-05-01\nEND:VCARD\n");
        const std::string utf8 = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xE5\xB1\xB1\xE7\x94\xB0\r\n"
                                 "TEL;TYPE=HOME:+81 3 0000 0000\r\nEND:VCARD\r\n";
        std::string utf16 = "\xFF\xFE";
        for (const char c : ContactCodePage().ToUtf16(ContactCodePage().FromUtf8(utf8))) {
            utf16 += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        }
        WriteBytes((m_vdir.Path() / "utf16.vcf").string(), utf16);
        // 李娜 sorts like the device's 李明: their order must not depend on
        // the names of the files.
        WriteBytes((m_vdir.Path() / "0.vcf").string(),
                   "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xE6\x9D\x8E\xE5\xA8\x9C\r\nEND:VCARD\r\n");

        CContactList list;
        auto own = std::make_unique<CContactRecord>();
        own->Field(0).SetText("\xCD\xF5\xCE\xE5"); // 王五
        own->Field(7).SetText("+86 139 0000 0000");
        list.Add(std::move(own));
        auto sameSyllable = std::make_unique<CContactRecord>();
        sameSyllable->Field(0).SetText("\xC0\xEE\xC3\xF7"); // 李明
        list.Add(std::move(sameSyllable));
        auto odd = std::make_unique<CContactRecord>();
        odd->Field(0).SetText("Odd\r\nName\x01");
        // The literal is split because a hexadecimal escape takes as many digits as follow it:
        // joined, "\x03" and "b" would be read as the one escape \x03b.
        odd->Field(12).SetText("a\x02\x03"
                               "b\xFF");
        list.Add(std::move(odd));
        list.Save(m_temp.File("make.pcd"));
        m_device.files[kDeviceStore] = ReadBytes(m_temp.File("make.pcd"));
    }

    // Keeps the job in m_sync, so its failure and warnings can be read after the run; the returned
    // reference is valid until the next call replaces the job. The source ends with this function,
    // so its warnings are copied to m_warnings. CreateFolder::Never leaves a missing folder an
    // error instead of making it.
    CContactSync& Sync(int policy) {
        m_sync = std::make_unique<CContactSync>(m_prompt);
        m_sync->SetTempFolder(m_temp.Path().string() + "/");
        CVdirContactSource source(m_vdir.Path(), CVdirContactSource::CreateFolder::Never);
        m_sync->Run(policy, m_device, source);
        m_warnings = source.Warnings();
        return *m_sync;
    }

    // Takes the folder's names and contents together, so one comparison shows a file that was
    // added, removed or rewritten.
    std::map<std::string, std::string> Files() const {
        return testing::FolderSnapshot(m_vdir.Path());
    }

    TempFolder m_vdir;
    std::unique_ptr<CContactSync> m_sync;
    // Warnings of the folder source, apart from those the job itself gives through
    // m_sync->Warnings().
    std::vector<std::string> m_warnings;
};

TEST_F(AddressBookTest, LaterRunsUnderAnyLanguageAndPolicyChangeNothing) {
    ASSERT_EQ(Sync(ConflictNotSync).Result(), SyncResultOK) << m_sync->Failure();
    // Four exports and three device contacts, with none merged into another or dropped.
    EXPECT_EQ(DeviceKeys().size(), 7u);
    const std::string store = m_device.files[kDeviceStore];
    const auto files = Files();
    // four exports, three device contacts, the code page and the synchronisation state
    EXPECT_EQ(files.size(), 9u);
    // The device contact with control characters has been written to a card by now, and those
    // characters must not have reached a file.
    for (const auto& [name, bytes] : files) {
        EXPECT_EQ(bytes.find_first_of("\x01\x02\x03"), std::string::npos) << name;
    }

    // The language and the policy change from run to run, so a text converted through the wrong
    // code page, or a false conflict, would show up as a changed store or file.
    const struct {
        unsigned codePage;
        int policy;
    } runs[] = {{1252, ConflictReplacePC},
                {936, ConflictReplacePDA},
                {1252, ConflictNotSync},
                {1253, ConflictReplacePDA},
                {936, ConflictReplacePC}};
    for (const auto& run : runs) {
        SCOPED_TRACE(std::to_string(run.codePage) + " " + std::to_string(run.policy));
        SetContactCodePage(run.codePage);
        ASSERT_EQ(Sync(run.policy).Result(), SyncResultOK) << m_sync->Failure();
        EXPECT_EQ(m_device.files[kDeviceStore], store);
        EXPECT_EQ(Files(), files);
        // The folder remembers that it was first synchronised under 936. A run under 1252 or 1253
        // still succeeds and leaves both sides as they were, but gives one warning that names the
        // remembered code page.
        EXPECT_EQ(m_warnings.size(), run.codePage == 936 ? 0u : 1u);
        if (run.codePage != 936) {
            EXPECT_NE(m_warnings[0].find("code page 936"), std::string::npos) << m_warnings[0];
        }
    }
}

TEST_F(AddressBookTest, FilesPassedOverAreNamedAndTheirContactsLeftAlone) {
    ASSERT_EQ(Sync(ConflictNotSync).Result(), SyncResultOK);
    const std::string store = m_device.files[kDeviceStore];
    const std::string phone = ReadBytes((m_vdir.Path() / "phone.vcf").string());
    // The first two lines take 13 bytes each with their CR LF, so position 26 is the start of the
    // FN line. The group case inserts its KIND property there, inside an otherwise complete card.
    const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:x\r\nEND:VCARD\r\n";
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"second card", phone + card, "more than one vCard"},
        {"cut short", phone.substr(0, phone.find("TEL;")), "ends before END:VCARD"},
        {"group", card.substr(0, 26) + "X-ADDRESSBOOKSERVER-KIND:group\r\n" + card.substr(26),
         "a group of contacts"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case overwrites the whole file, so it does not build on the damage done by the case
        // before.
        WriteBytes((m_vdir.Path() / "phone.vcf").string(), test.bytes);
        const auto files = Files();
        // A passed-over file must not be taken for a deleted contact. Both replacing policies are
        // run because either could otherwise carry the supposed deletion or an old version to the
        // other side.
        for (const int policy : {ConflictReplacePC, ConflictReplacePDA}) {
            ASSERT_EQ(Sync(policy).Result(), SyncResultOK) << m_sync->Failure();
            EXPECT_EQ(m_device.files[kDeviceStore], store);
            EXPECT_EQ(Files(), files);
            ASSERT_EQ(m_warnings.size(), 1u);
            EXPECT_NE(m_warnings[0].find((m_vdir.Path() / "phone.vcf").string()),
                      std::string::npos);
            EXPECT_NE(m_warnings[0].find(test.reason), std::string::npos) << m_warnings[0];
        }
    }
    if (geteuid() == 0) {
        return; // root reads every file
    }
    // Puts the good card back first, so that the missing permission is the only reason to pass the
    // file over.
    WriteBytes((m_vdir.Path() / "phone.vcf").string(), phone);
    std::filesystem::permissions(m_vdir.Path() / "phone.vcf", std::filesystem::perms::none);
    ASSERT_EQ(Sync(ConflictReplacePC).Result(), SyncResultOK) << m_sync->Failure();
    EXPECT_EQ(m_device.files[kDeviceStore], store);
    ASSERT_EQ(m_warnings.size(), 1u);
    EXPECT_NE(m_warnings[0].find("phone.vcf: cannot be read: Permission denied"), std::string::npos)
        << m_warnings[0];
}

TEST_F(AddressBookTest, StoreCutShortLosesItsPartialRecordOnly) {
    ASSERT_EQ(Sync(ConflictNotSync).Result(), SyncResultOK);
    const std::string store = m_device.files[kDeviceStore];
    const auto files = Files();
    // The last record loses its end, as a transfer broken off would leave it.
    const std::string cut = store.substr(0, store.size() - 30);
    m_device.files[kDeviceStore] = cut;
    ASSERT_EQ(Sync(ConflictNotSync).Result(), SyncResultOK) << m_sync->Failure();
    // The contact of the partial record comes back from the desktop and makes seven again. Had its
    // absence counted as a deletion, its card would have gone too, which the comparison of files
    // rules out.
    EXPECT_EQ(DeviceKeys().size(), 7u);
    EXPECT_EQ(Files(), files);
    ASSERT_EQ(m_sync->Warnings().size(), 1u);
    EXPECT_NE(m_sync->Warnings()[0].find("ends inside a record"), std::string::npos);
    // The damaged store is kept byte for byte in the temporary folder, since the device's own copy
    // is replaced by the merged one.
    EXPECT_EQ(ReadBytes(m_temp.File(CUT_STORE_COPY_NAME)), cut);
}

// The cases run in order and build on each other: the first turns the folder into a file, and the
// second removes that file so that nothing is there. The folder is still missing in the third, so
// naming the device's store there shows that a failed fetch is reported ahead of the folder's
// state.
TEST_F(AddressBookTest, FailuresNameTheirCause) {
    const struct {
        const char* name;
        // Called inside the loop, so the folder is changed just before its own case and not while
        // the table is built.
        std::function<void()> arrange;
        std::string cause;
    } cases[] = {
        {"folder is a file",
         [&] {
             std::filesystem::remove_all(m_vdir.Path());
             WriteBytes(m_vdir.Path().string(), "");
         },
         m_vdir.Path().string() + ": Not a directory"},
        {"folder is missing", [&] { std::filesystem::remove(m_vdir.Path()); },
         m_vdir.Path().string() + ": No such file or directory"},
        {"device store cannot be fetched", [&] { m_device.failDownload = true; },
         "the device's " + kDeviceStore + " could not be fetched"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test.arrange();
        EXPECT_EQ(Sync(ConflictNotSync).Result(), SyncResultFailed);
        EXPECT_NE(m_sync->Failure().find(test.cause), std::string::npos) << m_sync->Failure();
    }
    // The cases leave nothing at this path, so the folder is made again before the fixture is
    // taken down.
    std::filesystem::create_directory(m_vdir.Path());
}

// A folder the user may only read still gives the device its contacts; only
// storing a device contact in it fails, and says where and why.
TEST_F(AddressBookTest, ReadOnlyFolderSyncsToTheDeviceAndNamesWhatFails) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not hold for root";
    }
    // With no device contacts there is nothing to store in the folder, so this run only has to
    // read it.
    m_device.files.clear();
    // Read and execute let the owner list the folder and open its files, but not create, rename or
    // remove one.
    std::filesystem::permissions(m_vdir.Path(), std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_exec);
    EXPECT_EQ(Sync(ConflictNotSync).Result(), SyncResultOK) << m_sync->Failure();
    EXPECT_EQ(DeviceKeys().size(), 4u); // the four exports
    // What the sync could not write to the folder appears as a warning, and the result stays OK
    // because the device received its contacts.
    ASSERT_EQ(m_warnings.size(), 1u);
    EXPECT_NE(m_warnings[0].find("Permission denied"), std::string::npos) << m_warnings[0];

    // Brings back the three device contacts, which now need new cards. The exports can be
    // rewritten because that takes permission on the existing files, not on the folder.
    SetUp();
    EXPECT_EQ(Sync(ConflictNotSync).Result(), SyncResultFailed);
    EXPECT_NE(m_sync->Failure().find(m_vdir.Path().string()), std::string::npos);
    EXPECT_NE(m_sync->Failure().find("Permission denied"), std::string::npos) << m_sync->Failure();
    // Removing files needs write permission on their folder, so it is restored before the
    // temporary folder is cleaned up.
    std::filesystem::permissions(m_vdir.Path(), std::filesystem::perms::owner_all);
}

} // namespace
} // namespace contacts

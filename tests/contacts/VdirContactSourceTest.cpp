// Synchronising with a folder of vCard files.
#include "TempFolder.h"
#include "contacts/Contacts.h"

#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace contacts {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Runs whole synchronisations between a temporary folder of vCard files and a device contact list
// held in memory, and opens the folder source directly where a single step matters. The fixture
// carries the device side from run to run: Sync hands m_device and m_log to a new CContactSync and
// takes back the merged list and what is left of the deletion log. A test therefore edits records,
// log or files between two calls of Sync and then checks both sides. The prompt agrees to
// everything and counts how often it was asked.
class AnsweringPrompt : public IContactPrompt {
public:
    bool AskContinueWithNewPc() override {
        ++questions;
        return true;
    }
    void ReportDesktopUnavailable() override {}
    int questions = 0;
};

class VdirContactSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Keys and field texts are held in this code page, so tests convert names with umlauts or
        // rings from UTF-8 before they look them up.
        SetContactCodePage(1252);
        for (const char* name : {"apple.vcf", "google.vcf", "outlook.vcf", "v4.vcf", "group.vcf"}) {
            std::filesystem::copy_file(std::string(KIVO_CONTACTS_DATA_DIR) + "/" + name,
                                       m_folder.Path() / name);
        }
    }

    // One synchronisation; the result becomes the device list of the next.
    bool Sync(int policy) {
        // A new object for each run: only m_device, m_log and the folder itself carry anything
        // over.
        CContactSync sync(m_prompt);
        for (auto& record : m_device) {
            sync.DeviceList().Add(std::move(record));
        }
        // Drops the pointers whose records were handed over; the result below fills the vector
        // again.
        m_device.clear();
        for (const std::string& id : m_log) {
            sync.DeletedItems().Add(id);
        }
        sync.SetPolicy(policy);
        CVdirContactSource source(m_folder.Path());
        const bool merged = sync.MergeContacts(source);
        // Ownership moves out before the local sync object ends. This happens after a failed merge
        // too, so callers assert the returned value before they use m_device.
        m_device = sync.ResultList().TakeAll();
        m_log = sync.DeletedItems().Entries();
        return merged;
    }

    // Returns null when no record has the key. The pointer belongs to m_device and is invalid
    // after the next Sync, which replaces the records.
    CContactRecord* DeviceRecord(const std::string& key) {
        for (auto& record : m_device) {
            if (record->Key() == key) {
                return record.get();
            }
        }
        return nullptr;
    }

    std::set<std::string> FileNames() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path())) {
            // The source keeps its state file beside the cards, so it is left out of the count. A
            // forgotten temporary file would still show up as an extra name.
            if (entry.path().filename() != CVdirContactSource::kStateFileName) {
                names.insert(entry.path().filename().string());
            }
        }
        return names;
    }

    TempFolder m_folder;
    AnsweringPrompt m_prompt;
    std::vector<std::unique_ptr<CContactRecord>> m_device;
    std::vector<std::string> m_log;
};

TEST_F(VdirContactSourceTest, IdentifiersShareTheFolderIdentityAndAreStable) {
    ASSERT_TRUE(Sync(ConflictNotSync));
    ASSERT_EQ(m_device.size(), 4u); // the group card is no contact
    CVdirContactSource source(m_folder.Path());
    ASSERT_EQ(source.Open(), IContactSource::OpenResult::Opened);
    const std::string folder = source.FolderIdentifier();
    source.Close();
    // The length is fixed, and each record identifier begins with this text.
    EXPECT_EQ(folder.size(), STORE_IDENTITY_LENGTH);
    std::set<std::string> identifiers;
    for (const auto& record : m_device) {
        EXPECT_TRUE(record->Identifier().starts_with(folder));
        EXPECT_LE(record->Identifier().size(), 256u);
        identifiers.insert(record->Identifier());
    }
    // A set drops duplicates, so a size of 4 proves that the four identifiers differ.
    EXPECT_EQ(identifiers.size(), 4u);
    std::vector<std::string> first;
    for (const auto& record : m_device) {
        first.push_back(record->Identifier());
    }
    // With an empty device list the records must come from the folder again, so equal identifiers
    // cannot have been carried over by the device.
    m_device.clear();
    ASSERT_TRUE(Sync(ConflictReplacePDA));
    for (std::size_t i = 0; i < first.size(); ++i) {
        // Compared by position, so the order of the result has to repeat as well.
        EXPECT_EQ(m_device[i]->Identifier(), first[i]);
    }
    EXPECT_EQ(m_prompt.questions, 0);
    const std::string german = ContactCodePage().FromUtf8("Jürgen Müller");
    ASSERT_NE(DeviceRecord(german), nullptr);
    EXPECT_EQ(DeviceRecord(german)->Field(1).Text(), "Am Anger 2  Hinterhaus");
}

TEST_F(VdirContactSourceTest, ReplacePcRewritesOnlyTheFieldsItOwns) {
    ASSERT_TRUE(Sync(ConflictNotSync));
    // Read after the first run, so that only what the second run writes can make a difference.
    const std::string before = ReadBytes((m_folder.Path() / "apple.vcf").string());
    const std::string swedish = ContactCodePage().FromUtf8("Åsa Lindqvist");
    ASSERT_NE(DeviceRecord(swedish), nullptr);
    DeviceRecord(swedish)->Field(12).SetText("Design Director");
    // A date of 0.0 means no date, which is why the BDAY line is expected to vanish.
    DeviceRecord(swedish)->Field(DATE_FIELD).SetDate(0.0);
    ASSERT_TRUE(Sync(ConflictReplacePC));
    const std::string after = ReadBytes((m_folder.Path() / "apple.vcf").string());
    EXPECT_NE(after.find("TITLE:Design Director\r\n"), std::string::npos);
    EXPECT_EQ(after.find("BDAY"), std::string::npos);
    // Everything else, photo and notes included, is as it was.
    std::string expected = before;
    // 19 is the length of "TITLE:Lead Designer", 6 for the property name and colon plus 13 for the
    // value.
    expected.replace(expected.find("TITLE:Lead Designer"), 19, "TITLE:Design Director");
    // 17 covers the whole line: 5 for "BDAY:", 10 for the date and 2 for the line end.
    expected.erase(expected.find("BDAY:1984-06-21\r\n"), 17);
    EXPECT_EQ(after, expected);
    const auto names = FileNames();
    EXPECT_EQ(names.size(), 5u); // no temporary file left behind
}

TEST_F(VdirContactSourceTest, DeviceContactsBecomeFilesAndLoggedDeletionsGo) {
    ASSERT_TRUE(Sync(ConflictNotSync));
    std::string googleId;
    for (const auto& record : m_device) {
        if (record->Key() == "Rahul Mehta") {
            googleId = record->Identifier();
        }
    }
    std::erase_if(m_device, [](const auto& r) { return r->Key() == "Rahul Mehta"; });
    // A deletion on the device has two parts, the missing record and its identifier in the log, so
    // the identifier had to be read before the record was erased.
    m_log.push_back(googleId);
    auto created = std::make_unique<CContactRecord>();
    created->Field(0).SetText("Zed, Neu");
    created->Field(7).SetText("+41 79 000 00 00");
    // The fraction checks that the time part survives the way into the card and back, not just the
    // whole number.
    created->Field(DATE_FIELD).SetDate(30000.25);
    m_device.push_back(std::move(created));
    ASSERT_TRUE(Sync(ConflictNotSync));
    auto names = FileNames();
    EXPECT_EQ(names.count("google.vcf"), 0u);
    // Five files at the start, less google.vcf, plus the one made for the new contact.
    EXPECT_EQ(names.size(), 5u);
    // An entry leaves the log once its deletion has been carried out in the folder.
    EXPECT_TRUE(m_log.empty());
    ASSERT_NE(DeviceRecord("Zed, Neu"), nullptr);
    const std::string newId = DeviceRecord("Zed, Neu")->Identifier();

    // The new file reads back as the same contact, paired by key, with its identifier.
    ASSERT_TRUE(Sync(ConflictReplacePDA));
    ASSERT_NE(DeviceRecord("Zed, Neu"), nullptr);
    EXPECT_EQ(DeviceRecord("Zed, Neu")->Identifier(), newId);
    EXPECT_EQ(DeviceRecord("Zed, Neu")->Field(7).Text(), "+41 79 000 00 00");
    EXPECT_DOUBLE_EQ(DeviceRecord("Zed, Neu")->Field(DATE_FIELD).Date(), 30000.25);
    EXPECT_EQ(m_device.size(), 4u);
}

// Uses the source without Sync, because the foreign change has to fall between SelectItem and
// SaveItem.
TEST_F(VdirContactSourceTest, FileChangedByAnotherProgramIsNotOverwritten) {
    CVdirContactSource source(m_folder.Path());
    ASSERT_EQ(source.Open(), IContactSource::OpenResult::Opened);
    ASSERT_TRUE(source.SelectItem(1)); // apple.vcf, the first by name
    source.WriteText(12, "Changed");
    // An added line end is enough to make the file differ from what the source read.
    const std::string theirs = ReadBytes((m_folder.Path() / "apple.vcf").string()) + "\r\n";
    WriteBytes((m_folder.Path() / "apple.vcf").string(), theirs);
    EXPECT_THROW(source.SaveItem(), CDesktopError);
    EXPECT_EQ(ReadBytes((m_folder.Path() / "apple.vcf").string()), theirs);
    source.Close();
}

TEST_F(VdirContactSourceTest, BrokenFilesAreLeftAlone) {
    // The card stops without END:VCARD and without a final line end.
    const std::string broken = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Half";
    WriteBytes((m_folder.Path() / "broken.vcf").string(), broken);
    WriteBytes((m_folder.Path() / "notes.txt").string(), "not a contact");
    ASSERT_TRUE(Sync(ConflictReplacePC));
    EXPECT_EQ(m_device.size(), 4u);
    EXPECT_EQ(ReadBytes((m_folder.Path() / "broken.vcf").string()), broken);
}

// The reason a folder cannot be used, as the desktop error carries it.
std::string OpenFailure(CVdirContactSource& source) {
    try {
        source.Open();
    } catch (const CDesktopError& error) {
        return error.InterfaceId();
    }
    // No exception gives an empty text, whatever result Open returned.
    return {};
}

TEST_F(VdirContactSourceTest, MissingFolderIsCreatedOnlyWhereAllowed) {
    using Create = CVdirContactSource::CreateFolder;
    // FirstRun creates the folder only while the device has never been synchronised; Always and
    // Never do not depend on that.
    const struct {
        Create create;
        bool deviceSynchronised;
        bool created;
    } cases[] = {
        {Create::Always, true, true},
        {Create::FirstRun, false, true},
        {Create::FirstRun, true, false},
        {Create::Never, false, false},
    };
    for (const auto& test : cases) {
        // Two missing levels, so the parent has to be created as well.
        const std::filesystem::path folder = m_folder.Path() / "new" / "book";
        std::filesystem::remove_all(m_folder.Path() / "new");
        CVdirContactSource source(folder, test.create);
        source.SetDeviceSynchronised(test.deviceSynchronised);
        const std::string failure = OpenFailure(source);
        source.Close();
        EXPECT_EQ(std::filesystem::exists(folder), test.created) << failure;
        if (test.created) {
            EXPECT_EQ(failure, "");
            // The new folder is open to its owner alone, mode 0700.
            EXPECT_EQ(std::filesystem::status(folder).permissions(),
                      std::filesystem::perms::owner_all);
        } else {
            EXPECT_EQ(failure, folder.string() + ": No such file or directory");
        }
    }
}

TEST_F(VdirContactSourceTest, UnusableFoldersNameTheirPathAndReason) {
    WriteBytes((m_folder.Path() / "file").string(), "");
    CVdirContactSource onFile(m_folder.Path() / "file");
    EXPECT_EQ(OpenFailure(onFile), (m_folder.Path() / "file").string() + ": Not a directory");
    // Root passes permission checks, so the locked folder would open. The check of the plain file
    // above has already run by then.
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not hold for root";
    }
    const std::filesystem::path locked = m_folder.Path() / "locked";
    std::filesystem::create_directory(locked);
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    CVdirContactSource unreadable(locked);
    EXPECT_EQ(OpenFailure(unreadable), locked.string() + ": Permission denied");
    // Gives access back, since an ordinary user could not list the folder to clean it up.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

} // namespace
} // namespace contacts

// The desktop contacts adapter against a fake automation object model.
#include "FakeOutlook.h"
#include "contacts/Contacts.h"

#include <gtest/gtest.h>

namespace contacts {
namespace {

using namespace platform;
using testing::CFakeOutlook;

// Runs COutlookContactSource against CFakeOutlook, which holds items whose texts are keyed by slot
// number and a fault hook that can fail a chosen slot of a chosen object. Tests drive the source
// directly, from Open through SelectItem to Close, or let CContactSync do so in a merge. They then
// look at the fake's items and at liveObjects, which must be back at 0 once the source has
// released what it held. The prompt counts its reports, so a test can tell a silent failure from a
// reported one.
class CountingPrompt : public IContactPrompt {
public:
    bool AskContinueWithNewPc() override { return true; }
    void ReportDesktopUnavailable() override { ++reports; }
    int reports = 0;
};

class OutlookContactSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetContactCodePage(1252);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    }
    // The fixture's members are destroyed after TearDown, so the source must have released its
    // objects before the test body ends. Otherwise they would be released after COM has shut down.
    void TearDown() override { CoUninitialize(); }

    CountingPrompt m_prompt;
    // Declared after m_prompt because it is built with a reference to it.
    COutlookContactSource m_source{m_prompt};
};

// No CFakeOutlook exists in this test, so there is no application class to create.
TEST_F(OutlookContactSourceTest, NoRegisteredClassIsReportedOnce) {
    CContactSync sync(m_prompt);
    EXPECT_FALSE(sync.MergeContacts(m_source));
    EXPECT_EQ(m_prompt.reports, 1);
}

TEST_F(OutlookContactSourceTest, ApplicationThatWillNotStartIsUnavailable) {
    struct Case {
        const char* name;
        HRESULT run;
        std::string failingObject;
        int failingSlot;
    };
    const Case cases[] = {
        {"run fails", E_FAIL, "", 0},
        {"query for the application fails", S_OK, "application", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CFakeOutlook outlook;
        outlook.runResult = test.run;
        int queries = 0;
        // The counter moves only when both the object and the slot match, since && stops early. In
        // the second case the first two queries pass and the third gets E_FAIL; the first case
        // fails through runResult.
        outlook.fault = [&](const std::string& object, int slot) {
            // The factory's and OleRun's queries pass; the adapter's own fails.
            return object == test.failingObject && slot == test.failingSlot && ++queries == 3
                       ? E_FAIL
                       : S_OK;
        };
        CountingPrompt prompt;
        COutlookContactSource source(prompt);
        EXPECT_EQ(source.Open(), IContactSource::OpenResult::Unavailable);
        source.Close();
        EXPECT_EQ(prompt.reports, 1);
        EXPECT_EQ(outlook.liveObjects, 0);
    }
}

TEST_F(OutlookContactSourceTest, MissingFolderOrItemsIsNoFolderWithoutMessage) {
    // The first round has no folder; the second has the folder but no items collection. Both must
    // end in NoFolder.
    for (bool folderMissing : {true, false}) {
        CFakeOutlook outlook;
        outlook.hasFolder = !folderMissing;
        outlook.hasItems = folderMissing;
        EXPECT_EQ(m_source.Open(), IContactSource::OpenResult::NoFolder);
        m_source.Close();
        EXPECT_EQ(outlook.liveObjects, 0);
    }
    EXPECT_EQ(m_prompt.reports, 0);
}

TEST_F(OutlookContactSourceTest, ReadsEveryFieldFromItsSlot) {
    CFakeOutlook outlook;
    // Indexed by field number: field 0 is read from slot 125 and field 6 from slot 158. The entry
    // at DATE_FIELD is not used for a text, as the date is held in item->date.
    const int getSlots[] = {125, 154, 144, 152, 148, 146, 158, 198, 156, 107, 64, 99,
                            166, 105, 80,  70,  78,  74,  72,  86,  82,  113, 262};
    auto item = outlook.AddContact(u"", u"-one");
    for (int index = 0; index < FIELD_COUNT; ++index) {
        if (index != DATE_FIELD) {
            item->texts[getSlots[index]] = u"f" + std::u16string(1, u'a' + index) + u"\r\nx\u00E9";
        }
    }
    item->date = 45352.5;
    ASSERT_EQ(m_source.Open(), IContactSource::OpenResult::Opened);
    EXPECT_EQ(m_source.ItemCount(), 1);
    ASSERT_TRUE(m_source.SelectItem(1));
    const auto record = m_source.ReadItem();
    for (int index = 0; index < FIELD_COUNT; ++index) {
        if (index == DATE_FIELD) {
            continue;
        }
        EXPECT_EQ(record->Field(index).Text(),
                  std::string("f") + static_cast<char>('a' + index) + "  x\xE9")
            << index;
    }
    EXPECT_EQ(record->Field(DATE_FIELD).Date(), 45352.5);
    m_source.Close();
    EXPECT_EQ(outlook.liveObjects, 0);
}

TEST_F(OutlookContactSourceTest, IdentifiersKeepTheirRightmost256Bytes) {
    CFakeOutlook outlook;
    // The folder identifier has 303 characters, so its last 256 are 253 times F and then END. The
    // item's identifier is cut in the same way, which keeps the tail that tells items apart.
    outlook.folderIdentifier = std::u16string(300, u'F') + u"END";
    auto item = outlook.AddContact(u"Ann", u"\r\n-tail");
    ASSERT_EQ(m_source.Open(), IContactSource::OpenResult::Opened);
    const std::string folder = m_source.FolderIdentifier();
    EXPECT_EQ(folder.size(), 256u);
    EXPECT_TRUE(folder.ends_with("FEND"));
    ASSERT_TRUE(m_source.SelectItem(1));
    const std::string identifier = m_source.ReadItem()->Identifier();
    EXPECT_EQ(identifier.size(), 256u);
    EXPECT_TRUE(identifier.ends_with("END\r\n-tail")); // no line-break replacement
    m_source.Close();
}

TEST_F(OutlookContactSourceTest, MergeDeletesSkipsCreatesAndWritesDates) {
    CFakeOutlook outlook;
    // An item of another kind stands at position 1. The merge must pass over it and leave it in
    // place, with the contacts behind it still found.
    auto list = std::make_shared<testing::FakeItem>();
    list->isContact = false;
    outlook.items.push_back(list);
    auto gone = outlook.AddContact(u"Gone", u"-gone");
    auto kept = outlook.AddContact(u"Kept", u"-kept");
    kept->date = 100.0;
    CContactSync sync(m_prompt);
    const std::string folderId = ContactCodePage().FromUtf16(outlook.folderIdentifier);
    sync.DeletedItems().Add(folderId + "-gone");
    // The key differs from the desktop's "Kept" only in case, and the identifier is that of the
    // desktop item, so the two count as the same contact.
    auto keptOnDevice = std::make_unique<CContactRecord>();
    keptOnDevice->Field(0).SetText("kept");
    keptOnDevice->Field(6).SetText("device phone");
    keptOnDevice->SetIdentifier(folderId + "-kept");
    sync.DeviceList().Add(std::move(keptOnDevice));
    auto created = std::make_unique<CContactRecord>();
    created->Field(0).SetText("New \xC9");
    sync.DeviceList().Add(std::move(created));
    sync.SetPolicy(ConflictReplacePC);

    ASSERT_TRUE(sync.MergeContacts(m_source));
    // Three items before, one deleted and one created, so three again.
    ASSERT_EQ(outlook.items.size(), 3u);
    EXPECT_EQ(outlook.items[0], list);
    EXPECT_EQ(outlook.items[1], kept);
    EXPECT_EQ(kept->texts[158], u"device phone");
    EXPECT_EQ(kept->texts[125], u"Kept"); // a case difference is not written
    EXPECT_EQ(kept->date, 949998.0);      // the device has no date
    EXPECT_EQ(kept->saves, 1);
    const auto& fresh = outlook.items[2];
    EXPECT_EQ(fresh->texts[125], u"New \u00C9");
    EXPECT_EQ(fresh->date, 949998.0);
    EXPECT_EQ(fresh->saves, 1);
    ASSERT_EQ(sync.ResultList().Size(), 2);
    EXPECT_EQ(sync.ResultList().At(0)->Identifier(), folderId + "-kept");
    // The created record came from the device without an identifier. The result list must carry
    // the one that the desktop gave the new item, which the fake keeps under slot 24.
    EXPECT_EQ(sync.ResultList().At(1)->Identifier(), ContactCodePage().FromUtf16(fresh->texts[24]));
    EXPECT_TRUE(sync.DeletedItems().Empty());
    EXPECT_EQ(outlook.liveObjects, 0);
}

TEST_F(OutlookContactSourceTest, FailingCallsBecomeDesktopErrorsExceptWrites) {
    CFakeOutlook outlook;
    outlook.AddContact(u"Ann", u"-ann");
    ASSERT_EQ(m_source.Open(), IContactSource::OpenResult::Opened);
    // Set after Open, so opening is not affected. Slot 154 is where field 1 is read, as in the
    // slot table of the reading test, so ReadItem fails on it.
    outlook.fault = [](const std::string& object, int slot) {
        return object == "contact" && (slot == 154 || slot == 155 || slot == 65) ? E_FAIL : S_OK;
    };
    ASSERT_TRUE(m_source.SelectItem(1));
    try {
        m_source.ReadItem();
        FAIL() << "no desktop error";
    } catch (const CDesktopError& error) {
        EXPECT_EQ(error.Result(), E_FAIL);
        EXPECT_EQ(error.InterfaceId(), "{00063021-0000-0000-C000-000000000046}");
    }
    // These calls have no expectation of their own: an exception from a refused write would fail
    // the test.
    m_source.WriteText(1, "refused");
    m_source.WriteDate(1.0);
    m_source.SaveItem();
    // Slot 0 is QueryInterface, the first method of every COM interface. A failure there must be
    // told apart from an item of another kind, for which SelectItem returns false.
    outlook.fault = [](const std::string& object, int slot) {
        return object == "contact" && slot == 0 ? E_FAIL : S_OK;
    };
    EXPECT_THROW(m_source.SelectItem(1), CDesktopError);
    EXPECT_THROW(m_source.ReadItem(), CDesktopError); // no current item: E_POINTER
    m_source.Close();
    EXPECT_EQ(outlook.liveObjects, 0);
}

TEST_F(OutlookContactSourceTest, OtherKindsOfItemsAreNotContacts) {
    CFakeOutlook outlook;
    outlook.items.push_back(std::make_shared<testing::FakeItem>());
    outlook.items.back()->isContact = false;
    outlook.addCreatesContact = false;
    ASSERT_EQ(m_source.Open(), IContactSource::OpenResult::Opened);
    EXPECT_FALSE(m_source.SelectItem(1));
    EXPECT_FALSE(m_source.CreateItem());
    // Neither the refused selection nor the refused creation may leave a current item behind.
    EXPECT_THROW(m_source.SaveItem(), CDesktopError);
    m_source.Close();
    EXPECT_EQ(outlook.liveObjects, 0);
}

} // namespace
} // namespace contacts

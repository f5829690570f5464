// The two-way merge against an in-memory desktop, under each conflict policy,
// with the identity check and the deleted-items log.
#include "MemoryContactSource.h"
#include "contacts/Contacts.h"

#include <gtest/gtest.h>

namespace contacts {
namespace {

using testing::CMemoryContactSource;

// Answers the identity question with a preset value and counts the calls, so a test can tell both
// how the merge took the answer and whether it asked at all. The answer starts as true, so a test
// with no interest in the question is not stopped by it.
class FixedPrompt : public IContactPrompt {
public:
    bool AskContinueWithNewPc() override {
        ++questions;
        return answer;
    }
    void ReportDesktopUnavailable() override { ++reports; }

    bool answer = true;
    int questions = 0;
    int reports = 0;
};

// Holds one sync, its prompt and one desktop source. A test fills the device side through
// AddDevice and the desktop side through the source's AddContact, calls Merge, then inspects the
// result list, the desktop items and the source's call log. Lists, items and log carry over from
// one merge to the next, so tests that loop over cases build their own sync and source or clear
// the shared ones, unless the carry-over is what they test.
class ContactMergeTest : public ::testing::Test {
protected:
    // Keys are compared under a code page shared by the whole process, so it is set before each
    // test rather than taken from whichever test ran before.
    void SetUp() override { SetContactCodePage(1252); }

    // The list owns the record once it is added; the returned reference serves to set more fields
    // before the merge, which moves the records out of the device list when it succeeds. An empty
    // identifier stands for a contact that was never stored on the desktop.
    CContactRecord& AddDevice(const std::string& key, const std::string& identifier = {}) {
        auto record = std::make_unique<CContactRecord>();
        record->Field(0).SetText(key);
        record->SetIdentifier(identifier);
        const int position = m_sync.DeviceList().Add(std::move(record));
        return *m_sync.DeviceList().At(position);
    }

    // Builds the identifier that AddContact gives an item of this name, or of this second argument
    // when one is passed. A device record carrying it is therefore tied to that item.
    std::string DesktopId(const std::string& name) const {
        return m_source.folderIdentifier + "item-" + name;
    }

    bool Merge(int policy) {
        m_sync.SetPolicy(policy);
        return m_sync.MergeContacts(m_source);
    }

    // Keys come in list order, so comparing them with a literal vector checks the sorting as well
    // as the content.
    std::vector<std::string> ResultKeys() {
        std::vector<std::string> keys;
        for (int i = 0; i < m_sync.ResultList().Size(); ++i) {
            keys.push_back(m_sync.ResultList().At(i)->Key());
        }
        return keys;
    }

    std::vector<std::string> DesktopKeys() const {
        std::vector<std::string> keys;
        for (const auto& item : m_source.items) {
            keys.push_back(item.record.Key());
        }
        return keys;
    }

    // Compares exactly, case included, and gives -1 when no result has the identifier. It is
    // needed where several results share a key and the key cannot tell them apart.
    int FindIdentifier(const std::string& identifier) {
        for (int i = 0; i < m_sync.ResultList().Size(); ++i) {
            if (m_sync.ResultList().At(i)->Identifier() == identifier) {
                return i;
            }
        }
        return -1;
    }

    // Counts by prefix, so "Write" covers both WriteText and WriteDate. The log grows over all
    // merges with the same source, and a count after a second merge includes the first unless the
    // log was cleared.
    int CountCalls(const std::string& prefix) const {
        return static_cast<int>(
            std::count_if(m_source.calls.begin(), m_source.calls.end(),
                          [&](const auto& c) { return c.starts_with(prefix); }));
    }

    FixedPrompt m_prompt;
    CContactSync m_sync{m_prompt};
    CMemoryContactSource m_source;
};

TEST_F(ContactMergeTest, EmptySidesGiveEmptyResult) {
    EXPECT_TRUE(Merge(ConflictNotSync));
    EXPECT_TRUE(m_sync.ResultList().Empty());
    // The source is closed exactly once, even when there was nothing to merge.
    EXPECT_EQ(m_source.closeCount, 1);
}

TEST_F(ContactMergeTest, DeviceOnlyRecordsAreCreatedOnTheDesktop) {
    AddDevice("bob").Field(DATE_FIELD).SetDate(100.0);
    AddDevice("Alice").Field(7).SetText("555");
    ASSERT_TRUE(Merge(ConflictNotSync));
    EXPECT_EQ(ResultKeys(), (std::vector<std::string>{"Alice", "bob"}));
    // From the last device record to the first.
    EXPECT_EQ(DesktopKeys(), (std::vector<std::string>{"Alice", "bob"}));
    EXPECT_EQ(m_source.items[0].record.Field(7).Text(), "555");
    EXPECT_EQ(m_source.items[1].record.Field(DATE_FIELD).Date(), 100.0);
    // A new item gets all its fields, empty ones too: 22 texts and one date per record. Two
    // records give 44 text writes and 2 date writes, although only "bob" was given a date.
    EXPECT_EQ(CountCalls("WriteText"), 2 * 22);
    EXPECT_EQ(CountCalls("WriteDate"), 2);
    // The identifier of the created item is put into the record, so the next merge can pair the
    // two. Alice was added last and is handled first, hence "new-1".
    EXPECT_EQ(m_sync.ResultList().At(0)->Identifier(), m_source.folderIdentifier + "new-1");
    EXPECT_EQ(m_sync.ResultList().At(1)->Identifier(), m_source.folderIdentifier + "new-2");
    EXPECT_TRUE(m_sync.DeviceList().Empty());
}

// A desktop that creates nothing does not fail the merge: the record still reaches the result,
// keeps its empty identifier, and no field is written.
TEST_F(ContactMergeTest, RecordStaysWhenTheDesktopCreatesNoContact) {
    AddDevice("bob", "");
    m_source.createsContacts = false;
    ASSERT_TRUE(Merge(ConflictNotSync));
    EXPECT_EQ(ResultKeys(), std::vector<std::string>{"bob"});
    EXPECT_EQ(m_sync.ResultList().At(0)->Identifier(), "");
    EXPECT_EQ(CountCalls("WriteText"), 0);
}

TEST_F(ContactMergeTest, FirstSyncCopiesDesktopContactsAndSkipsOtherItems) {
    m_source.AddContact("Carl");
    m_source.items.push_back({});
    m_source.items.back().isContact = false;
    m_source.AddContact("alice");
    ASSERT_TRUE(Merge(ConflictReplacePC));
    EXPECT_EQ(ResultKeys(), (std::vector<std::string>{"alice", "Carl"}));
    EXPECT_EQ(m_sync.ResultList().At(0)->Identifier(), DesktopId("alice"));
    // The item that is not a contact is passed over without being read, so three items give two
    // reads.
    EXPECT_EQ(CountCalls("ReadItem"), 2);
    EXPECT_EQ(CountCalls("WriteText") + CountCalls("SaveItem") + CountCalls("Create"), 0);
    // Open, FolderIdentifier and ItemCount come first, so entry 3 is the first selection. Items
    // are numbered from 1 and walked from the last, which makes it item 3 of 3.
    EXPECT_EQ(m_source.calls[3], "SelectItem 3");
}

TEST_F(ContactMergeTest, PoliciesForAContactOnBothSides) {
    struct Case {
        int policy;
        std::string resultPhone;
        // Works only as a flag: empty means that the result keeps the device record's empty
        // identifier, anything else that it carries the identifier of the desktop item.
        std::string resultIdentifier;
        std::string desktopPhone;
        int writes;
    };
    // The two sides differ in the case of fields 0 and 12, in the text of field 6 and in the date.
    // Only the last two count as changes, so ConflictReplacePC makes 2 writes and the other
    // policies none.
    const Case cases[] = {
        {ConflictNotSync, "device", "", "desktop", 0},
        {ConflictReplacePDA, "desktop", "desktop", "desktop", 0},
        {ConflictReplacePC, "device", "", "device", 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.policy);
        CContactSync sync(m_prompt);
        CMemoryContactSource source;
        auto device = std::make_unique<CContactRecord>();
        device->Field(0).SetText("Bob");
        device->Field(6).SetText("device");
        device->Field(12).SetText("CHIEF"); // differs only in case: never written
        device->Field(DATE_FIELD).SetDate(5.0);
        sync.DeviceList().Add(std::move(device));
        auto& item = source.AddContact("bob");
        item.record.Field(6).SetText("desktop");
        item.record.Field(12).SetText("chief");
        sync.SetPolicy(test.policy);
        ASSERT_TRUE(sync.MergeContacts(source));
        ASSERT_EQ(sync.ResultList().Size(), 1);
        const CContactRecord& result = *sync.ResultList().At(0);
        EXPECT_EQ(result.Field(6).Text(), test.resultPhone);
        EXPECT_EQ(result.Identifier(),
                  test.resultIdentifier.empty() ? "" : source.folderIdentifier + "item-bob");
        EXPECT_EQ(source.items.at(0).record.Field(6).Text(), test.desktopPhone);
        const auto writes = std::count_if(source.calls.begin(), source.calls.end(),
                                          [](const auto& c) { return c.starts_with("Write"); });
        EXPECT_EQ(writes, test.writes);
        if (test.policy == ConflictReplacePC) {
            // The desktop keeps its own spelling of the key, as "Bob" and "bob" are equal without
            // case.
            EXPECT_EQ(source.items.at(0).record.Field(0).Text(), "bob");
            EXPECT_EQ(source.items.at(0).record.Field(DATE_FIELD).Date(), 5.0);
        }
        EXPECT_EQ(std::count(source.calls.begin(), source.calls.end(), "SaveItem bob"),
                  test.policy == ConflictReplacePC ? 1 : 0);
        EXPECT_TRUE(sync.DeviceList().Empty());
    }
}

// Under ConflictReplacePC a paired item is saved even when no field differed and nothing was
// written to it.
TEST_F(ContactMergeTest, UnchangedPairUnderReplacePcSavesOnce) {
    AddDevice("Bob", DesktopId("Bob"));
    m_source.AddContact("Bob");
    ASSERT_TRUE(Merge(ConflictReplacePC));
    EXPECT_EQ(CountCalls("Write"), 0);
    EXPECT_EQ(CountCalls("SaveItem"), 1);
}

TEST_F(ContactMergeTest, LoggedDeletionDeletesTheDesktopItem) {
    AddDevice("kept", DesktopId("kept"));
    m_source.AddContact("gone");
    m_source.AddContact("kept");
    m_source.AddContact("new");
    // The entry names an unpaired item, so the item is deleted and the entry is used up.
    // "elsewhere" names no item of the folder and stays in the log.
    m_sync.DeletedItems().Add(DesktopId("GONE")); // identifiers match without case
    m_sync.DeletedItems().Add(DesktopId("kept")); // paired: the entry stays
    m_sync.DeletedItems().Add("elsewhere");
    ASSERT_TRUE(Merge(ConflictNotSync));
    EXPECT_EQ(DesktopKeys(), (std::vector<std::string>{"kept", "new"}));
    EXPECT_EQ(ResultKeys(), (std::vector<std::string>{"kept", "new"}));
    EXPECT_EQ(m_sync.DeletedItems().Entries(),
              (std::vector<std::string>{DesktopId("kept"), "elsewhere"}));
}

// Each deletion uses up one entry. Two items share the identifier and three entries name it, so
// both items go and one entry is left.
TEST_F(ContactMergeTest, DuplicateLogEntriesAreConsumedOneAtATime) {
    m_source.AddContact("x", "same");
    m_source.AddContact("y", "same");
    m_sync.DeletedItems().Add(DesktopId("same"));
    m_sync.DeletedItems().Add(DesktopId("same"));
    m_sync.DeletedItems().Add(DesktopId("same"));
    ASSERT_TRUE(Merge(ConflictNotSync));
    EXPECT_TRUE(m_source.items.empty());
    EXPECT_EQ(m_sync.DeletedItems().Entries(), std::vector<std::string>{DesktopId("same")});
}

// None of the device identifiers names an item of this folder, so pairing falls back to the key.
// Items are walked from the last: "b" takes dev-1, "a" takes dev-2, and dev-3 finds no item left.
TEST_F(ContactMergeTest, SharedKeysPairFirstDeviceRecordWithLastDesktopItem) {
    AddDevice("dup", DesktopId("dev-1")).Field(1).SetText("first device");
    AddDevice("DUP", DesktopId("dev-2")).Field(1).SetText("second device");
    AddDevice("dup", DesktopId("dev-3")).Field(1).SetText("third device");
    m_source.AddContact("dup", "a").record.Field(1).SetText("desktop a");
    m_source.AddContact("Dup", "b").record.Field(1).SetText("desktop b");
    ASSERT_TRUE(Merge(ConflictNotSync));
    ASSERT_EQ(m_sync.ResultList().Size(), 3);
    // Equal keys keep insertion order: desktop items from the last, then the
    // unpaired device record, which is also created on the desktop.
    EXPECT_EQ(m_sync.ResultList().At(0)->Identifier(), DesktopId("dev-1"));
    EXPECT_EQ(m_sync.ResultList().At(1)->Identifier(), DesktopId("dev-2"));
    EXPECT_EQ(m_sync.ResultList().At(2)->Field(1).Text(), "third device");
    // The old identifier dev-3 named no item, so it is replaced by that of the item just created.
    EXPECT_EQ(m_sync.ResultList().At(2)->Identifier(), m_source.folderIdentifier + "new-1");
}

// The last item, "b", takes the only device record; "a" has none left and is copied as a new
// contact. Nothing is created on the desktop, since no device record is left over.
TEST_F(ContactMergeTest, MoreDesktopItemsThanDeviceRecordsOfAKey) {
    AddDevice("dup", DesktopId("dev-1"));
    m_source.AddContact("dup", "a");
    m_source.AddContact("dup", "b");
    ASSERT_TRUE(Merge(ConflictReplacePDA));
    ASSERT_EQ(m_sync.ResultList().Size(), 2);
    EXPECT_EQ(m_sync.ResultList().At(0)->Identifier(), DesktopId("b"));
    EXPECT_EQ(m_sync.ResultList().At(1)->Identifier(), DesktopId("a"));
    EXPECT_EQ(CountCalls("CreateItem"), 0);
}

// An empty key never matches another, so only identifiers can pair these records. The third one
// has neither: the first run creates an item for it and stores the new identifier in the record,
// and later runs pair the two by that.
TEST_F(ContactMergeTest, KeylessContactsPairByIdentifier) {
    AddDevice("", DesktopId("nameless")).Field(6).SetText("device phone");
    AddDevice("", DesktopId("renamed"));
    AddDevice("", ""); // created on the device, never stored on the desktop
    m_source.AddContact("", "nameless").record.Field(6).SetText("desktop phone");
    m_source.AddContact("Now Named", "renamed");
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(Merge(ConflictReplacePDA));
        EXPECT_EQ(m_source.items.size(), 3u);
        ASSERT_EQ(m_sync.ResultList().Size(), 3);
        EXPECT_EQ(ResultKeys(), (std::vector<std::string>{"", "", "Now Named"}));
        // Two results have an empty key, so the record is looked up by identifier instead of by
        // position.
        const int nameless = FindIdentifier(DesktopId("nameless"));
        ASSERT_GE(nameless, 0);
        EXPECT_EQ(m_sync.ResultList().At(nameless)->Field(6).Text(), "desktop phone");
        // The result list becomes the next run's device list.
        for (auto& record : m_sync.ResultList().TakeAll()) {
            m_sync.DeviceList().Add(std::move(record));
        }
    }
    // The log covers all three runs: a second CreateItem would mean that a later run failed to
    // recognise the item made by the first.
    EXPECT_EQ(CountCalls("CreateItem"), 1);
}

// "Same" pairs with d1 by key and, under ConflictReplacePDA, gives the result "s". The unpaired d2
// is created as new-1 and goes behind its equal "s", but still before "ZZZ".
TEST_F(ContactMergeTest, ResultOrderForEqualKeys) {
    AddDevice("same", DesktopId("d1"));
    AddDevice("same", DesktopId("d2"));
    m_source.AddContact("other", "o");
    m_source.AddContact("Same", "s");
    m_source.AddContact("ZZZ", "z");
    ASSERT_TRUE(Merge(ConflictReplacePDA));
    std::vector<std::string> ids;
    for (int i = 0; i < m_sync.ResultList().Size(); ++i) {
        ids.push_back(m_sync.ResultList().At(i)->Identifier());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{DesktopId("o"), DesktopId("s"),
                                             m_source.folderIdentifier + "new-1", DesktopId("z")}));
}

// The merge compares the start of the device identifiers with the folder's and asks before going
// on with another store. Empty identifiers raise no question. If the question is accepted, the
// device records and the deletion log are discarded and the result is built from the desktop
// alone.
TEST_F(ContactMergeTest, IdentityCheck) {
    struct Case {
        const char* name;
        std::vector<std::string> deviceIds;
        bool answer;
        bool merged;
        int questions;
        int deviceRecordsInResult;
    };
    const std::string folder = m_source.folderIdentifier;
    // The first 40 bytes, up to and including the third group of digits and its hyphen, equal the
    // folder's except for case; what follows differs and must not matter.
    const std::string lower = "folder-0123456789-0123456789-0123456789-other-item";
    // "short" has fewer bytes than the compared part and counts as another store. In the accepted
    // case one of the two records does carry the folder's identifier, yet it is dropped with the
    // other.
    const Case cases[] = {
        {"no identifiers", {"", ""}, false, true, 0, 2},
        {"same store, other case", {"", lower}, false, true, 0, 2},
        {"same first 40 bytes", {folder + "anything"}, false, true, 0, 1},
        {"other store declined",
         {"", "OTHER-STORE-0123456789-0123456789-01234567"},
         false,
         false,
         1,
         0},
        {"other store accepted",
         {"OTHER-STORE-0123456789-0123456789-01234567", folder},
         true,
         true,
         1,
         0},
        {"short identifier", {"short"}, true, true, 1, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FixedPrompt prompt;
        prompt.answer = test.answer;
        CContactSync sync(prompt);
        CMemoryContactSource source;
        source.AddContact("desk");
        for (const std::string& id : test.deviceIds) {
            auto record = std::make_unique<CContactRecord>();
            record->Field(0).SetText("device " + id);
            record->SetIdentifier(id);
            sync.DeviceList().Add(std::move(record));
        }
        sync.DeletedItems().Add("logged");
        EXPECT_EQ(sync.MergeContacts(source), test.merged);
        EXPECT_EQ(prompt.questions, test.questions);
        EXPECT_EQ(source.closeCount, 1);
        // A refusal leaves everything as it was: device records, desktop items and log. Only the
        // source has been opened and closed.
        if (!test.merged) {
            EXPECT_EQ(sync.DeviceList().Size(), static_cast<int>(test.deviceIds.size()));
            EXPECT_EQ(source.items.size(), 1u);
            EXPECT_FALSE(sync.DeletedItems().Empty());
            continue;
        }
        // The 1 is "desk", which pairs with no device record because their keys all begin with
        // "device ".
        EXPECT_EQ(sync.ResultList().Size(), 1 + test.deviceRecordsInResult);
        // "logged" names no desktop item, so it can only disappear when the whole log is
        // discarded, which happens after an accepted question.
        EXPECT_EQ(sync.DeletedItems().Empty(), test.questions == 1);
    }
}

TEST_F(ContactMergeTest, UnavailableOrMissingFolderFails) {
    for (auto result :
         {IContactSource::OpenResult::Unavailable, IContactSource::OpenResult::NoFolder}) {
        CMemoryContactSource source;
        source.openResult = result;
        CContactSync sync(m_prompt);
        EXPECT_FALSE(sync.MergeContacts(source));
        // Close is called even though Open did not succeed.
        EXPECT_EQ(source.closeCount, 1);
        EXPECT_EQ(source.calls, std::vector<std::string>{"Open"});
    }
}

TEST_F(ContactMergeTest, DesktopErrorEndsTheMergeAtOnce) {
    AddDevice("device only");
    m_source.AddContact("a");
    m_source.AddContact("b");
    // Calls: Open, FolderIdentifier, ItemCount, SelectItem 2, ReadItem, SelectItem 1, ...
    for (int failing = 1; failing <= 12; ++failing) {
        SCOPED_TRACE(failing);
        CMemoryContactSource source;
        source.AddContact("a");
        source.AddContact("b");
        source.failingCall = failing;
        CContactSync sync(m_prompt);
        sync.DeviceList().Add(std::make_unique<CContactRecord>(*m_sync.DeviceList().At(0)));
        EXPECT_FALSE(sync.MergeContacts(source));
        EXPECT_EQ(source.closeCount, 1);
        // Results appear only after a merge has run to its end, and the device list still holds
        // its record, so a failure part-way loses no contact.
        EXPECT_TRUE(sync.ResultList().Empty());
        EXPECT_EQ(sync.DeviceList().Size(), 1);
    }
}

// Two people of the same name: each device record pairs with the item it was
// stored from, and deleting one of them on the device touches only that one.
TEST_F(ContactMergeTest, SameNamedContactsPairByIdentifierAndNeverMix) {
    for (const int policy : {ConflictNotSync, ConflictReplacePC, ConflictReplacePDA}) {
        SCOPED_TRACE(policy);
        // A new source also empties the call log, which the write count below depends on.
        m_source = CMemoryContactSource();
        m_sync.DeviceList().Clear();
        m_sync.ResultList().Clear();
        m_source.AddContact("John Smith", "first").record.Field(7).SetText("111");
        m_source.AddContact("John Smith", "second").record.Field(7).SetText("222");
        AddDevice("John Smith", DesktopId("first")).Field(7).SetText("111");
        // The walk meets "second" before "first", and its key equals that of the device record. If
        // the key decided, "second" would take the record and escape deletion; the record's
        // identifier reserves it for "first".
        m_sync.DeletedItems().Add(DesktopId("second"));
        ASSERT_TRUE(Merge(policy));
        EXPECT_EQ(DesktopKeys(), std::vector<std::string>{"John Smith"});
        EXPECT_EQ(m_source.items[0].record.Identifier(), DesktopId("first"));
        EXPECT_EQ(m_source.items[0].record.Field(7).Text(), "111");
        EXPECT_EQ(CountCalls("WriteText"), 0);
        ASSERT_EQ(m_sync.ResultList().Size(), 1);
        EXPECT_EQ(m_sync.ResultList().At(0)->Identifier(), DesktopId("first"));
        EXPECT_TRUE(m_sync.DeletedItems().Empty());
    }
}

TEST_F(ContactMergeTest, RenamedItemPairsWithItsOwnRecord) {
    m_source.AddContact("Jane Roe", "jane").record.Field(7).SetText("333");
    // Only the identifier links this record to the item. The item's current name equals the key of
    // the other device record, so pairing by key first would join the wrong two.
    AddDevice("Jane Doe", DesktopId("jane")).Field(7).SetText("333");
    AddDevice("Jane Roe", "");
    ASSERT_TRUE(Merge(ConflictReplacePC));
    EXPECT_EQ(ResultKeys(), (std::vector<std::string>{"Jane Doe", "Jane Roe"}));
    // The item takes its own record's name; the keyless device contact of the
    // new name is another person and gets an item of its own.
    EXPECT_EQ(DesktopKeys(), (std::vector<std::string>{"Jane Doe", "Jane Roe"}));
    EXPECT_EQ(m_sync.ResultList().At(0)->Identifier(), DesktopId("jane"));
}

// An item the source cannot read this time keeps its device record as it is,
// and gets no second item.
TEST_F(ContactMergeTest, UnreadableKnownItemIsNeitherDeletedNorCreatedAgain) {
    m_source.AddContact("Kim", "kim").isContact = false;
    // A device record whose identifier names no item of the folder is created anew. Here the item
    // is still listed, though not readable as a contact, so the record counts as stored.
    AddDevice("Kim", DesktopId("kim")).Field(7).SetText("444");
    // For an unpaired contact this entry would cause a deletion. It has no effect on an item that
    // could not be read, and it stays in the log.
    m_sync.DeletedItems().Add(DesktopId("kim"));
    ASSERT_TRUE(Merge(ConflictReplacePC));
    EXPECT_EQ(m_source.items.size(), 1u);
    EXPECT_EQ(CountCalls("Create") + CountCalls("Delete"), 0);
    ASSERT_EQ(m_sync.ResultList().Size(), 1);
    EXPECT_EQ(m_sync.ResultList().At(0)->Field(7).Text(), "444");
    EXPECT_EQ(m_sync.DeletedItems().Entries(), std::vector<std::string>{DesktopId("kim")});
}

// The store keeps 4095 bytes of a text: its shortened copy of a longer desktop
// text is no change, under either policy that compares.
TEST_F(ContactMergeTest, StoredCopyOfALongDesktopTextIsNoChange) {
    // At 5000 bytes the text is 905 over the limit, so the device copy and the desktop text differ
    // in length but agree in the first 4095 bytes.
    const std::string company(5000, 'c');
    m_source.AddContact("Lee", "lee").record.Field(11).SetText(company);
    for (const int policy : {ConflictReplacePC, ConflictReplacePDA}) {
        m_sync.DeviceList().Clear();
        m_sync.ResultList().Clear();
        // The desktop item is kept for both rounds, but the log is cleared so that each round
        // counts its own writes.
        m_source.calls.clear();
        AddDevice("Lee", DesktopId("lee")).Field(11).SetText(company.substr(0, MAX_STORED_TEXT));
        ASSERT_TRUE(Merge(policy));
        EXPECT_EQ(CountCalls("WriteText"), 0);
        EXPECT_EQ(m_source.items[0].record.Field(11).Text(), company);
        // Even ConflictReplacePDA keeps the short copy in the result, as the pair counts as equal.
        EXPECT_EQ(m_sync.ResultList().At(0)->Field(11).Text().size(), MAX_STORED_TEXT);
    }
}

} // namespace
} // namespace contacts

// The contact store file: its bytes, dates, items across read chunks and files
// that end inside a record.
#include "TempFolder.h"
#include "contacts/Contacts.h"

#include <gtest/gtest.h>

namespace contacts {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// A stored date takes 16 bytes, eight 16-bit words; all zero stands for no date.
const std::string kZeroDate(16, '\0');

// The 11 zeros end the identifier and fields 0 to 9, then comes the date as field 10, and 12 zeros
// end fields 11 to 22. That makes 11 + 16 + 12 = 39 bytes.
std::string EmptyRecordBytes() {
    return std::string(11, '\0') + kZeroDate + std::string(12, '\0');
}

// 1 March 2024 (a Friday) 13:45:30 as an OLE date.
constexpr double kDateWithTime = 45352.0 + (13 * 3600 + 45 * 60 + 30) / 86400.0;

// Gives each text field a value of its own, such as "cut-5", so a field read into the wrong place
// shows up in a comparison.
std::unique_ptr<CContactRecord> SampleRecord(const std::string& key) {
    auto record = std::make_unique<CContactRecord>();
    record->SetIdentifier("ID-" + key);
    for (int index = 0; index < FIELD_COUNT; ++index) {
        record->Field(index).SetText(index == DATE_FIELD ? "" : key + "-" + std::to_string(index));
    }
    // Replaces the "key-0" set by the loop, so that Key() returns the plain name.
    record->Field(0).SetText(key);
    record->Field(DATE_FIELD).SetDate(kDateWithTime);
    return record;
}

class ContactStoreTest : public ::testing::Test {
protected:
    void SetUp() override { SetContactCodePage(1252); }

    // Leaves the file in the folder, and several tests load it again from there. It uses EXPECT
    // because a fatal assertion cannot be used in a function that returns a value.
    std::string SaveBytes(const CContactList& list) {
        EXPECT_TRUE(list.Save(m_folder.File("Contacts.pcd")));
        return ReadBytes(m_folder.File("Contacts.pcd"));
    }

    // Overwrites the file and loads it into the given list, behind the records already there. A
    // failed ASSERT leaves only this helper, not the calling test.
    void LoadBytes(CContactList& list, const std::string& bytes) {
        WriteBytes(m_folder.File("Contacts.pcd"), bytes);
        ASSERT_TRUE(list.Load(m_folder.File("Contacts.pcd")));
    }

    TempFolder m_folder;
};

TEST_F(ContactStoreTest, EmptyListAndEmptyFile) {
    CContactList list;
    // The file has no header or count: no records means no bytes.
    EXPECT_EQ(SaveBytes(list), "");
    LoadBytes(list, "");
    EXPECT_EQ(list.Size(), 0);
}

TEST_F(ContactStoreTest, EmptyRecordIsThirtyNineBytes) {
    CContactList list;
    list.Add(std::make_unique<CContactRecord>());
    const std::string bytes = SaveBytes(list);
    EXPECT_EQ(bytes, EmptyRecordBytes());
    EXPECT_EQ(bytes.size(), 39u);
}

TEST_F(ContactStoreTest, RecordLayoutByteForByte) {
    CContactList list;
    auto record = std::make_unique<CContactRecord>();
    record->SetIdentifier("id");
    record->Field(0).SetText("Key");
    record->Field(9).SetText("n\r\ne");
    record->Field(11).SetText("Co");
    record->Field(22).SetText("w");
    record->Field(DATE_FIELD).SetDate(kDateWithTime);
    list.Add(std::move(record));
    // The words are little-endian: 2024, month 3, weekday 5 (Friday), day 1, 13 hours, 45 minutes,
    // 30 seconds, 0 milliseconds.
    const std::string date("\xE8\x07\x03\x00\x05\x00\x01\x00\x0D\x00\x2D\x00\x1E\x00\x00\x00", 16);
    // After identifier and key, 8 zeros stand for the empty fields 1 to 8 and, behind the date and
    // field 11, 10 zeros for fields 12 to 21. The explicit lengths are needed because the literals
    // contain zero bytes.
    const std::string expected = std::string("id\0Key\0", 7) + std::string(8, '\0') +
                                 std::string("n\r\ne\0", 5) + date + std::string("Co\0", 3) +
                                 std::string(10, '\0') + std::string("w\0", 2);
    EXPECT_EQ(SaveBytes(list), expected);
}

TEST_F(ContactStoreTest, RoundTripKeepsTextsAndWholeSeconds) {
    CContactList list;
    auto withFraction = SampleRecord("frac");
    // The file is expected to keep whole seconds only, so the extra 0.4 seconds are gone after
    // loading.
    withFraction->Field(DATE_FIELD).SetDate(kDateWithTime + 0.4 / 86400.0);
    auto dateOnly = SampleRecord("day");
    dateOnly->Field(DATE_FIELD).SetDate(45352.0);
    auto noDate = SampleRecord("none");
    noDate->Field(DATE_FIELD).SetDate(0.0);
    auto beforeEpoch = SampleRecord("old");
    // In a negative OLE date the whole part counts days back from 30 December 1899, while the
    // fraction still counts forward from midnight: -1 is the 29th and .25 is 06:00.
    beforeEpoch->Field(DATE_FIELD).SetDate(-1.25); // 29 December 1899, 06:00
    auto bytes = SampleRecord("bytes");
    bytes->Field(3).SetText(std::string("\x01\x7F\x80\xFF\r\n", 6));
    // Pointers to the owners are listed because an initializer list would copy its elements, and a
    // unique_ptr cannot be copied. The five variables are null after the loop.
    for (auto* record : {&withFraction, &dateOnly, &noDate, &beforeEpoch, &bytes}) {
        list.Add(std::move(*record));
    }
    SaveBytes(list);

    CContactList loaded;
    ASSERT_TRUE(loaded.Load(m_folder.File("Contacts.pcd")));
    ASSERT_EQ(loaded.Size(), 5);
    EXPECT_DOUBLE_EQ(loaded.At(0)->Field(DATE_FIELD).Date(), kDateWithTime);
    EXPECT_DOUBLE_EQ(loaded.At(1)->Field(DATE_FIELD).Date(), 45352.0);
    EXPECT_EQ(loaded.At(2)->Field(DATE_FIELD).Date(), 0.0);
    EXPECT_DOUBLE_EQ(loaded.At(3)->Field(DATE_FIELD).Date(), -1.25);
    EXPECT_EQ(loaded.At(4)->Field(3).Text(), std::string("\x01\x7F\x80\xFF\r\n", 6));
    for (int position = 0; position < 5; ++position) {
        EXPECT_EQ(loaded.At(position)->Identifier(), list.At(position)->Identifier());
        for (int index = 0; index < FIELD_COUNT; ++index) {
            EXPECT_EQ(loaded.At(position)->Field(index).Text(),
                      list.At(position)->Field(index).Text());
        }
    }
}

TEST_F(ContactStoreTest, DateTestLooksAtYearMonthAndDayOnly) {
    struct Case {
        const char* name;
        std::string date;
        double expected;
    };
    // The words are year, month, weekday, day, hour, minute, second, millisecond. The first case
    // has only a weekday and a time, 12:30:05, and gives no date; the second has weekday 6 for a
    // Friday and 999 milliseconds, and both are ignored.
    const Case cases[] = {
        {"time words without a date", std::string("\0\0\0\0\x03\0\0\0\x0C\0\x1E\0\x05\0\x07\0", 16),
         0.0},
        {"day of week and milliseconds ignored",
         std::string("\xE8\x07\x03\0\x06\0\x01\0\0\0\0\0\0\0\xE7\x03", 16), 45352.0},
        {"month 13 is no date", std::string("\xE8\x07\x0D\0\0\0\x01\0\0\0\0\0\0\0\0\0", 16), 0.0},
        {"day 0 is no date", std::string("\xE8\x07\x03\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), 0.0},
    };
    for (const Case& test : cases) {
        CContactList list;
        LoadBytes(list, std::string(11, '\0') + test.date + std::string(12, '\0'));
        ASSERT_EQ(list.Size(), 1) << test.name;
        EXPECT_DOUBLE_EQ(list.At(0)->Field(DATE_FIELD).Date(), test.expected) << test.name;
    }
}

TEST_F(ContactStoreTest, ItemsStraddlingReadChunksLoadWhole) {
    // Records with a long first text put a string item and then a date item
    // across the 4096-byte boundary of the file.
    for (std::size_t shift : {0u, 1u, 7u, 15u, 16u, 40u}) {
        CContactList list;
        auto first = std::make_unique<CContactRecord>();
        first->Field(0).SetText(std::string(4090 - shift, 'a'));
        list.Add(std::move(first));
        list.Add(SampleRecord("second"));
        list.Add(SampleRecord("third"));
        SaveBytes(list);
        CContactList loaded;
        ASSERT_TRUE(loaded.Load(m_folder.File("Contacts.pcd")));
        ASSERT_EQ(loaded.Size(), 3) << shift;
        for (int position = 0; position < 3; ++position) {
            EXPECT_EQ(*loaded.At(position), *list.At(position)) << shift << " " << position;
        }
    }
}

// The device program reads at most 4095 bytes of a text: a longer one loads
// whole, across read chunks, and is saved cut on a character boundary.
TEST_F(ContactStoreTest, LongTextsLoadWholeAndSaveCutToWhatTheDeviceReads) {
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        text.push_back(static_cast<char>('A' + i % 26));
    }
    const std::string identifier(5000, 'i');
    CContactList loaded;
    // Ten zeros for fields 0 to 9, the date, three for fields 11 to 13, then the long text as
    // field 14 and eight zeros for fields 15 to 22.
    LoadBytes(loaded, identifier + '\0' + std::string(10, '\0') + kZeroDate + std::string(3, '\0') +
                          text + '\0' + std::string(8, '\0'));
    ASSERT_EQ(loaded.Size(), 1);
    EXPECT_EQ(loaded.At(0)->Field(14).Text(), text);
    EXPECT_EQ(loaded.At(0)->Identifier(), identifier);

    CContactList saved;
    LoadBytes(saved, SaveBytes(loaded));
    ASSERT_EQ(saved.Size(), 1);
    EXPECT_EQ(saved.At(0)->Field(14).Text(), text.substr(0, MAX_STORED_TEXT));
    EXPECT_EQ(saved.At(0)->Identifier(), identifier.substr(0, MAX_STORED_TEXT));

    // 2100 double-byte characters of code page 936: the cut keeps 2047 of them.
    SetContactCodePage(936);
    // One single byte and 2100 pairs make 4201 bytes. The 4095 allowed hold the "A" and 2047 whole
    // pairs, as 1 + 2 * 2047 = 4095.
    std::string chinese = "A";
    for (int i = 0; i < 2100; ++i) {
        chinese += "\xD6\xD0";
    }
    loaded.At(0)->Field(14).SetText(chinese);
    CContactList cut;
    LoadBytes(cut, SaveBytes(loaded));
    EXPECT_EQ(cut.At(0)->Field(14).Text(), chinese.substr(0, 1 + 2 * 2047));
}

TEST_F(ContactStoreTest, ZeroByteInTextIsSavedAsSpace) {
    CContactList list;
    auto record = SampleRecord("nul");
    // A zero byte ends a text in the file. Written as it is, it would split this field in two and
    // shift every later field and record by one item, which the "after" record would reveal.
    record->Field(5).SetText(std::string("a\0b", 3));
    list.Add(std::move(record));
    list.Add(SampleRecord("after"));
    SaveBytes(list);
    CContactList loaded;
    ASSERT_TRUE(loaded.Load(m_folder.File("Contacts.pcd")));
    ASSERT_EQ(loaded.Size(), 2);
    EXPECT_EQ(loaded.At(0)->Field(5).Text(), "a b");
    EXPECT_EQ(loaded.At(1)->Key(), "after");
}

// A store cut short on the way holds a partial last record, which means
// nothing: it is dropped, and how many bytes it had is told.
TEST_F(ContactStoreTest, FileEndingInsideRecordDropsThePartialRecord) {
    CContactList full;
    full.Add(SampleRecord("whole"));
    const std::size_t second = SaveBytes(full).size();
    full.Add(SampleRecord("cut"));
    const std::string bytes = SaveBytes(full);
    const std::size_t afterKey = second + 7 + 4; // "ID-cut\0cut\0"
    // The cuts fall after one byte, right behind the key, inside field 1, inside the date, and
    // just before the final zero. For the date: 11 bytes of identifier and key plus nine fields of
    // 6 bytes such as "cut-1" with its zero make 65, and 8 more is the middle.
    const std::size_t lengths[] = {second + 1, afterKey, afterKey + 3, second + 65 + 8,
                                   bytes.size() - 1};
    for (const std::size_t length : lengths) {
        CContactList list;
        LoadBytes(list, bytes.substr(0, length));
        ASSERT_EQ(list.Size(), 1) << length;
        EXPECT_EQ(*list.At(0), *full.At(0)) << length;
        EXPECT_EQ(list.DroppedBytes(), length - second) << length;
    }
    CContactList whole;
    LoadBytes(whole, bytes);
    EXPECT_EQ(whole.Size(), 2);
    EXPECT_EQ(whole.DroppedBytes(), 0u);
}

TEST_F(ContactStoreTest, LoadAppendsAndFailsWithoutChangingTheList) {
    CContactList list;
    list.Add(SampleRecord("kept"));
    // A missing file is reported as a failure, unlike an empty one, which loads as no records.
    EXPECT_FALSE(list.Load(m_folder.File("missing.pcd")));
    EXPECT_EQ(list.Size(), 1);
    LoadBytes(list, EmptyRecordBytes() + EmptyRecordBytes());
    ASSERT_EQ(list.Size(), 3);
    EXPECT_EQ(list.At(0)->Key(), "kept");
}

TEST_F(ContactStoreTest, SaveFailsOnAFolderThatDoesNotExist) {
    CContactList list;
    EXPECT_FALSE(list.Save(m_folder.File("no/such/Contacts.pcd")));
}

TEST(ContactListTest, FindByKeyIgnoresCaseAndEmptyKeys) {
    // There is no fixture to set the code page, and the match of 0xC9 with 0xE9 below depends on
    // 1252.
    SetContactCodePage(1252);
    CContactList list;
    for (const char* key : {"", "\xC9mile", "bob", "Bob"}) {
        auto record = std::make_unique<CContactRecord>();
        record->Field(0).SetText(key);
        list.Add(std::move(record));
    }
    // An empty key finds nothing, although the record at position 0 has one; otherwise unrelated
    // nameless contacts would pair.
    EXPECT_EQ(list.FindByKey(""), -1);
    // Both "bob" and "Bob" match, and the first position is returned.
    EXPECT_EQ(list.FindByKey("BOB"), 2);
    EXPECT_EQ(list.FindByKey("\xE9MILE"), 1); // E-acute in both cases
    EXPECT_EQ(list.FindByKey("carl"), -1);
}

TEST(ContactListTest, InsertPositions) {
    SetContactCodePage(1252);
    CContactList list;
    auto keyed = [](const char* key, const char* id = "") {
        auto record = std::make_unique<CContactRecord>();
        record->Field(0).SetText(key);
        record->SetIdentifier(id);
        return record;
    };
    // A null record is refused with -1 and the list stays as it is.
    EXPECT_EQ(list.InsertSorted(nullptr, 0), -1);
    for (const char* key : {"bob", "Alice", "", "Carl"}) {
        list.InsertSorted(keyed(key), 0);
    }
    // An equal key goes behind the one already there: after "", "Alice" and "bob" that is position
    // 3.
    EXPECT_EQ(list.InsertSorted(keyed("BOB", "second"), 0), 3);
    std::vector<std::string> keys;
    for (int i = 0; i < list.Size(); ++i) {
        keys.push_back(list.At(i)->Key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"", "Alice", "bob", "BOB", "Carl"}));
    EXPECT_EQ(list.InsertAt(1, keyed("x")), 1);
    // Positions outside the list mean the end. The list has 6 records here and 7 at the next call,
    // so 99 gives 6 and -1 gives 7.
    EXPECT_EQ(list.InsertAt(99, keyed("y")), 6);
    EXPECT_EQ(list.InsertAt(-1, keyed("z")), 7);
    // Removing at a position that does not exist does nothing; the next line takes out "x",
    // leaving 7 of 8 records.
    list.RemoveAt(99);
    list.RemoveAt(1);
    EXPECT_EQ(list.Size(), 7);
    EXPECT_EQ(list.At(1)->Key(), "Alice");
}

} // namespace
} // namespace contacts

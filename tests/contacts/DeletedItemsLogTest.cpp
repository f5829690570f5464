// The deleted-items log: its 257-byte records and how entries are taken.
#include "TempFolder.h"
#include "contacts/Contacts.h"

#include <gtest/gtest.h>

namespace contacts {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Checks how the deleted-items log reads, writes and searches its fixed-size records. The file
// tests write raw bytes or save a log, load it and compare the entries, while the search test
// works in memory alone.
class DeletedItemsLogTest : public ::testing::Test {
protected:
    void SetUp() override { SetContactCodePage(1252); }
    TempFolder m_folder;
    std::string m_path = m_folder.File("ConDeletedItems.dat");
};

TEST_F(DeletedItemsLogTest, ShortLastRecordIsIgnored) {
    // The first record is full, 5 + 252 = 257 bytes; the other 43 bytes are too few for a second.
    std::string bytes = "first" + std::string(252, '\0') + "second" + std::string(37, 'x');
    ASSERT_EQ(bytes.size(), 300u);
    WriteBytes(m_path, bytes);
    CDeletedItemsLog log;
    log.Load(m_path);
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"first"});
}

TEST_F(DeletedItemsLogTest, RecordsHoldTheirTextUpToTheFirstZero) {
    const std::string longest(256, 'L');
    const std::string unterminated(257, 'U');
    // Three records: 256 characters and a zero, 257 characters with no zero at all, and a text
    // that ends early with other bytes behind it (6 + 251).
    WriteBytes(m_path,
               longest + '\0' + unterminated + std::string("a\0junk", 6) + std::string(251, '\0'));
    CDeletedItemsLog log;
    log.Load(m_path);
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{longest, unterminated, "a"}));

    log.Save(m_path);
    const std::string saved = ReadBytes(m_path);
    ASSERT_EQ(saved.size(), 3 * 257u);
    EXPECT_EQ(saved.substr(0, 257), longest + '\0');
    EXPECT_EQ(saved.substr(257, 257), unterminated);
    // Bytes after the first zero are not kept, so saving writes zeros in their place.
    EXPECT_EQ(saved.substr(514), "a" + std::string(256, '\0'));
}

TEST_F(DeletedItemsLogTest, TakeRemovesOneEntryIgnoringCase) {
    CDeletedItemsLog log;
    for (const char* id : {"Alpha", "beta", "ALPHA", "gamma"}) {
        log.Add(id);
    }
    EXPECT_FALSE(log.Take(""));
    EXPECT_FALSE(log.Take("delta"));
    // The first match goes and the later one stays, so each entry serves one call.
    EXPECT_TRUE(log.Take("alpha"));
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"beta", "ALPHA", "gamma"}));
    EXPECT_TRUE(log.Take("alpha"));
    EXPECT_FALSE(log.Take("alpha"));
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"beta", "gamma"}));
}

TEST_F(DeletedItemsLogTest, ManyEntriesAndEmptyLogSave) {
    CDeletedItemsLog log;
    for (int i = 0; i < 250; ++i) {
        log.Add("id-" + std::to_string(i));
    }
    log.Save(m_path);
    CDeletedItemsLog loaded;
    loaded.Load(m_path);
    EXPECT_EQ(loaded.Entries(), log.Entries());

    CDeletedItemsLog empty;
    // Saving an empty log replaces the 250 records with no bytes.
    empty.Save(m_path);
    EXPECT_EQ(ReadBytes(m_path), "");
}

TEST_F(DeletedItemsLogTest, MissingFileLoadsNothing) {
    CDeletedItemsLog log;
    log.Load(m_folder.File("missing.dat"));
    EXPECT_TRUE(log.Empty());
}

} // namespace
} // namespace contacts

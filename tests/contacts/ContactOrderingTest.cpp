// The order of keys: empty, plain text without case, ideographs by syllable.
#include "contacts/Contacts.h"

#include <gtest/gtest.h>

namespace contacts {
namespace {

// Runs under code page 936, where keys can hold Chinese characters, and puts 1252 back afterwards
// because the setting outlives the test.
class ContactOrderingTest : public ::testing::Test {
protected:
    void SetUp() override { SetContactCodePage(936); }
    void TearDown() override { SetContactCodePage(1252); }

    // Keys are held as bytes of the code page, so the UTF-8 literals are converted before they are
    // used as keys.
    static std::string Gbk(const std::string& utf8) { return ContactCodePage().FromUtf8(utf8); }
    static std::string Utf8(char32_t codePoint) {
        return ContactCodePage().ToUtf8(ContactCodePage().Encode(std::u32string(1, codePoint)));
    }

    // Inserts the keys one by one into a growing list, so the outcome shows the order of unequal
    // keys and, for equal ones, the order of insertion.
    static std::vector<std::string> SortedKeys(const std::vector<std::string>& keys) {
        CContactList list;
        for (const std::string& key : keys) {
            auto record = std::make_unique<CContactRecord>();
            record->Field(0).SetText(key);
            list.InsertSorted(std::move(record), 0);
        }
        std::vector<std::string> sorted;
        for (int i = 0; i < list.Size(); ++i) {
            sorted.push_back(list.At(i)->Key());
        }
        return sorted;
    }
};

TEST_F(ContactOrderingTest, SyllablesOfTellingCharacters) {
    struct Case {
        char32_t codePoint;
        const char* syllable;
    };
    // An empty syllable stands for a character without a known reading, such as U+4E02, and for
    // code points just outside the range U+4E00 to U+9FA5.
    const Case cases[] = {
        {0x4E00, "yi"},   {0x4E01, "ding"}, {0x4E02, ""},    {0x4E26, "bing"}, {0x4F86, "lai"},
        {0x9F8D, "long"}, {0x9F9C, "gui"},  {0x554A, "a"},   {0x57C3, "ai"},   {0x9FA5, "zuo"},
        {0x9FA6, ""},     {0x4DFF, ""},     {0x5EA7, "zuo"}, // the last level-1 character, D7F9
    };
    for (const Case& test : cases) {
        EXPECT_EQ(Syllable(test.codePoint), test.syllable)
            << std::hex << static_cast<unsigned>(test.codePoint);
    }
}

TEST_F(ContactOrderingTest, EmptyThenTextThenIdeographs) {
    const std::string long_ = Gbk("\xE9\xBE\x8D"); // U+9F8D, traditional form, long
    const std::string lai = Gbk("\xE4\xBE\x86");   // U+4F86, traditional form, lai
    const std::string a = Gbk("\xE5\x95\x8A");     // U+554A, a
    const std::string ai = Gbk("\xE5\x9F\x83");    // U+57C3, ai
    // The ideographs follow their syllables, a, ai, lai, long, and not their code points, by which
    // U+4F86 would come first.
    EXPECT_EQ(SortedKeys({"bob", long_, "Alice", ai, "", lai, "Carl", a}),
              (std::vector<std::string>{"", "Alice", "bob", "Carl", a, ai, lai, long_}));
}

// Only the first character's syllable is compared. All three keys begin with "li", so neither the
// second character nor the different first character of li2 changes the order.
TEST_F(ContactOrderingTest, SameSyllableKeepsInsertionOrder) {
    const std::string li1 = Gbk("\xE6\x9D\x8E\xE5\x9B\x9B"); // li si
    const std::string li2 = Gbk("\xE7\x90\x86\xE6\x9F\xA5"); // li cha
    const std::string li3 = Gbk("\xE6\x9D\x8E\xE4\xB8\x80"); // li yi
    EXPECT_EQ(SortedKeys({li1, li2, li3}), (std::vector<std::string>{li1, li2, li3}));
    EXPECT_EQ(SortedKeys({li3, li2, li1}), (std::vector<std::string>{li3, li2, li1}));
}

TEST_F(ContactOrderingTest, GbkOnlyCodesComeBeforeEverySyllable) {
    // U+4E02 has a code in the page but no syllable, and the empty syllable sorts before "a", yet
    // still after plain text.
    const std::string gbkOnly = Gbk(Utf8(0x4E02));
    const std::string a = Gbk("\xE5\x95\x8A");
    EXPECT_EQ(SortedKeys({a, gbkOnly, "zed"}), (std::vector<std::string>{"zed", gbkOnly, a}));
}

TEST_F(ContactOrderingTest, DatesCompareByValue) {
    CContactField early(DATE_FIELD), late(DATE_FIELD);
    early.SetDate(1.0);
    late.SetDate(2.0);
    EXPECT_TRUE(IsLess(early, late));
    EXPECT_FALSE(IsLess(late, early));
    // A value is not less than itself, which a strict ordering requires.
    EXPECT_FALSE(IsLess(early, early));
}

// Language and region decide and the encoding suffix plays no part: zh_CN and zh_TW differ by
// region alone. "C" and an empty name fall back to 1252.
TEST(CodePageTest, LocalesGiveTheirAnsiCodePage) {
    EXPECT_EQ(CodePageForLocale("zh_CN.UTF-8"), 936u);
    EXPECT_EQ(CodePageForLocale("zh_TW"), 950u);
    EXPECT_EQ(CodePageForLocale("ja_JP.UTF-8"), 932u);
    EXPECT_EQ(CodePageForLocale("de_DE.UTF-8"), 1252u);
    EXPECT_EQ(CodePageForLocale("pl_PL"), 1250u);
    EXPECT_EQ(CodePageForLocale("C.UTF-8"), 1252u);
    EXPECT_EQ(CodePageForLocale(""), 1252u);
}

TEST(CodePageTest, FoldingLowersSingleBytesOnly) {
    const CContactCodePage western(1252);
    // 0xC0 and 0x8A are capitals with a small form in 1252; 0xD7 is the multiplication sign and
    // stays.
    EXPECT_EQ(western.Fold("AbC\xC0\x8A\xD7"), "abc\xE0\x9A\xD7");
    const CContactCodePage japanese(932);
    // The second byte of a double-byte character is never lowered.
    EXPECT_EQ(japanese.Fold("\x83\x41"
                            "A"),
              "\x83\x41"
              "a");
    EXPECT_TRUE(japanese.EqualNoCase("\x83\x41", "\x83\x41"));
    // Lowering the second byte would turn 0x41 into 0x61 and make two different characters equal.
    EXPECT_FALSE(japanese.EqualNoCase("\x83\x41", "\x83\x61"));
}

TEST(CodePageTest, ConversionsReplaceWhatTheCodePageCannotHold) {
    const CContactCodePage western(1252);
    // A character the page lacks becomes a single question mark, however many UTF-8 bytes it had.
    EXPECT_EQ(western.FromUtf8("caf\xC3\xA9 \xE4\xB8\x80"), "caf\xE9 ?");
    EXPECT_EQ(western.ToUtf8("\x80"), "\xE2\x82\xAC");
    EXPECT_EQ(western.ToUtf16("A\xE9"), u"A\u00E9");
    // U+1F600 takes two UTF-16 units but is replaced as one character.
    EXPECT_EQ(western.FromUtf16(u"\u20AC\U0001F600"), "\x80?");
    EXPECT_EQ(western.FirstCodePoint("\x80x"), U'\u20AC');
}

} // namespace
} // namespace contacts

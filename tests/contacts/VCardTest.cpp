// The vCard reader and writer on address book exports, and the mapping of
// their properties to contact fields.
#include "contacts/VCard.h"

#include "TempFolder.h"
#include "contacts/Contacts.h"
#include "contacts/VCardFields.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <sstream>

namespace contacts {
namespace {

// Checks CVCard, which turns card text into properties and back, and the functions that map those
// properties to numbered contact fields. Most tests parse a card, write some fields, serialize it
// and parse the result with a second CVCard, so a written value is judged by what a reader gets
// from it. The other half of the contract is that whatever was not changed comes back byte for
// byte, including line ends, byte order mark and encoding. Real exports come from the data folder
// named at build time; small cards are spelled out in the tests.
std::string Sample(const std::string& name) {
    return testing::ReadBytes(std::string(KIVO_CONTACTS_DATA_DIR) + "/" + name);
}

// Splits at LF only, so a line that ended in CR LF keeps its CR. That is why the length checks
// below allow 76 bytes and not 75.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(VCardTest, UnchangedCardsAreWrittenByteForByte) {
    for (const char* name : {"apple.vcf", "google.vcf", "outlook.vcf", "android.vcf", "v4.vcf"}) {
        CVCard card;
        const std::string text = Sample(name);
        ASSERT_TRUE(card.Parse(text)) << name;
        EXPECT_EQ(card.Serialize(), text) << name;
    }
}

TEST(VCardTest, ExportsGiveTheirFields) {
    struct Expected {
        const char* file;
        std::map<int, std::string> texts;
        double date;
    };
    // The keys are field numbers. Fields 1 to 5 are one address from street to country, and 14 to
    // 18 are another. A line break inside a street stays as the card has it: LF in apple.vcf, CR
    // LF in outlook.vcf. A date of 0.0 means that the card gives none.
    const Expected samples[] = {
        {"apple.vcf",
         {{0, "Åsa Lindqvist"},
          {1, "Storgatan 12\nLägenhet 4"},
          {2, "Stockholm"},
          {4, "114 55"},
          {5, "Sweden"},
          {6, "+46 8 765 43 21"},
          {7, "+46 70 123 45 67"},
          {9, "asa@example.se"},
          {11, "Fjällräven Design AB"},
          {12, "Lead Designer"},
          {13, "Product, Outdoor"},
          {14, "Industrivägen 3"},
          {15, "Solna"},
          {17, "171 48"},
          {18, "Sweden"},
          {19, "+46 8 111 22 33"},
          {21, "asa.lindqvist@fjall.example"},
          {22, "https://fjall.example/asa"}},
         30854.0},
        {"google.vcf",
         {{0, "Rahul Mehta"},
          {1, "14 Marine Drive"},
          {2, "Mumbai"},
          {3, "MH"},
          {4, "400002"},
          {5, "India"},
          {7, "+91 98765 43210"},
          {8, "+91 22 2600 0000"},
          {9, "rahul.mehta@example.com"},
          {11, "Mehta & Sons"},
          {12, "Partner"},
          {19, "+91 22 4000 1234"},
          {21, "rm@work.example"},
          {22, "http://mehta.example"}},
         0.0},
        {"outlook.vcf",
         {{0, "Jürgen Müller"},
          {1, "Am Anger 2\r\nHinterhaus"},
          {2, "Freising"},
          {4, "85354"},
          {5, "Deutschland"},
          {6, "+49 89 7654321"},
          {7, "+49 171 2345678"},
          {9, "j.mueller@brauerei-mueller.example"},
          {11, "Brauerei Müller GmbH"},
          {12, "Vertriebsleiter"},
          {13, "Vertrieb"},
          {14, "Bierstraße 5"},
          {15, "München"},
          {16, "Bayern"},
          {17, "80331"},
          {18, "Deutschland"},
          {19, "+49 89 1234567"},
          {20, "+49 89 1234568"},
          {22, "http://www.brauerei-mueller.example"}},
         25994.0},
        {"android.vcf",
         {{0, "王小明"},
          {6, "010-6552-1234"},
          {7, "138-0013-8000"},
          {9, "xiaoming@example.cn"},
          {14, "朝阳区建国路88号"},
          {15, "北京"},
          {17, "100022"},
          {18, "中国"}},
         33182.0},
        {"v4.vcf",
         {{0, "Dr. Émilie Durand"},
          {6, "+33-1-23-45-67-89"},
          {7, "+33-6-12-34-56-78"},
          {9, "emilie.durand@labo.example"},
          {14, "12 rue des Écoles"},
          {15, "Paris"},
          {17, "75005"},
          {18, "France"}},
         28900.0},
    };
    for (const Expected& sample : samples) {
        SCOPED_TRACE(sample.file);
        CVCard card;
        ASSERT_TRUE(card.Parse(Sample(sample.file)));
        EXPECT_TRUE(IsContactCard(card));
        const VCardContact contact = ReadContact(card);
        // Goes over all fields and not just those listed, so a value that lands in a wrong field
        // fails as well: a field without an entry must be empty.
        for (int index = 0; index < FIELD_COUNT; ++index) {
            const auto expected = sample.texts.find(index);
            EXPECT_EQ(contact.texts[static_cast<std::size_t>(index)],
                      expected == sample.texts.end() ? "" : expected->second)
                << "field " << index;
        }
        EXPECT_EQ(contact.date, sample.date);
    }
}

TEST(VCardTest, ChangedFieldsLeaveEveryOtherPropertyAsItWas) {
    for (const char* name : {"apple.vcf", "google.vcf", "outlook.vcf", "android.vcf", "v4.vcf"}) {
        SCOPED_TRACE(name);
        const std::string original = Sample(name);
        CVCard card;
        ASSERT_TRUE(card.Parse(original));
        std::vector<std::string> untouched;
        for (const VCardProperty& property : card.Properties()) {
            // These four properties are the ones that the writes below may change: the name goes
            // to FN and N, fields 7 and 8 to TEL, and the date to BDAY. The raw text of the others
            // must be found again in the output.
            if (property.name != "FN" && property.name != "TEL" && property.name != "BDAY" &&
                property.name != "N") {
                untouched.push_back(property.raw);
            }
        }
        // Semicolon, comma and backslash have a meaning of their own in vCard values, so this name
        // comes back whole only if they are escaped on writing and unescaped on reading.
        WriteFieldText(card, 0, "Neuer Name; mit \"Zeichen\", und\\ mehr");
        WriteFieldText(card, 7, "+1 555 0199");
        WriteFieldText(card, 8, "+1 555 0100");
        WriteFieldDate(card, 45352.5);
        const std::string written = card.Serialize();
        for (const std::string& raw : untouched) {
            EXPECT_NE(written.find(raw), std::string::npos) << raw;
        }
        const std::vector<std::string> originalLines = Lines(original);
        // Only lines that are not in the original are held to the length limit. An export may have
        // longer lines of its own, and those must not be folded anew.
        for (const std::string& line : Lines(written)) {
            const bool isNew =
                std::find(originalLines.begin(), originalLines.end(), line) == originalLines.end();
            EXPECT_TRUE(!isNew || line.size() <= 76u) << line; // 75 octets and a carriage return
        }

        CVCard reread;
        ASSERT_TRUE(reread.Parse(written));
        const VCardContact contact = ReadContact(reread);
        EXPECT_EQ(contact.texts[0], "Neuer Name; mit \"Zeichen\", und\\ mehr");
        EXPECT_EQ(contact.texts[7], "+1 555 0199");
        EXPECT_EQ(contact.texts[8], "+1 555 0100");
        EXPECT_EQ(contact.date, 45352.5);
        // Writing is stable: parsing the output and serializing it without a change gives the same
        // bytes.
        EXPECT_EQ(reread.Serialize(), written);
    }
}

TEST(VCardTest, LongAndMultilineValuesRoundTrip) {
    // The value takes 229 bytes in UTF-8, so it cannot fit on one line of 75. It also has a line
    // break, a semicolon and a comma, and letters of two bytes, which must come back whole after
    // folding.
    const std::string longText = "Ä" + std::string(200, 'x') + "ü\nzweite Zeile; drei, vier";
    for (const char* version : {"2.1", "3.0", "4.0"}) {
        SCOPED_TRACE(version);
        CVCard card;
        ASSERT_TRUE(card.Parse(std::string("BEGIN:VCARD\r\nVERSION:") + version +
                               "\r\nFN:x\r\nEND:VCARD\r\n"));
        WriteFieldText(card, 1, longText);
        // The semicolon is part of the name here. Left unescaped, it would split the organisation
        // in two, and "B" would turn up in field 13, which is checked to be empty below.
        WriteFieldText(card, 11, "A;B");
        const std::string written = card.Serialize();
        for (const std::string& line : Lines(written)) {
            EXPECT_LE(line.size(), 76u) << line;
        }
        CVCard reread;
        ASSERT_TRUE(reread.Parse(written));
        const VCardContact contact = ReadContact(reread);
        EXPECT_EQ(contact.texts[1], longText);
        EXPECT_EQ(contact.texts[11], "A;B");
        EXPECT_EQ(contact.texts[13], "");
    }
}

TEST(VCardTest, EmptyFieldsRemoveOnlyWhatTheyHeld) {
    CVCard card;
    ASSERT_TRUE(card.Parse(Sample("apple.vcf")));
    // The card has no text in field 3, so clearing these four empties the whole address.
    WriteFieldText(card, 1, "");
    WriteFieldText(card, 2, "");
    WriteFieldText(card, 4, "");
    WriteFieldText(card, 5, "");
    VCardContact contact = ReadContact(card);
    EXPECT_EQ(contact.texts[1], "");
    // Nothing of the home address is left: the property goes, its label stays.
    const std::string written = card.Serialize();
    EXPECT_EQ(written.find("item1.ADR"), std::string::npos);
    EXPECT_NE(written.find("item1.X-ABADR:se"), std::string::npos);
    // Organisation and department are parts of one property, so clearing the first must keep the
    // property for the sake of the second.
    WriteFieldText(card, 11, "");
    contact = ReadContact(card);
    EXPECT_EQ(contact.texts[13], "Product, Outdoor");
}

TEST(VCardTest, QuotedPrintableBreaksStayInTheValue) {
    // A long head: soft line breaks before the value would not be seen as such.
    const std::string head = "ADR;HOME;X-LONG-PARAMETER-" + std::string(80, 'P');
    CVCard card;
    ASSERT_TRUE(card.Parse("BEGIN:VCARD\r\nVERSION:2.1\r\n" + head +
                           ":;;Alt;Ort;;1;Land\r\nVERSION:3.0\r\nEND:VCARD\r\n"));
    // The card has a second VERSION line further down, and the first one counts.
    EXPECT_EQ(card.Version(), "2.1");
    // Quoted-printable writes "=" as "=3D", so the hundred signs grow to 300 characters and need
    // soft line breaks, which themselves end in "=". The literal is split before the "e" because a
    // hex escape takes in all hex digits that follow, and "\x9Fe" would be read as one escape.
    WriteFieldText(card, 1,
                   "Stra\xC3\x9F"
                   "e " +
                       std::string(100, '=') + " Ende");
    CVCard reread;
    ASSERT_TRUE(reread.Parse(card.Serialize())) << card.Serialize();
    EXPECT_EQ(ReadContact(reread).texts[1], "Stra\xC3\x9F"
                                            "e " +
                                                std::string(100, '=') + " Ende");
    // The town is in the same property as the rewritten street and must keep its place.
    EXPECT_EQ(ReadContact(reread).texts[2], "Ort");
}

// The target charset comes first and the source second: the text goes from UTF-8 to the given
// charset.
std::string InCharset(const std::string& utf8, const char* charset) {
    return platform::CharsetConverter(charset, "UTF-8", 1, "?").Convert(utf8).value();
}

TEST(VCardTest, RejectsWhatIsNotOneCard) {
    const std::string one = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:a\r\nEND:VCARD\r\n";
    // In order: empty text, a property outside a card, two cards in one text, a card without its
    // end, text before the beginning, and a line without a colon.
    for (const std::string& text :
         {std::string(), std::string("FN:a\r\n"), one + one, std::string("BEGIN:VCARD\r\nFN:a\r\n"),
          "junk\r\n" + one, std::string("BEGIN:VCARD\r\nno colon\r\nEND:VCARD\r\n")}) {
        CVCard card;
        EXPECT_FALSE(card.Parse(text)) << text;
    }
    CVCard card;
    // A lone surrogate, and a last byte that is half a UTF-16 unit.
    for (const std::string& text :
         {"\xFF\xFE" + InCharset(one, "UTF-16LE") + std::string("\x00\xD8", 2),
          "\xFF\xFE" + InCharset(one, "UTF-16LE") + "x"}) {
        // The explicit length of 2 in the first text is needed because its literal starts with a
        // zero byte, at which a plain C string would end.
        EXPECT_FALSE(card.Parse(text));
        EXPECT_EQ(card.Problem(), "it is not valid UTF-16");
    }
    // Blank lines around the card are accepted, unlike the junk line above. The same object has
    // failed to parse twice by now, and that must not affect this call.
    EXPECT_TRUE(card.Parse("\r\n" + one + "\r\n"));
    const std::string marked = "\xEF\xBB\xBF" + one;
    ASSERT_TRUE(card.Parse(marked));
    EXPECT_EQ(ReadContact(card).texts[0], "a");
    // The byte order mark is skipped for reading, or BEGIN would not be recognised, but it belongs
    // to the text and is written back.
    EXPECT_EQ(card.Serialize(), marked);
    // A group is a well-formed card, so it parses; IsContactCard is what keeps it from being taken
    // for a person.
    ASSERT_TRUE(card.Parse(Sample("group.vcf")));
    EXPECT_FALSE(IsContactCard(card));
}

// A phone's 2.1 export of 李四, its name quoted-printable with a soft line break.
const std::vector<std::string> kPhoneCardLines = {
    "BEGIN:VCARD",
    "VERSION:2.1",
    "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E6=9D=8E;=E5=9B=9B;;;",
    "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E6=9D=8E=",
    "=E5=9B=9B",
    "TEL;CELL:+86 138 0000 0000",
    "END:VCARD",
};

std::string JoinLines(const std::vector<std::string>& lines, const std::vector<std::string>& ends) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i] + ends[i % ends.size()];
    }
    return text;
}

TEST(VCardTest, ReadsWhatExportersWrite) {
    // The variants differ only in line ends and encoding, so one set of expectations serves them
    // all. In the mixed case the soft line break of FN falls on a lone CR, which must still join
    // the two halves of the name.
    const std::string crlf = JoinLines(kPhoneCardLines, {"\r\n"});
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"CR CR LF", JoinLines(kPhoneCardLines, {"\r\r\n"})},
        {"LF", JoinLines(kPhoneCardLines, {"\n"})},
        {"CR", JoinLines(kPhoneCardLines, {"\r"})},
        {"mixed", JoinLines(kPhoneCardLines, {"\r\r\n", "\n", "\r\n", "\r"})},
        {"blank lines", JoinLines(kPhoneCardLines, {"\r\n\r\n", "\r\n", "\r\n \r\n"})},
        {"UTF-8 mark", "\xEF\xBB\xBF" + crlf},
        {"UTF-16LE mark", "\xFF\xFE" + InCharset(crlf, "UTF-16LE")},
        {"UTF-16BE mark", "\xFE\xFF" + InCharset(crlf, "UTF-16BE")},
    };
    for (const auto& test : cases) {
        CVCard card;
        ASSERT_TRUE(card.Parse(test.text)) << test.name << ": " << card.Problem();
        const VCardContact contact = ReadContact(card);
        EXPECT_EQ(contact.texts[0], "\xE6\x9D\x8E\xE5\x9B\x9B") << test.name;
        EXPECT_EQ(contact.texts[7], "+86 138 0000 0000") << test.name;
        // Reading copes with the odd line ends without repairing them: an unchanged card goes back
        // exactly as it came.
        EXPECT_EQ(card.Serialize(), test.text) << test.name;
    }
    // A changed UTF-16 card is written back in UTF-16, mark first.
    CVCard card;
    // Index 6 is the UTF-16LE case, so a new case must go after it or this number has to change.
    ASSERT_TRUE(card.Parse(cases[6].text));
    WriteFieldText(card, 12, "Manager");
    const std::string written = card.Serialize();
    EXPECT_TRUE(written.starts_with("\xFF\xFE" + InCharset("BEGIN:VCARD\r\n", "UTF-16LE")));
    CVCard reread;
    ASSERT_TRUE(reread.Parse(written));
    EXPECT_EQ(ReadContact(reread).texts[12], "Manager");
    EXPECT_EQ(ReadContact(reread).texts[0], "\xE6\x9D\x8E\xE5\x9B\x9B");
}

TEST(VCardTest, TextWithoutCharsetThatIsNotUtf8IsInTheLegacyCodePage) {
    // The first three names are not valid UTF-8, so they are converted from the given code page,
    // in version 3.0 as well as in 2.1. The last one is valid UTF-8 and must stay as it is even
    // though a legacy code page is passed: that code page is a fallback and not an override.
    const struct {
        const char* version;
        std::string name; // as the card holds it
        const char* legacy;
        std::string expected;
    } cases[] = {
        {"2.1", "\xC5\xEB\xDD\xED\xE7", "CP1253", "\xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7"},
        {"2.1", "\xCE\xEB\xE5\xED\xE0", "CP1251", "\xD0\x9E\xD0\xBB\xD0\xB5\xD0\xBD\xD0\xB0"},
        {"3.0", "\xCE\xEB\xE5\xED\xE0", "CP1251", "\xD0\x9E\xD0\xBB\xD0\xB5\xD0\xBD\xD0\xB0"},
        {"2.1", "\xD0\x9E\xD0\xBB\xD0\xB5\xD0\xBD\xD0\xB0", "CP1253",
         "\xD0\x9E\xD0\xBB\xD0\xB5\xD0\xBD\xD0\xB0"},
    };
    for (const auto& test : cases) {
        CVCard card;
        ASSERT_TRUE(card.Parse(std::string("BEGIN:VCARD\r\nVERSION:") + test.version +
                                   "\r\nFN:" + test.name + "\r\nEND:VCARD\r\n",
                               test.legacy));
        EXPECT_EQ(ReadContact(card).texts[0], test.expected) << test.legacy;
    }
}

TEST(VCardTest, BirthdayWithoutYearReadsAsNoDate) {
    const struct {
        const char* property;
        bool hasDate;
    } cases[] = {
        {"BDAY:1604-03-15", false},
        {"BDAY;X-APPLE-OMIT-YEAR=1604:1604-03-15", false},
        {"BDAY;X-APPLE-OMIT-YEAR=1900:1900-03-15", false},
        {"BDAY:--0315", false},
        {"BDAY:1984-03-15", true},
    };
    for (const auto& test : cases) {
        CVCard card;
        ASSERT_TRUE(card.Parse(std::string("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:a\r\n") +
                               test.property + "\r\nEND:VCARD\r\n"));
        // ReadContact reports a missing date as 0.0, so the comparison with zero is the test for a
        // date.
        EXPECT_EQ(ReadContact(card).date != 0.0, test.hasDate) << test.property;
    }
}

TEST(VCardTest, NewCardHasTheNamesVersionThreeNeeds) {
    CVCard card;
    card.Create("abc");
    WriteFieldText(card, 0, "Doe, Jane");
    WriteFieldText(card, 9, "jane@example.org");
    const std::string written = card.Serialize();
    // The key "Doe, Jane" gives three properties: the display name in spoken order, the structured
    // name with its five parts, and the key itself with its comma escaped. The last one is needed
    // because "Jane Doe" alone does not tell whether the key was "Doe, Jane" or "Jane Doe".
    EXPECT_EQ(written, "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:abc\r\nFN:Jane Doe\r\n"
                       "N:Doe;Jane;;;\r\nX-KIVO-KEY:Doe\\, Jane\r\n"
                       "EMAIL;TYPE=INTERNET:jane@example.org\r\nEND:VCARD\r\n");
}

// A device key becomes a display name in the order people write names and a
// structured name in its parts, and reads back as the same key; a display
// name changed in an address book since wins over the key kept beside it.
TEST(VCardTest, DeviceKeysBecomeNamesAndComeBackUnchanged) {
    // With a comma, the part before it is the family name: "Kim, Device" becomes "Kim;Device".
    // Without one, the last word is the family name, so "Anna M\xC3\xBCller" puts the given name
    // second. A single word is all family name, and an empty key empties both properties.
    const struct {
        const char* key;
        const char* displayName;
        const char* structuredName;
    } cases[] = {
        {"Kim, Device", "Device Kim", "Kim;Device;;;"},
        {"Anna M\xC3\xBCller", "Anna M\xC3\xBCller", "M\xC3\xBCller;Anna;;;"},
        {"M\xC3\xBCller, Anna Maria", "Anna Maria M\xC3\xBCller", "M\xC3\xBCller;Anna Maria;;;"},
        {"Madonna", "Madonna", "Madonna;;;;"},
        {"", "", ";;;;"},
    };
    for (const char* version : {"3.0", "4.0"}) {
        for (const auto& test : cases) {
            SCOPED_TRACE(std::string(version) + " " + test.key);
            CVCard card;
            // The old structured name carries "Dr." in its fourth part, which no device key can
            // supply. It is there to show that writing field 0 replaces the first two parts and
            // leaves the others.
            ASSERT_TRUE(card.Parse(std::string("BEGIN:VCARD\r\nVERSION:") + version +
                                   "\r\nFN:Old\r\nN:Old;;;Dr.;\r\nEND:VCARD\r\n"));
            WriteFieldText(card, 0, test.key);
            CVCard back;
            ASSERT_TRUE(back.Parse(card.Serialize()));
            EXPECT_EQ(ReadContact(back).texts[0], test.key);
            const std::string written = card.Serialize();
            // The line breaks on both sides make this match a whole line, so a longer display name
            // that merely contains the expected one does not pass.
            EXPECT_NE(written.find(std::string("\r\nFN:") + test.displayName + "\r\n"),
                      std::string::npos)
                << written;
            // The rest of the structured name stays as it was.
            std::string structured = test.structuredName;
            // Puts the title before the last semicolon, into the fourth part: "Kim;Device;;;"
            // becomes "Kim;Device;;Dr.;".
            structured.insert(structured.size() - 1, "Dr.");
            EXPECT_NE(written.find("\r\nN:" + structured + "\r\n"), std::string::npos) << written;
        }
    }
    // The key kept in the card would give the display name "Device Kim". FN says "Device Kimura",
    // so the name was edited after the key was written, and the key is out of date.
    CVCard renamed;
    ASSERT_TRUE(renamed.Parse("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Device Kimura\r\n"
                              "X-KIVO-KEY:Kim\\, Device\r\nEND:VCARD\r\n"));
    EXPECT_EQ(ReadContact(renamed).texts[0], "Device Kimura");
}

} // namespace
} // namespace contacts

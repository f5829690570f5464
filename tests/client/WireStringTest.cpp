// Wire strings, the code table and the rule for device names in local paths.
#include "DtpClient.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Checks how text turns into wire bytes and back. Plain ASCII goes as single bytes ending in one
// zero; other text, or text with a pair of %XX escapes, goes as the mark FF FE, two-byte units
// with the low byte first, and a zero unit. Both directions return the bytes used, or 0 on
// failure. The code page is shared state, so the fixture sets it before each test and puts the
// locale's back. Result messages and local file names are checked apart from it.
class WireStringTest : public ::testing::Test {
protected:
    void SetUp() override { dtp::SetWireCodePage(platform::CodePage("CP1252")); }
    void TearDown() override { dtp::SetWireCodePage(platform::CodePage::Locale()); }

    static Bytes Encode(const std::string& text) {
        BYTE wire[1024];
        const int size = dtp::EncodeWireString(text.c_str(), wire, sizeof(wire));
        // A failed encoding returns 0 and gives an empty vector, which equals none of the expected
        // forms, as even an empty text takes one byte.
        return Bytes(wire, wire + size);
    }
};

TEST_F(WireStringTest, EncodesEachForm) {
    struct Case {
        std::string text;
        Bytes wire;
    };
    // Two escapes make one unit, its bytes in the order written, and x beside them widens to 78
    // 00. A single escape, lower-case digits or a character that is no hex digit leave the text
    // plain.
    const Case cases[] = {
        {"abc", {0x61, 0x62, 0x63, 0x00}},
        {"%41%4E", {0xFF, 0xFE, 0x41, 0x4E, 0x00, 0x00}},
        {"x%4E%41", {0xFF, 0xFE, 0x78, 0x00, 0x4E, 0x41, 0x00, 0x00}},
        {"a%41", {0x61, 0x25, 0x34, 0x31, 0x00}},
        {"%4e", {0x25, 0x34, 0x65, 0x00}},
        {"%G1", {0x25, 0x47, 0x31, 0x00}},
        {"%:1", {0x25, 0x3A, 0x31, 0x00}},
        {"", {0x00}},
        {"caf\xE9", {0xFF, 0xFE, 'c', 0, 'a', 0, 'f', 0, 0xE9, 0, 0, 0}},
        {"\x80", {0xFF, 0xFE, 0xAC, 0x20, 0, 0}}, // the euro sign of CP1252
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Encode(c.text), c.wire);
    }
}

TEST_F(WireStringTest, DecodesEachFormAndEscapesWhatTheCodePageLoses) {
    struct Case {
        Bytes wire;
        std::string text;
    };
    // The stray 0x99 lies behind the terminator and must not be counted. Units 4E41 have no place
    // in CP1252, so they come back as escapes, low byte first.
    const Case cases[] = {
        {{0x61, 0x62, 0x63, 0x00, 0x99}, "abc"},
        {{0xFF, 0xFE, 0x41, 0x4E, 0x00, 0x00}, "%41%4E"},
        {{0xFF, 0xFE, 'c', 0, 0xE9, 0, 0, 0}, "c\xE9"},
        {{0xFF, 0xFE, 'a', 0, 0x41, 0x4E, 0, 0}, "a%41%4E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char text[MAX_PATH];
        const int used = dtp::DecodeWireString(c.wire.data(), c.wire.size(), text, sizeof(text));
        // A marked case ends with its terminator, so all its bytes are used; the plain one uses 3
        // characters and a zero, 4 of its 5 bytes.
        const std::size_t expectedSize =
            c.wire[0] == 0xFF ? c.wire.size() : std::strlen(c.text.c_str()) + 1;
        EXPECT_EQ(static_cast<std::size_t>(used), expectedSize);
        EXPECT_EQ(std::string(text), c.text);
        // What was decoded encodes back to the same units.
        EXPECT_EQ(Encode(text), Bytes(c.wire.begin(), c.wire.begin() + used));
    }
}

TEST_F(WireStringTest, DecodingStaysInsideItsBounds) {
    char text[8];
    std::memset(text, 'z', sizeof(text));
    const Bytes unterminated = {'a', 'b', 'c'};
    EXPECT_EQ(dtp::DecodeWireString(unterminated.data(), unterminated.size(), text, sizeof(text)),
              0);
    // After the mark and one unit a single zero is left, which is half a terminator.
    const Bytes oddMarked = {0xFF, 0xFE, 'a', 0, 0};
    EXPECT_EQ(dtp::DecodeWireString(oddMarked.data(), oddMarked.size(), text, sizeof(text)), 0);
    // Two units that escape to twelve characters do not fit eight bytes.
    const Bytes wide = {0xFF, 0xFE, 0x41, 0x4E, 0x42, 0x4E, 0, 0};
    EXPECT_EQ(dtp::DecodeWireString(wide.data(), wide.size(), text, sizeof(text)), 0);
    // Seven characters and the zero fill the eight bytes exactly; one character more must fail.
    const Bytes fits = {'1', '2', '3', '4', '5', '6', '7', 0};
    EXPECT_EQ(dtp::DecodeWireString(fits.data(), fits.size(), text, sizeof(text)), 8);
    EXPECT_STREQ(text, "1234567");
    const Bytes tooLong = {'1', '2', '3', '4', '5', '6', '7', '8', 0};
    // Filled again because the decoding before left its zero in the last byte, the one checked
    // below.
    std::memset(text, 'z', sizeof(text));
    EXPECT_EQ(dtp::DecodeWireString(tooLong.data(), tooLong.size(), text, sizeof(text)), 0);
    EXPECT_EQ(text[7], 'z');
}

TEST_F(WireStringTest, EncodingStaysInsideItsCapacity) {
    BYTE wire[5] = {};
    EXPECT_EQ(dtp::EncodeWireString("abcd", wire, 5), 5);
    EXPECT_EQ(dtp::EncodeWireString("abcde", wire, 5), 0);
    // Mark, one unit and the zero unit need 6 bytes, one more than there is.
    EXPECT_EQ(dtp::EncodeWireString("%41%4E", wire, 5), 0);
    EXPECT_TRUE(dtp::IsPlainAscii(""));
    EXPECT_FALSE(dtp::IsPlainAscii("caf\xE9"));
}

TEST(WireStringUtf8, InvalidTextCannotBeEncoded) {
    dtp::SetWireCodePage(platform::CodePage("UTF-8"));
    BYTE wire[64];
    EXPECT_EQ(dtp::EncodeWireString("bad \xFF byte", wire, sizeof(wire)), 0);
    // Four characters make 2 + 8 + 2 bytes, although the last takes two bytes in UTF-8.
    EXPECT_EQ(dtp::EncodeWireString("caf\xC3\xA9", wire, sizeof(wire)), 12);
    dtp::SetWireCodePage(platform::CodePage::Locale());
}

TEST(ResultMessages, LookUpTheLow15Bits) {
    struct Case {
        DWORD code;
        const char* message;
    };
    // 0x8012 without its top bit is 18, and 0x10005 is 5, so each finds the message of the low
    // number. 33 and 0x7FFF have no message of their own.
    const Case cases[] = {
        {0, "Success"},
        {0x8012, "Transmit Path Not Exists"},
        {18, "Transmit Path Not Exists"},
        {0x8009, "WriteFile Failure"},
        {32, "RegQueryValueEx Failure"},
        {33, "Unknown Error"},
        {0xFFFF, "Unknown Error"},
        {0x10005, "Server Already Transmitting"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(dtp::CDtpClient::GetStringResult(c.code), c.message) << c.code;
    }
}

TEST(LocalName, RefusesNamesThatLeaveTheFolder) {
    struct Case {
        const char* name;
        bool safe;
    };
    // Dots are refused only as the whole name, so "..mp3" and ".hidden" pass; a slash is refused
    // wherever it stands.
    const Case cases[] = {
        {"song.mp3", true}, {"..mp3", true}, {".hidden", true}, {"", false},     {".", false},
        {"..", false},      {"a/b", false},  {"/etc", false},   {"../x", false}, {"caf\xE9", true},
    };
    for (const Case& c : cases) {
        // The marker text shows that a refused name leaves the caller's path as it was.
        std::string path = "unchanged";
        EXPECT_EQ(dtp::MakeLocalPath("/home/u/Music", c.name, path), c.safe) << c.name;
        EXPECT_EQ(path, c.safe ? std::string("/home/u/Music/") + c.name : "unchanged");
    }
    // A buffer full to MAX_PATH without a zero has no end within bounds and is refused as a name.
    char unterminated[MAX_PATH];
    std::memset(unterminated, 'a', sizeof(unterminated));
    EXPECT_FALSE(dtp::IsSafeLocalName(unterminated));
}

} // namespace

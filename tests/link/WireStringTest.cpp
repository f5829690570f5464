// Wire strings in a legacy code page, where characters are lost and the escaped
// form appears, and in UTF-8.
#include "link/DtpCore.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Pins dtp::EncodeWireString and dtp::DecodeWireString to exact wire bytes and return values. A
// wire string is either single bytes closed by one zero byte, or the mark FF FE followed by
// little-endian two-byte units closed by a zero unit. The fixture's helpers convert through
// CP1252, while the last test passes UTF-8 itself. Both functions return the number of wire bytes
// written or used, and 0 for input that is refused or does not fit.
class WireStringTest : public ::testing::Test {
protected:
    const platform::CodePage codePage{"CP1252"};

    Bytes Encode(const std::string& text) const {
        BYTE wire[1024];
        // A refusal returns 0 and so becomes an empty vector, which cannot be mistaken for empty
        // text, since that still encodes to its terminator.
        const int size = dtp::EncodeWireString(text.c_str(), wire, sizeof(wire), codePage);
        return Bytes(wire, wire + size);
    }
    int Decode(const Bytes& wire, char* text, std::size_t textSize) const {
        return dtp::DecodeWireString(wire.data(), wire.size(), text, textSize, codePage);
    }
};

TEST_F(WireStringTest, EncodesEachForm) {
    struct Case {
        std::string text;
        Bytes wire;
    };
    // Two adjacent escapes stand for the two bytes of one unit in wire order: %41%4E is the unit
    // 0x4E41 and forces the marked form. Anything short of such a pair, like the lone %41 in
    // "a%41", stays plain text.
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
    const Case cases[] = {
        {{0x61, 0x62, 0x63, 0x00, 0x99}, "abc"},
        {{0xFF, 0xFE, 0x41, 0x4E, 0x00, 0x00}, "%41%4E"},
        {{0xFF, 0xFE, 'c', 0, 0xE9, 0, 0, 0}, "c\xE9"},
        {{0xFF, 0xFE, 'a', 0, 0x41, 0x4E, 0, 0}, "a%41%4E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char text[MAX_PATH];
        const int used = Decode(c.wire, text, sizeof(text));
        // Unmarked wire ends at its first zero byte, so 61 62 63 00 99 uses 4 bytes and leaves the
        // 99; the marked cases are used whole, mark and zero unit included.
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
    EXPECT_EQ(Decode(unterminated, text, sizeof(text)), 0);
    // Three bytes follow the mark, one unit and half a terminator, so no whole zero unit closes
    // the string.
    const Bytes oddMarked = {0xFF, 0xFE, 'a', 0, 0};
    EXPECT_EQ(Decode(oddMarked, text, sizeof(text)), 0);
    // Two units that escape to twelve characters do not fit eight bytes.
    const Bytes wide = {0xFF, 0xFE, 0x41, 0x4E, 0x42, 0x4E, 0, 0};
    EXPECT_EQ(Decode(wide, text, sizeof(text)), 0);
    const Bytes fits = {'1', '2', '3', '4', '5', '6', '7', 0};
    EXPECT_EQ(Decode(fits, text, sizeof(text)), 8);
    EXPECT_STREQ(text, "1234567");
    const Bytes tooLong = {'1', '2', '3', '4', '5', '6', '7', '8', 0};
    // The refill wipes the zero that the previous decode left in text[7], so the last check can
    // tell whether the refused nine-byte string touched that byte.
    std::memset(text, 'z', sizeof(text));
    EXPECT_EQ(Decode(tooLong, text, sizeof(text)), 0);
    EXPECT_EQ(text[7], 'z');
}

TEST_F(WireStringTest, EncodingStaysInsideItsCapacity) {
    BYTE wire[5] = {};
    EXPECT_EQ(dtp::EncodeWireString("abcd", wire, 5, codePage), 5);
    EXPECT_EQ(dtp::EncodeWireString("abcde", wire, 5, codePage), 0);
    // Mark, one unit and zero unit need 2 + 2 + 2 = 6 bytes, one more than the capacity.
    EXPECT_EQ(dtp::EncodeWireString("%41%4E", wire, 5, codePage), 0);
    EXPECT_TRUE(dtp::IsPlainAscii(""));
    EXPECT_FALSE(dtp::IsPlainAscii("caf\xE9"));
}

TEST(WireStringUtf8, InvalidTextCannotBeEncoded) {
    const platform::CodePage utf8("UTF-8");
    BYTE wire[64];
    EXPECT_EQ(dtp::EncodeWireString("bad \xFF byte", wire, sizeof(wire), utf8), 0);
    // Four characters become four units: 2 + 4 * 2 + 2 = 12 bytes.
    EXPECT_EQ(dtp::EncodeWireString("caf\xC3\xA9", wire, sizeof(wire), utf8), 12);
}

} // namespace

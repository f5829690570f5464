// The code table's messages, the rule for device names in local paths and the
// escaping of names for the terminal.
#include "client/DtpClient.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Bit 15 and everything above it must not affect the lookup: 0x8012 and 18 share a message because
// 0x8012 & 0x7FFF is 18, and 0x10005 is looked up as 5. RESULT_NO_DATA is matched as a whole code,
// so adding DTP_DEVICE_CODE to it gives "Unknown Error".
TEST(ResultMessages, LookUpTheLow15Bits) {
    struct Case {
        DWORD code;
        const char* message;
    };
    const Case cases[] = {
        {0, "Success"},
        {0x8012, "Transmit Path Not Exists"},
        {18, "Transmit Path Not Exists"},
        {0x8009, "WriteFile Failure"},
        {32, "RegQueryValueEx Failure"},
        {33, "Unknown Error"},
        {0xFFFF, "Unknown Error"},
        {0x10005, "Server Already Transmitting"},
        {dtp::RESULT_NO_DATA, "the device answered without data"},
        {dtp::RESULT_NO_DATA | dtp::DTP_DEVICE_CODE, "Unknown Error"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(dtp::CDtpClient::GetStringResult(c.code), c.message) << c.code;
    }
}

TEST(TerminalText, WritesOutEveryControlThatCouldFoolTheReader) {
    struct Case {
        const char* given;
        const char* shown;
    };
    // The last rows guard the edges of the escaping. The dash U+2014 shares its first two bytes
    // with U+202E, and U+206A lies just past U+2069, yet both pass unchanged, as does a sequence
    // cut off after two bytes.
    const Case cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"caf\xc3\xa9 \xe4\xb8\xad", "caf\xc3\xa9 \xe4\xb8\xad"},
        {"\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},
        {"a\nb\x7f", "a\\x0Ab\\x7F"},
        {"csi\xc2\x9b", "csi\\x9B"},
        {"evil\xe2\x80\xaetxt.exe", "evil\\u202Etxt.exe"},
        {"\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9",
         "\\u200E\\u200F\\u202A\\u2066\\u2069"},
        {"dash \xe2\x80\x94 and \xe2\x81\xaa", "dash \xe2\x80\x94 and \xe2\x81\xaa"},
        {"cut \xe2\x80", "cut \xe2\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dtp::TerminalText(c.given), c.shown) << c.given;
    }
}

TEST(LocalName, RefusesNamesThatLeaveTheFolder) {
    struct Case {
        const char* name;
        bool safe;
    };
    const Case cases[] = {
        {"song.mp3", true}, {"..mp3", true}, {".hidden", true}, {"", false},     {".", false},
        {"..", false},      {"a/b", false},  {"/etc", false},   {"../x", false}, {"caf\xE9", true},
    };
    for (const Case& c : cases) {
        // The preset value shows that a refused name leaves the output path untouched.
        std::string path = "unchanged";
        EXPECT_EQ(dtp::MakeLocalPath("/home/u/Music", c.name, path), c.safe) << c.name;
        EXPECT_EQ(path, c.safe ? std::string("/home/u/Music/") + c.name : "unchanged");
    }
    // All MAX_PATH bytes are filled and no terminator follows, so the check has to limit its own
    // scan and refuse the name.
    char unterminated[MAX_PATH];
    std::memset(unterminated, 'a', sizeof(unterminated));
    EXPECT_FALSE(dtp::IsSafeLocalName(unterminated));
}

} // namespace

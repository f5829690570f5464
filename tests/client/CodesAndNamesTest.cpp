// The code table's messages and the rule for device names in local paths.
#include "client/DtpClient.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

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
    const Case cases[] = {
        {"song.mp3", true}, {"..mp3", true}, {".hidden", true}, {"", false},     {".", false},
        {"..", false},      {"a/b", false},  {"/etc", false},   {"../x", false}, {"caf\xE9", true},
    };
    for (const Case& c : cases) {
        std::string path = "unchanged";
        EXPECT_EQ(dtp::MakeLocalPath("/home/u/Music", c.name, path), c.safe) << c.name;
        EXPECT_EQ(path, c.safe ? std::string("/home/u/Music/") + c.name : "unchanged");
    }
    char unterminated[MAX_PATH];
    std::memset(unterminated, 'a', sizeof(unterminated));
    EXPECT_FALSE(dtp::IsSafeLocalName(unterminated));
}

} // namespace

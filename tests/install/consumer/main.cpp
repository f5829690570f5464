// Uses the installed device libraries: prints the message of a result code, passed
// through the platform layer's code page and back.
#include <client/DtpClient.h>
#include <cstdio>
#include <platform/CodePage.h>
#include <string>

int main() {
    const platform::CodePage utf8("UTF-8");
    std::u16string units;
    std::string text;
    if (!utf8.ToUtf16(dtp::CDtpClient::GetStringResult(17), units) ||
        !utf8.FromUtf16(units, text)) {
        return 1;
    }
    std::puts(text.c_str());
    return 0;
}

// Uses the installed device libraries: prints the message of a result code.
#include <client/DtpClient.h>
#include <cstdio>

int main() {
    std::puts(dtp::CDtpClient::GetStringResult(17));
    return 0;
}

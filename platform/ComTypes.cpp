// GUIDs to and from their registry text form.
#include "platform/ComTypes.h"

#include <cstdio>

namespace platform {

// Writes and reads GUIDs as braced text of 38 characters. The buffer here holds these and the
// closing null, and GuidFromString takes the same layout apart into 11 numbers.
std::string GuidToString(const GUID& guid) {
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  guid.data1, guid.data2, guid.data3, guid.data4[0], guid.data4[1], guid.data4[2],
                  guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
    return text;
}

bool GuidFromString(const std::string& text, GUID& guid) {
    unsigned parts[11] = {};
    int length = 0;
    // The %n is not counted among the 11 and is stored only once the closing brace has matched, so
    // text without the brace leaves length at 0 and is refused, with guid unchanged.
    if (text.size() != 38 ||
        std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%n", &parts[0], &parts[1],
                    &parts[2], &parts[3], &parts[4], &parts[5], &parts[6], &parts[7], &parts[8],
                    &parts[9], &parts[10], &length) != 11 ||
        length != 38) {
        return false;
    }
    guid.data1 = parts[0];
    guid.data2 = static_cast<std::uint16_t>(parts[1]);
    guid.data3 = static_cast<std::uint16_t>(parts[2]);
    for (int i = 0; i < 8; ++i) {
        guid.data4[i] = static_cast<std::uint8_t>(parts[3 + i]);
    }
    return true;
}

} // namespace platform

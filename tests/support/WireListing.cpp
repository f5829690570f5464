// Directory listings as a device sends them.
#include "WireListing.h"

#include <cstring>

// Builds listings from the inside out: a name becomes bytes, an entry puts a fixed head before
// them, and a block joins entries behind a count that is written as given.
WireBytes ListingEntry(DWORD attributes, DWORD sizeLow, const WireBytes& name) {
    // The 36 bytes start as zeros; only the attributes at 0 and the size at 32 are filled in.
    WireBytes entry(36);
    std::memcpy(entry.data(), &attributes, 4);
    std::memcpy(entry.data() + 32, &sizeLow, 4);
    entry.insert(entry.end(), name.begin(), name.end());
    return entry;
}

WireBytes PlainName(const std::string& text) {
    WireBytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

WireBytes ListingBlock(DWORD count, const std::vector<WireBytes>& entries) {
    WireBytes block(4);
    std::memcpy(block.data(), &count, 4);
    for (const WireBytes& entry : entries) {
        block.insert(block.end(), entry.begin(), entry.end());
    }
    return block;
}

LongName CjkName(int count) {
    LongName name;
    name.wire = {0xFF, 0xFE};
    // U+4E00 goes out as 00 4E, low byte first, and as E4 B8 80 in UTF-8.
    for (char16_t unit = 0x4E00; unit < 0x4E00 + count; ++unit) {
        name.wire.push_back(static_cast<BYTE>(unit & 0xFF));
        name.wire.push_back(static_cast<BYTE>(unit >> 8));
        name.utf8 += static_cast<char>(0xE0 | (unit >> 12));
        name.utf8 += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        name.utf8 += static_cast<char>(0x80 | (unit & 0x3F));
    }
    name.wire.push_back(0);
    name.wire.push_back(0);
    return name;
}

// Directory listings as a device sends them, for scripted devices: entries with
// plain or UTF-16 names, the answer's block, and a long name of CJK characters
// with its form in the PC's UTF-8.
#pragma once

#include "platform/WinTypes.h"

#include <string>
#include <vector>

using WireBytes = std::vector<BYTE>;

// One entry: its attributes, the low word of its size and its name as sent.
WireBytes ListingEntry(DWORD attributes, DWORD sizeLow, const WireBytes& name);
// A name in the plain form, terminated.
WireBytes PlainName(const std::string& text);
// The block of an enumeration answer: the count word, then the entries.
WireBytes ListingBlock(DWORD count, const std::vector<WireBytes>& entries);

// `count` CJK characters from U+4E00 on: the marked UTF-16 name the device sends
// and the same name in UTF-8 (three bytes a character, so 90 give 270 bytes).
struct LongName {
    WireBytes wire;
    std::string utf8;
};
LongName CjkName(int count);

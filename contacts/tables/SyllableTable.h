// The table of readings that orders ideographic keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace contacts {

struct SyllableRow {
    std::uint16_t code;   // GB2312 code: first byte times 256 plus second byte
    const char* syllable; // lower-case ASCII, the vowel u-umlaut written as v
};

inline constexpr std::size_t SYLLABLE_COUNT = 396;
extern const std::array<SyllableRow, SYLLABLE_COUNT> SYLLABLE_TABLE;

} // namespace contacts

// The double-byte code of every ideograph from U+4E00 to U+9FA5, traditional
// characters carrying the code of their simplified form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace contacts {

inline constexpr char32_t kFirstIdeograph = 0x4E00;
inline constexpr char32_t kLastIdeograph = 0x9FA5;
inline constexpr std::size_t kIdeographCount = kLastIdeograph - kFirstIdeograph + 1;
extern const std::array<std::uint16_t, kIdeographCount> kIdeographCodes;

} // namespace contacts

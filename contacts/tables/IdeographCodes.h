// The double-byte code of every ideograph from U+4E00 to U+9FA5, traditional
// characters carrying the code of their simplified form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace contacts {

inline constexpr char32_t FIRST_IDEOGRAPH = 0x4E00;
inline constexpr char32_t LAST_IDEOGRAPH = 0x9FA5;
inline constexpr std::size_t IDEOGRAPH_COUNT = LAST_IDEOGRAPH - FIRST_IDEOGRAPH + 1;
extern const std::array<std::uint16_t, IDEOGRAPH_COUNT> IDEOGRAPH_CODES;

} // namespace contacts

// The order of contact keys: empty texts first, then texts that do not begin
// with an ideograph in case-insensitive order, then texts that begin with an
// ideograph by the syllable of that first character.
#pragma once

#include "contacts/ContactCodePage.h"
#include "contacts/ContactField.h"

#include <compare>
#include <string>
#include <string_view>

namespace contacts {

// The syllable of a code point, or empty for a code point that is not an
// ideograph up to U+9FA5 or whose code lies before the first syllable.
std::string_view Syllable(char32_t codePoint);

// What decides a field's place in the order, computed once so that sorting many
// records compares plain values.
struct ContactSortKey {
    enum Rank { Empty, Text, Ideograph };
    Rank rank = Empty;
    double date = 0.0;
    std::string text; // folded text, or the first character's syllable

    auto operator<=>(const ContactSortKey&) const = default;
};

ContactSortKey MakeSortKey(const CContactField& field, const CContactCodePage& codePage);

// True when a sorts before b; a and b have the same index. Texts are taken in the
// contact code page.
bool IsLess(const CContactField& a, const CContactField& b);

} // namespace contacts

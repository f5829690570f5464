// Sort keys of contact fields and the syllable look-up behind ideographic keys.
#include "contacts/ContactOrdering.h"

#include "tables/IdeographCodes.h"
#include "tables/SyllableTable.h"

#include <algorithm>

namespace contacts {

// Turns a field into a key that compares by rank, then date, then text. For ideographs the text is
// a syllable: the code point gives a code, and the last table row whose code is not above it gives
// the syllable, which needs rows in ascending code order.
std::string_view Syllable(char32_t codePoint) {
    if (codePoint < FIRST_IDEOGRAPH || codePoint > LAST_IDEOGRAPH) {
        return {};
    }
    const std::uint16_t code = IDEOGRAPH_CODES[codePoint - FIRST_IDEOGRAPH];
    const auto after = std::upper_bound(
        SYLLABLE_TABLE.begin(), SYLLABLE_TABLE.end(), code,
        [](std::uint16_t value, const SyllableRow& row) { return value < row.code; });
    return after == SYLLABLE_TABLE.begin() ? std::string_view() : (after - 1)->syllable;
}

ContactSortKey MakeSortKey(const CContactField& field, const CContactCodePage& codePage) {
    ContactSortKey key;
    if (field.IsDate()) {
        // The rank stays Empty for dates, so they compare by value alone and 0.0 precedes later
        // dates.
        key.date = field.Date();
        return key;
    }
    if (field.Text().empty()) {
        return key;
    }
    const char32_t first = codePage.FirstCodePoint(field.Text());
    // Code points past the last ideograph also land here; their empty syllable puts them first in
    // this rank.
    if (first >= FIRST_IDEOGRAPH) {
        key.rank = ContactSortKey::Ideograph;
        key.text = Syllable(first);
    } else {
        key.rank = ContactSortKey::Text;
        key.text = codePage.Fold(field.Text());
    }
    return key;
}

bool IsLess(const CContactField& a, const CContactField& b) {
    const CContactCodePage& codePage = ContactCodePage();
    return MakeSortKey(a, codePage) < MakeSortKey(b, codePage);
}

} // namespace contacts

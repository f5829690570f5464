// Where the 23 contact fields live in a vCard: the name in FN (N when there is
// none; a device key that FN writes in another order in X-KIVO-KEY beside it),
// the home and work ADR, the home, mobile, home fax, work and work fax TEL, the
// first two EMAIL, BDAY, ORG with its first unit, TITLE and URL. Texts are UTF-8.
#pragma once

#include "contacts/ContactField.h"
#include "contacts/VCard.h"

#include <array>
#include <string>

namespace contacts {

struct VCardContact {
    std::array<std::string, FIELD_COUNT> texts; // field 10 stays empty
    double date = 0.0;
};

// False for a card that is a group of contacts rather than a contact.
bool IsContactCard(const CVCard& card);
VCardContact ReadContact(const CVCard& card);
// Sets field index (not the date) to text; an empty text removes what the
// field's property held, and the property when nothing else is left in it.
// The name ("Family, Given" or "Given Family") sets FN to "Given Family" and
// the family and given name of N.
void WriteFieldText(CVCard& card, int index, const std::string& text);
// 0.0 removes the birthday.
void WriteFieldDate(CVCard& card, double date);

} // namespace contacts

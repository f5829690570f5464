// A contact record with its fields numbered in place.
#include "contacts/ContactRecord.h"

namespace contacts {

// Numbers each field by its array position, which tells the date field from the texts, and
// compares whole records.
CContactRecord::CContactRecord() {
    for (int index = 0; index < FIELD_COUNT; ++index) {
        m_fields[static_cast<std::size_t>(index)] = CContactField(index);
    }
}

// Text and date are both compared for every field, and dates must match exactly.
bool CContactRecord::operator==(const CContactRecord& other) const {
    if (m_identifier != other.m_identifier) {
        return false;
    }
    for (int index = 0; index < FIELD_COUNT; ++index) {
        if (Field(index).Text() != other.Field(index).Text() ||
            Field(index).Date() != other.Field(index).Date()) {
            return false;
        }
    }
    return true;
}

} // namespace contacts

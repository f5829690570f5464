// The items of the contact store file: how a record's identifier, texts and
// date become bytes and back.
#pragma once

#include "contacts/ContactCodePage.h"
#include "contacts/ContactRecord.h"

#include <array>
#include <cstddef>
#include <string>

namespace contacts {

inline constexpr std::size_t DATE_ITEM_SIZE = 16;
// A record is the identifier, fields 0 to 22, in this order.
inline constexpr int ITEMS_PER_RECORD = 1 + FIELD_COUNT;
// Item n of a record: 0 is the identifier, n > 0 is field n - 1.
inline constexpr bool IsDateItem(int item) {
    return item == DATE_FIELD + 1;
}

// Appends the bytes of one record. A text longer than the device program reads
// is cut on a character boundary of the code page; a zero byte inside a text,
// which would end the item early, is written as a space.
void AppendRecord(std::string& out, const CContactRecord& record, const CContactCodePage& codePage);

std::array<unsigned char, DATE_ITEM_SIZE> EncodeDate(double date);
// 0.0 when year, month and day are all zero, and for a date that is no calendar date.
double DecodeDate(const unsigned char* bytes);

} // namespace contacts

// The byte form of contact records: texts ended by a zero byte and the date as
// a little-endian SYSTEMTIME.
#include "contacts/ContactStoreFormat.h"

#include "platform/OleDate.h"

#include <algorithm>

namespace contacts {
namespace {

// Builds a record's bytes by appending to the caller's string, and converts dates both ways
// through SYSTEMTIME. AppendRecord cuts each text before AppendText ends it with a zero byte.
// Inner zero bytes are replaced only from the old end onward, so the terminators of earlier items
// survive.
void AppendText(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    out.append(text);
    std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), '\0', ' ');
    out.push_back('\0');
}

// The low byte comes first: E8 07 gives 0x07E8, which is 2024.
WORD WordAt(const unsigned char* bytes, int word) {
    return static_cast<WORD>(bytes[2 * word] | bytes[2 * word + 1] << 8);
}

} // namespace

std::array<unsigned char, DATE_ITEM_SIZE> EncodeDate(double date) {
    std::array<unsigned char, DATE_ITEM_SIZE> bytes{};
    SYSTEMTIME time{};
    // No date, or one that cannot be converted, becomes 16 zero bytes, which DecodeDate reads back
    // as 0.0.
    if (date == 0.0 || !platform::VariantTimeToSystemTime(date, time)) {
        return bytes;
    }
    // The order fixes the file layout that DecodeDate indexes; the last word, the milliseconds, is
    // written as zero.
    const WORD words[] = {time.wYear, time.wMonth,  time.wDayOfWeek, time.wDay,
                          time.wHour, time.wMinute, time.wSecond,    0};
    for (std::size_t word = 0; word < std::size(words); ++word) {
        bytes[2 * word] = static_cast<unsigned char>(words[word] & 0xFF);
        bytes[2 * word + 1] = static_cast<unsigned char>(words[word] >> 8);
    }
    return bytes;
}

double DecodeDate(const unsigned char* bytes) {
    SYSTEMTIME time{};
    time.wYear = WordAt(bytes, 0);
    time.wMonth = WordAt(bytes, 1);
    // Word 2, the day of the week, is skipped and stays zero in time.
    time.wDay = WordAt(bytes, 3);
    if (time.wYear == 0 && time.wMonth == 0 && time.wDay == 0) {
        return 0.0;
    }
    time.wHour = WordAt(bytes, 4);
    time.wMinute = WordAt(bytes, 5);
    time.wSecond = WordAt(bytes, 6);
    double date = 0.0;
    return platform::SystemTimeToVariantTime(time, date) ? date : 0.0;
}

void AppendRecord(std::string& out, const CContactRecord& record,
                  const CContactCodePage& codePage) {
    AppendText(out, codePage.Cut(record.Identifier(), MAX_STORED_TEXT));
    // Fields go out in index order because the parser knows an item only by its count.
    for (int index = 0; index < FIELD_COUNT; ++index) {
        const CContactField& field = record.Field(index);
        if (field.IsDate()) {
            const auto date = EncodeDate(field.Date());
            out.append(reinterpret_cast<const char*>(date.data()), date.size());
        } else {
            AppendText(out, codePage.Cut(field.Text(), MAX_STORED_TEXT));
        }
    }
}

} // namespace contacts

// The synchronisation state as text: a header, one line a paired contact with
// its two identifiers and two digests, and a last line that counts the
// entries and carries a digest of the lines before it, so that a file cut
// short or changed by hand is never taken for a state.
#include "contacts/SyncState.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

namespace contacts {
namespace {

// Parse() wants this line byte for byte, so changing it makes it refuse every state written
// before.
constexpr std::string_view kHeader = "kivo-contacts-sync 1\n";
constexpr std::string_view kEndWord = "end";
// These two marks stand alone as a word: "=" for a device identifier equal to the desktop one, "-"
// for an empty one. Escaped() writes both characters as %3D and %2D, so a real identifier never
// looks like a mark.
constexpr std::string_view kSameIdentifier = "=";
constexpr std::string_view kNoIdentifier = "-";

constexpr std::uint64_t kDigestStart = 0xCBF29CE484222325ull;

std::uint64_t AddToDigest(std::uint64_t digest, std::string_view bytes) {
    for (const char c : bytes) {
        // The exclusive-or comes before the multiplication, which wraps at 64 bits, so the order
        // of the bytes matters. The digests are stored in files: a change to this step or to the
        // start value makes every stored one differ.
        digest = (digest ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    }
    return digest;
}

bool IsPlain(std::string_view text) {
    // Bytes from 0x80 up fail whether char is signed (they are negative, below 0x20) or unsigned
    // (not below 0x7F). Empty text is plain.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Identifiers are bytes of any value; in the file they are one word each.
std::string Escaped(const std::string& identifier) {
    if (identifier.empty()) {
        return std::string(kNoIdentifier);
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string word;
    for (const char c : identifier) {
        const auto byte = static_cast<unsigned char>(c);
        // Space and line feed fall under the first test; they separate words and lines in the
        // file, so they must not appear in a word. "a b" becomes "a%20b".
        if (byte <= 0x20 || byte >= 0x7F || c == '%' || c == '=' || c == '-') {
            word += '%';
            word += kHex[byte >> 4];
            word += kHex[byte & 0xF];
        } else {
            word += c;
        }
    }
    return word;
}

// Reverses Escaped(). Only the "-" mark may give an empty identifier; an empty word, as two spaces
// in a row produce, is refused at the end.
bool Unescape(std::string_view word, std::string& identifier) {
    identifier.clear();
    if (word == kNoIdentifier) {
        return true;
    }
    for (std::size_t at = 0; at < word.size(); ++at) {
        if (word[at] != '%') {
            identifier += word[at];
            continue;
        }
        unsigned byte = 0;
        const char* digits = word.data() + at + 1;
        // Both digits must lie inside the word: "%4" has size 2 and fails, "%41" has size 3 and
        // gives "A". The end pointer shows that both characters were hexadecimal digits.
        if (at + 2 >= word.size() ||
            std::from_chars(digits, digits + 2, byte, 16).ptr != digits + 2) {
            return false;
        }
        identifier += static_cast<char>(byte);
        at += 2;
    }
    return !identifier.empty();
}

std::string Hex(std::uint64_t value) {
    // Sixteen digits and the terminating zero. The zero padding matters, since ParseHex() takes no
    // other length.
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

bool ParseHex(std::string_view word, std::uint64_t& value) {
    // from_chars alone would also take capitals and shorter numbers; with these tests each value
    // has the one spelling that Hex() writes. Sixteen digits cannot overflow 64 bits.
    return word.size() == 16 && word.find_first_not_of("0123456789abcdef") == std::string::npos &&
           std::from_chars(word.data(), word.data() + word.size(), value, 16).ptr ==
               word.data() + word.size();
}

// The words of a line written with single spaces.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    // The test is <= so that an empty line, or the end of a line after a last space, still gives
    // an empty word, which the callers' checks then see. The words are views and live only as long
    // as the text behind the line.
    for (std::size_t start = 0; start <= line.size();) {
        const std::size_t space = std::min(line.find(' ', start), line.size());
        words.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    return words;
}

} // namespace

std::uint64_t CSyncState::Digest(const CContactRecord& record, const CContactCodePage& codePage) {
    std::uint64_t digest = kDigestStart;
    // Fields enter in index order, so renumbering them would change the digest of every contact.
    for (int index = 0; index < FIELD_COUNT; ++index) {
        const CContactField& field = record.Field(index);
        if (field.IsDate()) {
            const double date = field.Date();
            // Dates are compared by their bytes, not by value: 0.0 and -0.0 give different
            // digests.
            char bytes[sizeof date];
            std::memcpy(bytes, &date, sizeof date);
            digest = AddToDigest(digest, std::string_view(bytes, sizeof bytes));
        } else {
            // Cut before digesting, so that two texts which differ only beyond the stored length
            // count as equal. Printable ASCII skips Portable() and is digested as it stands.
            const std::string_view text = codePage.Cut(field.Text(), MAX_STORED_TEXT);
            digest =
                AddToDigest(digest, IsPlain(text) ? std::string(text) : codePage.Portable(text));
        }
        // A zero byte closes each field, so "ab" then "c" differs from "a" then "bc". The length
        // is given because a view made from the literal alone would be empty.
        digest = AddToDigest(digest, std::string_view("\0", 1));
    }
    return digest;
}

bool CSyncState::Parse(const std::string& text) {
    Clear();
    // Finds the line feed before the last line by starting the search just ahead of the final
    // character. A text with only the header has no such line feed and is refused below.
    const std::size_t endLine = text.rfind('\n', text.size() < 2 ? 0 : text.size() - 2);
    if (!text.starts_with(kHeader) || !text.ends_with('\n') || endLine == std::string::npos) {
        return false;
    }
    // The body runs from the header through the line feed before the last line, the same bytes
    // that Serialize() digests. The last line is then cut out without its own line feed.
    const std::string_view body = std::string_view(text).substr(0, endLine + 1);
    const std::vector<std::string_view> end =
        Words(std::string_view(text).substr(endLine + 1, text.size() - endLine - 2));
    std::size_t count = 0;
    std::uint64_t expected = 0;
    if (end.size() != 3 || end[0] != kEndWord ||
        std::from_chars(end[1].data(), end[1].data() + end[1].size(), count).ptr !=
            end[1].data() + end[1].size() ||
        !ParseHex(end[2], expected) || AddToDigest(kDigestStart, body) != expected) {
        return false;
    }
    m_entries.reserve(count);
    // The body ends in a line feed, so the search below finds one for each line.
    for (std::size_t start = kHeader.size(); start < body.size();) {
        const std::size_t newline = body.find('\n', start);
        if (!ParseLine(body.substr(start, newline - start))) {
            Clear();
            return false;
        }
        start = newline + 1;
    }
    // The digest does not cover the last line, so its count is checked separately. This also
    // refuses two lines for one desktop identifier, because Set() replaces the first entry and
    // leaves the map one short.
    if (m_entries.size() != count) {
        Clear();
        return false;
    }
    return true;
}

bool CSyncState::ParseLine(std::string_view line) {
    const std::vector<std::string_view> words = Words(line);
    std::string desktop;
    SyncStateEntry entry;
    // A "-" in the first place unescapes to an empty identifier, which is valid for the device but
    // not for the desktop, the key of the map.
    if (words.size() != 4 || !Unescape(words[0], desktop) || desktop.empty() ||
        !ParseHex(words[2], entry.deviceDigest) || !ParseHex(words[3], entry.desktopDigest)) {
        return false;
    }
    // Tested before Unescape(), which would take the mark for an identifier that consists of "=".
    if (words[1] == kSameIdentifier) {
        entry.deviceIdentifier = desktop;
    } else if (!Unescape(words[1], entry.deviceIdentifier)) {
        return false;
    }
    Set(desktop, std::move(entry));
    return true;
}

std::string CSyncState::Serialize() const {
    std::vector<const std::pair<const std::string, SyncStateEntry>*> sorted;
    sorted.reserve(m_entries.size());
    for (const auto& entry : m_entries) {
        sorted.push_back(&entry);
    }
    // The map's order is unspecified and may change between runs; sorting by desktop identifier
    // makes equal states give equal text. Only pointers are moved, not the entries.
    std::sort(sorted.begin(), sorted.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    std::string text(kHeader);
    for (const auto* pair : sorted) {
        const auto& [desktop, entry] = *pair;
        text += Escaped(desktop) + ' ';
        text += entry.deviceIdentifier == desktop ? std::string(kSameIdentifier)
                                                  : Escaped(entry.deviceIdentifier);
        text += ' ' + Hex(entry.deviceDigest) + ' ' + Hex(entry.desktopDigest) + '\n';
    }
    // Taken before the last line is added, since Parse() computes it over what precedes that line.
    const std::uint64_t checksum = AddToDigest(kDigestStart, text);
    return text + std::string(kEndWord) + ' ' + std::to_string(m_entries.size()) + ' ' +
           Hex(checksum) + '\n';
}

const SyncStateEntry* CSyncState::FindByDesktop(const std::string& desktopIdentifier) const {
    const auto found = m_entries.find(desktopIdentifier);
    // The pointer reaches into the map. Adding other entries leaves it valid, but Clear() and
    // Parse() do not.
    return found == m_entries.end() ? nullptr : &found->second;
}

const SyncStateEntry* CSyncState::FindByDevice(const std::string& deviceIdentifier,
                                               std::string& desktopIdentifier) const {
    if (deviceIdentifier.empty()) {
        return nullptr;
    }
    const auto other = m_desktopOfDevice.find(deviceIdentifier);
    // The second map holds only identifiers that differ from the desktop one, so a device
    // identifier missing there is tried as a desktop identifier. The output is written even when
    // the result is null.
    desktopIdentifier = other == m_desktopOfDevice.end() ? deviceIdentifier : other->second;
    const SyncStateEntry* entry = FindByDesktop(desktopIdentifier);
    // The entry has to confirm the match. If D1 was set with device identifier A and then with B,
    // the second map still leads from A to D1, but the entry now says B and the answer for A is
    // null.
    return entry && entry->deviceIdentifier == deviceIdentifier ? entry : nullptr;
}

void CSyncState::Set(const std::string& desktopIdentifier, SyncStateEntry entry) {
    if (desktopIdentifier.empty()) {
        return; // an item that cannot be named again cannot be found again
    }
    if (!entry.deviceIdentifier.empty() && entry.deviceIdentifier != desktopIdentifier) {
        m_desktopOfDevice[entry.deviceIdentifier] = desktopIdentifier;
    }
    // Moved last, because the lines above still read the entry's device identifier.
    m_entries[desktopIdentifier] = std::move(entry);
}

void CSyncState::Clear() {
    m_entries.clear();
    m_desktopOfDevice.clear();
}

} // namespace contacts

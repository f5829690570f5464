// Code page conversions through iconv with UTF-32 as the pivot, and the
// per-byte tables behind the case-insensitive comparison.
#include "contacts/ContactCodePage.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <map>
#include <mutex>
#include <utility>

namespace contacts {
namespace {

constexpr std::string_view kQuestionMark = "?";
// The explicit length is needed because the text contains zero bytes; without it the string would
// end after two bytes.
const std::string kReplacementUtf32("\xFD\xFF\x00\x00", 4); // U+FFFD

std::string IconvName(unsigned number) {
    return "CP" + std::to_string(number);
}

// The memory of the text is passed on as UTF-32LE, which holds on a little-endian host.
std::string AsBytes(std::u32string_view text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 4);
}

// A replacing converter always gives a text.
std::string Replaced(const platform::CharsetConverter& converter, std::string_view input) {
    return converter.Convert(input).value();
}

// The bytes are copied, not cast, because a string's buffer need not be aligned for char32_t.
std::u32string AsCodePoints(const std::string& bytes) {
    std::u32string text(bytes.size() / 4, U'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 4);
    return text;
}

// Latin letters with accents or strokes from U+00C0 to U+017F as their base
// letter; '#' marks those written with two letters.
constexpr std::u32string_view kLatinBase =
    U"AAAAAA#CEEEEIIIIDNOOOOOxOUUUUY##aaaaaa#ceeeeiiiidnooooo/ouuuuy#y"
    U"AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi##JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo##"
    U"RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

// What stands for a character that a code page lacks, read as people would
// read it; empty when nothing does.
std::u32string Transliterated(char32_t c) {
    // This table is searched first, so it supplies the two-letter spellings for letters that
    // kLatinBase marks with '#'.
    static const std::map<char32_t, std::u32string_view> kSpelled = {
        {0x00C6, U"AE"}, {0x00DE, U"TH"}, {0x00DF, U"ss"}, {0x00E6, U"ae"}, {0x00FE, U"th"},
        {0x0132, U"IJ"}, {0x0133, U"ij"}, {0x0152, U"OE"}, {0x0153, U"oe"}, {0x00A0, U" "},
        {0x2013, U"-"},  {0x2014, U"-"},  {0x2018, U"'"},  {0x2019, U"'"},  {0x201A, U"'"},
        {0x201C, U"\""}, {0x201D, U"\""}, {0x201E, U"\""}, {0x2022, U"*"},  {0x2026, U"..."},
        {0x20AC, U"EUR"}};
    if (const auto spelled = kSpelled.find(c); spelled != kSpelled.end()) {
        return std::u32string(spelled->second);
    }
    // The distance from U+00C0 is the index: U+00E9 gives 41, where the table holds 'e'.
    if (c >= 0x00C0 && c - 0x00C0 < kLatinBase.size() && kLatinBase[c - 0x00C0] != U'#') {
        return std::u32string(1, kLatinBase[c - 0x00C0]);
    }
    return {};
}

// ASCII is lowered by hand and so doesn't depend on a locale. Other characters use a fixed UTF-8
// locale rather than the user's; if it can't be created, they stay as they are.
char32_t LowerCodePoint(char32_t c) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (c < 0x80) {
        return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
    }
    return utf8 ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8)) : c;
}

} // namespace

CContactCodePage::CContactCodePage(unsigned number)
    : m_number(number), m_decoder("UTF-32LE", IconvName(number), 1, kReplacementUtf32),
      m_encoder(IconvName(number), "UTF-32LE", 4, std::string(kQuestionMark)) {
    // The tables are worked out through m_decoder and m_encoder, so both must be built before this
    // call.
    BuildByteTables();
}

// Each byte starts as its own lower case and changes only when a single-byte result is found. In
// code page 1252, 0xC9 decodes to U+00C9, lowers to U+00E9 and encodes to 0xE9.
void CContactCodePage::BuildByteTables() {
    for (unsigned byte = 0; byte < 256; ++byte) {
        const char single = static_cast<char>(byte);
        m_lower[byte] = static_cast<unsigned char>(byte);
        // A high byte that the decoder calls incomplete on its own must be the first half of a
        // double-byte character; it has no lower case by itself.
        m_leadByte[byte] = byte >= 0x80 && m_decoder.IsIncomplete(std::string_view(&single, 1));
        if (m_leadByte[byte]) {
            continue;
        }
        const std::u32string decoded = Decode(std::string_view(&single, 1));
        if (decoded.size() != 1 || decoded[0] == 0xFFFD) {
            continue;
        }
        const std::string lowered =
            Replaced(m_encoder, AsBytes(std::u32string(1, LowerCodePoint(decoded[0]))));
        // A '?' here means that the code page lacks the lower-case letter. Storing it would make
        // unrelated characters compare as equal, so the byte keeps its own value.
        if (lowered.size() == 1 && lowered != kQuestionMark) {
            m_lower[byte] = static_cast<unsigned char>(lowered[0]);
        }
    }
}

std::u32string CContactCodePage::Decode(std::string_view bytes) const {
    return AsCodePoints(Replaced(m_decoder, bytes));
}

std::string CContactCodePage::Encode(std::u32string_view text) const {
    std::string bytes = Replaced(m_encoder, AsBytes(text));
    // No trail byte of a double-byte code page is '?', so a count tells
    // whether anything was replaced.
    if (std::count(bytes.begin(), bytes.end(), '?') == std::count(text.begin(), text.end(), U'?')) {
        // Usually nothing was replaced, and the single conversion of the whole text is enough.
        return bytes;
    }
    bytes.clear();
    for (const char32_t c : text) {
        std::string one = Replaced(m_encoder, AsBytes(std::u32string_view(&c, 1)));
        if (one == kQuestionMark && c != U'?') {
            if (const std::u32string nearest = Transliterated(c); !nearest.empty()) {
                // The spelling goes through the same encoder, so if the code page lacks that too,
                // the result is still '?'.
                one = Replaced(m_encoder, AsBytes(nearest));
            }
        }
        bytes += one;
    }
    return bytes;
}

std::string CContactCodePage::ToUtf8(std::string_view bytes) const {
    // Neither side of this converter depends on m_number, so one instance serves all code pages.
    static const platform::CharsetConverter toUtf8("UTF-8", "UTF-32LE", 4, "\xEF\xBF\xBD");
    return Replaced(toUtf8, AsBytes(Decode(bytes)));
}

// Malformed UTF-8 first becomes U+FFFD, which Encode then turns into '?' where the code page has
// no such character.
std::string CContactCodePage::FromUtf8(std::string_view utf8) const {
    static const platform::CharsetConverter fromUtf8("UTF-32LE", "UTF-8", 1, kReplacementUtf32);
    return Encode(AsCodePoints(Replaced(fromUtf8, utf8)));
}

std::u16string CContactCodePage::ToUtf16(std::string_view bytes) const {
    static const platform::CharsetConverter toUtf16("UTF-16LE", "UTF-32LE", 4, "\xFD\xFF");
    const std::string utf16 = Replaced(toUtf16, AsBytes(Decode(bytes)));
    std::u16string text(utf16.size() / 2, u'\0');
    std::memcpy(text.data(), utf16.data(), text.size() * 2);
    return text;
}

std::string CContactCodePage::FromUtf16(std::u16string_view utf16) const {
    static const platform::CharsetConverter fromUtf16("UTF-32LE", "UTF-16LE", 2, kReplacementUtf32);
    const std::string_view bytes(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2);
    return Encode(AsCodePoints(Replaced(fromUtf16, bytes)));
}

std::string CContactCodePage::Portable(std::string_view bytes) const {
    // The round trip is what replaces unknown bytes: they decode to U+FFFD and come back as '?'.
    // Control characters survive it and are handled afterwards.
    std::string text = FromUtf8(ToUtf8(bytes));
    ReplaceControlCharacters(text);
    return text;
}

// The walk has to start at the front, because a trail byte can have the same value as a lead byte
// or a letter. With two double-byte characters and a limit of 3, the second would end at 4, so 2
// bytes are returned. The result points into the caller's text.
std::string_view CContactCodePage::Cut(std::string_view bytes, std::size_t limit) const {
    if (bytes.size() <= limit) {
        return bytes;
    }
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t next = at + CharacterLength(bytes, at);
        if (next > limit) {
            break;
        }
        at = next;
    }
    return bytes.substr(0, at);
}

// `at` must be inside the text. A lead byte at the very end counts as one byte, so that the walks
// in Cut and Fold never step past the end.
std::size_t CContactCodePage::CharacterLength(std::string_view bytes, std::size_t at) const {
    return IsLeadByte(static_cast<unsigned char>(bytes[at])) && at + 1 < bytes.size() ? 2 : 1;
}

char32_t CContactCodePage::FirstCodePoint(std::string_view bytes) const {
    if (bytes.empty()) {
        return 0;
    }
    const std::u32string first = Decode(bytes.substr(0, CharacterLength(bytes, 0)));
    return first.empty() ? 0 : first[0];
}

// Double-byte characters are skipped whole, because a trail byte may equal an ASCII letter:
// lowering a trail byte 0x41 to 0x61 would make a different character. The length never changes.
std::string CContactCodePage::Fold(std::string_view bytes) const {
    std::string folded(bytes);
    for (std::size_t at = 0; at < folded.size();) {
        const std::size_t length = CharacterLength(folded, at);
        if (length == 1) {
            folded[at] = static_cast<char>(m_lower[static_cast<unsigned char>(folded[at])]);
        }
        at += length;
    }
    return folded;
}

int CContactCodePage::CompareNoCase(std::string_view a, std::string_view b) const {
    // The comparison treats bytes as unsigned, so those from 0x80 up sort after ASCII.
    return Fold(a).compare(Fold(b));
}

void ReplaceControlCharacters(std::string& text) {
    std::replace_if(
        text.begin(), text.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, ' ');
}

unsigned CodePageForLocale(std::string_view locale) {
    // The first match wins, so the entries with a region must stand before plain "zh"; otherwise
    // "zh_TW" would give 936 instead of 950.
    static constexpr std::pair<std::string_view, unsigned> kByLanguage[] = {
        {"zh_CN", 936}, {"zh_SG", 936}, {"zh_TW", 950}, {"zh_HK", 950}, {"zh", 936},  {"ja", 932},
        {"ko", 949},    {"el", 1253},   {"tr", 1254},   {"he", 1255},   {"ar", 1256}, {"fa", 1256},
        {"et", 1257},   {"lv", 1257},   {"lt", 1257},   {"vi", 1258},   {"cs", 1250}, {"pl", 1250},
        {"hu", 1250},   {"sk", 1250},   {"sl", 1250},   {"hr", 1250},   {"ro", 1250}, {"sq", 1250},
        {"bs", 1250},   {"ru", 1251},   {"uk", 1251},   {"bg", 1251},   {"be", 1251}, {"sr", 1251},
        {"mk", 1251},   {"th", 874}};
    for (const auto& [prefix, number] : kByLanguage) {
        if (locale.starts_with(prefix) &&
            (locale.size() == prefix.size() ||
             !std::isalpha(static_cast<unsigned char>(locale[prefix.size()])))) {
            return number;
        }
    }
    return 1252;
}

namespace {

// Guards both the map and the current pointer below.
std::mutex g_contactCodePageMutex;
// Code pages once handed out stay alive, so that a reference never dangles.
std::map<unsigned, std::unique_ptr<CContactCodePage>> g_codePages;
const CContactCodePage* g_contactCodePage = nullptr;

// The caller must hold g_contactCodePageMutex. If the constructor throws, the map keeps an empty
// entry, and the next call for that number tries again.
const CContactCodePage& CodePageLocked(unsigned number) {
    auto& codePage = g_codePages[number];
    if (!codePage) {
        codePage = std::make_unique<CContactCodePage>(number);
    }
    return *codePage;
}

} // namespace

// The locale is consulted only if no code page was set before the first call. The reference stays
// valid after the lock is released, even when another code page is set later.
const CContactCodePage& ContactCodePage() {
    std::lock_guard lock(g_contactCodePageMutex);
    if (!g_contactCodePage) {
        g_contactCodePage = &CodePageLocked(
            CodePageForLocale(platform::UserLocale(platform::LocaleCategory::CharacterType)));
    }
    return *g_contactCodePage;
}

void SetContactCodePage(unsigned number) {
    std::lock_guard lock(g_contactCodePageMutex);
    // If the number is unknown, the exception leaves before the assignment and the previous code
    // page stays in use. References handed out earlier keep their old code page.
    g_contactCodePage = &CodePageLocked(number);
}

} // namespace contacts

// Reading and writing vCards line by line: unfolding, parameters, quoted-
// printable soft breaks of version 2.1, escaping, and folding at 75 octets.
#include "contacts/VCard.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace contacts {
namespace {

// Counts the octets of a line without its line end.
constexpr std::size_t kFoldWidth = 75;

std::string Upper(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Splits at separator outside double quotes.
std::vector<std::string> SplitOutsideQuotes(std::string_view text, char separator) {
    // Starts with one part, so callers may use front() even for empty text. Quotes stay in the
    // parts, which lets a parameter be written back as it came.
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
        }
        if (c == separator && !quoted) {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    return parts;
}

std::string Unquote(std::string_view text) {
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return std::string(text.substr(1, text.size() - 2));
    }
    return std::string(text);
}

bool IsEncodingName(const std::string& upper) {
    return upper == "QUOTED-PRINTABLE" || upper == "BASE64" || upper == "8BIT" || upper == "7BIT" ||
           upper == "B";
}

VCardParameter ParseParameter(const std::string& raw) {
    const std::size_t equals = raw.find('=');
    // Version 2.1 allows a bare value: in "TEL;HOME" the parameter becomes TYPE with value HOME,
    // while a bare QUOTED-PRINTABLE becomes ENCODING. The raw spelling is kept beside it for
    // Serialize().
    if (equals == std::string::npos) {
        const std::string upper = Upper(raw);
        return {IsEncodingName(upper) ? "ENCODING" : "TYPE", raw, raw};
    }
    return {Upper(raw.substr(0, equals)), Unquote(raw.substr(equals + 1)), raw};
}

// Parses "group.NAME;param=x:value" (unfolded); false when there is no colon.
bool ParseLine(std::string_view line, VCardProperty& property) {
    // The value starts at the first colon outside quotes, so a quoted parameter may hold one.
    // "item1.tel;TYPE=home:123" gives group "item1", name "TEL", one parameter and value "123".
    bool quoted = false;
    std::size_t colon = std::string_view::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        }
        if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string_view::npos) {
        return false;
    }
    std::vector<std::string> head = SplitOutsideQuotes(line.substr(0, colon), ';');
    const std::string& qualified = head.front();
    const std::size_t dot = qualified.find('.');
    property.group = dot == std::string::npos ? "" : qualified.substr(0, dot);
    property.name = Upper(dot == std::string::npos ? qualified : qualified.substr(dot + 1));
    for (std::size_t i = 1; i < head.size(); ++i) {
        // Parameters are appended, so the property passed in has to be a fresh one.
        property.parameters.push_back(ParseParameter(head[i]));
    }
    property.value = std::string(line.substr(colon + 1));
    // A line such as ":x" has a colon but no name and is refused as well.
    return !property.name.empty();
}

bool IsQuotedPrintable(const VCardProperty& property) {
    return Upper(property.Parameter("ENCODING")) == "QUOTED-PRINTABLE";
}

// Whether the line so far names the quoted-printable encoding before its value,
// so that a final "=" is a soft line break.
bool IsQuotedPrintableHead(std::string_view line) {
    VCardProperty property;
    // A line whose colon has not come yet does not parse and so has no soft break. Nor has a
    // base64 value whose padding ends in "=".
    return ParseLine(line, property) && IsQuotedPrintable(property);
}

// CR, LF, CR LF, and the CR CR LF that some phones export, are each one line end.
std::string_view LineEndOf(std::string_view text, std::size_t at) {
    // Tested first, since otherwise the first CR would pass for a line end of its own. The views
    // returned point to literals and stay valid; at the end of the text the result is empty.
    if (text.substr(at).starts_with("\r\r\n")) {
        return "\r\r\n";
    }
    if (at < text.size() && text[at] == '\r') {
        return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
    }
    return at < text.size() && text[at] == '\n' ? "\n" : "";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

std::string DecodeQuotedPrintable(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must exist: "=41" has size 3, so at i = 0 the test 2 < 3 holds and 4 * 16 +
        // 1 gives "A".
        const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (text[i] == '=' && high >= 0 && low >= 0) {
            decoded.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (text[i] != '=' || i + 1 < text.size()) {
            decoded.push_back(text[i]);
        }
    }
    return decoded;
}

bool IsValidUtf8(std::string_view text) {
    // A conversion from UTF-8 to itself serves as the test: no result means invalid bytes. The
    // converter is built once, on first use.
    static const platform::CharsetConverter check("UTF-8", "UTF-8");
    return check.Convert(text).has_value();
}

// The bytes in the character set as UTF-8, with U+FFFD for what is not a character
// of it.
std::string ReplacedUtf8(std::string_view bytes, const std::string& charset) {
    return platform::CharsetConverter("UTF-8", charset, 1, "\xEF\xBF\xBD").Convert(bytes).value();
}

// Text in the named character set, else UTF-8, else the legacy character set.
std::string ToUtf8(std::string_view bytes, const std::string& charset, const std::string& legacy) {
    // A card that names UTF-8 is not taken at its word: it goes on to the validity test, and bytes
    // that fail it are read in the legacy character set.
    if (!charset.empty() && Upper(charset) != "UTF-8") {
        try {
            return ReplacedUtf8(bytes, charset);
        } catch (const std::invalid_argument&) {
            // An unknown character set: read the bytes as if none were named.
        }
    }
    // Tried before the legacy set because text in another character set seldom happens to be valid
    // UTF-8, whereas plain ASCII passes and reads the same.
    if (IsValidUtf8(bytes)) {
        return std::string(bytes);
    }
    return ReplacedUtf8(bytes, legacy);
}

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// The character set that a byte order mark names; empty for none or UTF-8.
std::string Utf16Encoding(std::string_view text) {
    if (text.starts_with(kUtf16LeMark)) {
        return "UTF-16LE";
    }
    return text.starts_with(kUtf16BeMark) ? "UTF-16BE" : "";
}

// Removes backslash escapes; 2.1 escapes only semicolons.
std::string Unescape(std::string_view text, bool version21) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end escapes nothing and is kept.
        if (text[i] != '\\' || i + 1 == text.size()) {
            plain.push_back(text[i]);
            continue;
        }
        const char next = text[i + 1];
        // Only the backslash is consumed here, so the next turn reads the character after it. The
        // text C:\temp stays whole in 2.1, while in other versions the backslash goes and "t"
        // remains.
        if (version21 && next != ';') {
            plain.push_back('\\');
            continue;
        }
        plain.push_back(next == 'n' || next == 'N' ? '\n' : next);
        ++i;
    }
    return plain;
}

// Splits a structured value at semicolons that no backslash escapes.
std::vector<std::string> SplitComponents(std::string_view text) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escaped pair is copied whole, backslash included, so that Unescape() can run on each
        // part later: "a\;b;c" gives "a\;b" and "c".
        if (text[i] == '\\' && i + 1 < text.size()) {
            parts.back() += text.substr(i, 2);
            ++i;
        } else if (text[i] == ';') {
            parts.emplace_back();
        } else {
            parts.back().push_back(text[i]);
        }
    }
    return parts;
}

std::string Escape(std::string_view text, bool version21) {
    std::string escaped;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Line ends pass through unchanged in 2.1; Encode() then turns to quoted-printable, which
        // carries them.
        if (version21) {
            escaped += c == ';' ? "\\;" : std::string(1, c);
        } else if (c == '\r' || c == '\n') {
            escaped += "\\n";
            // CR LF is one line break and must give one "\n", not two.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\\' || c == ',' || c == ';') {
            escaped += '\\';
            escaped += c;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

bool NeedsQuotedPrintable(std::string_view text) {
    // Has to name the same characters as the test in EncodeQuotedPrintable(): one listed only
    // there would go out unencoded when nothing else in the text asks for the encoding.
    return std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x80 || c == '\r' || c == '\n' || c == '=';
    });
}

std::string EncodeQuotedPrintable(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Works on bytes, so one character may give several groups: "ü" is C3 BC in UTF-8 and
        // becomes "=C3=BC". A line feed becomes "=0A".
        if (byte >= 0x80 || c == '\r' || c == '\n' || c == '=') {
            encoded += '=';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

// Breaks a line into pieces of at most 75 octets, never inside a UTF-8
// sequence, continuation lines beginning with a space.
std::string Fold(std::string_view line, const std::string& lineEnd) {
    std::string folded;
    std::size_t width = kFoldWidth;
    while (line.size() > width) {
        std::size_t cut = width;
        // line[cut] would begin the next piece. While it is a UTF-8 continuation byte (binary
        // 10xxxxxx) the cut moves back to the start of the character; stopping at 1 makes sure
        // that each round removes something.
        while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        folded.append(line.substr(0, cut)).append(lineEnd).append(" ");
        line.remove_prefix(cut);
        // The leading space counts towards the width, so later pieces hold 74 octets. A line of
        // 160 splits into 75, 74 and 11, written as lines of 75, 75 and 12.
        width = kFoldWidth - 1;
    }
    return folded.append(line).append(lineEnd);
}

// Breaks a quoted-printable line with soft line breaks, which readers only
// see in the value: never before the value begins, never inside "=XX".
std::string FoldQuotedPrintable(std::string_view line, std::size_t valueStart,
                                const std::string& lineEnd) {
    std::string folded;
    // The first piece is measured to reach at least one octet into the value, because a reader
    // knows the encoding only after the colon. With a long head the first line may therefore
    // exceed 75 octets.
    std::size_t least = valueStart + 1;
    while (line.size() > std::max(kFoldWidth, least)) {
        // One octet is left for the "=" of the soft break. If the piece would end in "=" or "=C",
        // the cut moves back by one or two and "=C3" goes whole to the next line. Even then it
        // does not fall before the start of the value.
        std::size_t cut = std::max(kFoldWidth - 1, least);
        if (line[cut - 1] == '=') {
            cut -= 1;
        } else if (line[cut - 2] == '=') {
            cut -= 2;
        }
        folded.append(line.substr(0, cut)).append("=").append(lineEnd);
        line.remove_prefix(cut);
        least = 1;
    }
    return folded.append(line).append(lineEnd);
}

} // namespace

bool VCardProperty::HasParameter(std::string_view parameterName) const {
    return std::any_of(parameters.begin(), parameters.end(),
                       [&](const VCardParameter& p) { return p.name == parameterName; });
}

// Gives the first parameter of that name. A missing one and an empty one look alike here;
// HasParameter() tells them apart.
std::string VCardProperty::Parameter(std::string_view parameterName) const {
    for (const VCardParameter& parameter : parameters) {
        if (parameter.name == parameterName) {
            return parameter.value;
        }
    }
    return {};
}

std::vector<std::string> VCardProperty::Types() const {
    std::vector<std::string> types;
    for (const VCardParameter& parameter : parameters) {
        if (parameter.name != "TYPE") {
            continue;
        }
        // Types come as a list or as repeated parameters: "TYPE=home,work" and the bare
        // "HOME;WORK" of 2.1 both give "home" and "work". They are in lower case, so HasType() has
        // to be asked in lower case.
        for (const std::string& type : SplitOutsideQuotes(parameter.value, ',')) {
            types.push_back(Lower(Unquote(type)));
        }
    }
    return types;
}

bool VCardProperty::HasType(std::string_view type) const {
    const std::vector<std::string> types = Types();
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Reads the card into properties that keep their raw bytes, so that Serialize() can return
// untouched lines exactly. The card is reset first, so neither argument may refer to strings it
// owns. On failure the properties read so far remain.
bool CVCard::Parse(std::string_view text, const std::string& legacyCharset) {
    *this = CVCard();
    m_legacyCharset = legacyCharset;
    // UTF-16 text is read as UTF-8 and written back as it came.
    m_utf16 = Utf16Encoding(text);
    std::string utf8;
    if (!m_utf16.empty()) {
        const std::optional<std::string> converted =
            platform::CharsetConverter("UTF-8", m_utf16).Convert(text.substr(2));
        if (!converted) {
            return Fail("it is not valid UTF-16");
        }
        // text becomes a view of this string, which is declared outside the block because the loop
        // below still reads it.
        utf8 = *converted;
        text = utf8;
    }
    // A byte order mark, as Windows programs write before UTF-8 text, stays
    // in front of the card.
    std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    m_prefix = std::string(text.substr(0, at));
    int depth = 0;
    bool ended = false;
    bool lineEndKnown = false;
    while (at < text.size()) {
        // One logical line: a physical line and its continuations.
        VCardProperty property;
        std::string unfolded;
        const std::size_t start = at;
        for (;;) {
            std::size_t end = at;
            while (end < text.size() && text[end] != '\r' && text[end] != '\n') {
                ++end;
            }
            const std::string_view lineEnd = LineEndOf(text, end);
            // The first line end found is the one that Serialize() uses for new and changed lines.
            if (!lineEndKnown && !lineEnd.empty()) {
                m_lineEnd = std::string(lineEnd);
                lineEndKnown = true;
            }
            unfolded += text.substr(at, end - at);
            at = end + lineEnd.size();
            // Exporters that put blank lines between lines put them inside
            // folded values too: a continuation may follow blank lines.
            const std::size_t next = text.find_first_not_of("\r\n", at);
            if (next == std::string_view::npos) {
                break;
            }
            // Tested before the leading space: after a soft break a space belongs to the value, so
            // reading resumes at "next" itself. An ordinary fold below drops exactly one space or
            // tab.
            if (unfolded.ends_with('=') && IsQuotedPrintableHead(unfolded)) {
                unfolded.pop_back();
                at = next;
                continue;
            }
            if (text[next] == ' ' || text[next] == '\t') {
                at = next + 1;
                continue;
            }
            break;
        }
        const std::string_view raw = text.substr(start, at - start);
        // Inside the card such a line becomes a property without a name, holding only its raw
        // bytes. Searches by name pass over it and Serialize() writes it back in its place.
        if (unfolded.find_first_not_of(" \t") == std::string::npos) {
            // Blank lines belong to what surrounds them.
            (depth == 0 ? (ended ? m_suffix : m_prefix) : m_properties.emplace_back().raw) += raw;
            continue;
        }
        if (ended) {
            return Fail("it holds more than one vCard, or text after its end");
        }
        if (!ParseLine(unfolded, property)) {
            return Fail("a line of it is no vCard property: " + unfolded.substr(0, 40));
        }
        property.raw = std::string(raw);
        const std::string value = Upper(property.value);
        if (property.name == "BEGIN" && value == "VCARD") {
            ++depth;
        }
        if (depth == 0) {
            return Fail("it does not begin with BEGIN:VCARD");
        }
        property.depth = depth;
        // The depth is lowered only when both tests before it hold; reaching 0 closes the outer
        // card, after which only blank lines are accepted.
        if (property.name == "END" && value == "VCARD" && --depth == 0) {
            ended = true;
        }
        // Only the outer card's first VERSION counts, since a nested card may state another. It
        // decides how values are escaped and encoded later.
        if (property.name == "VERSION" && depth == 1 && m_version.empty()) {
            m_version = property.value;
        }
        m_properties.push_back(std::move(property));
    }
    return ended || Fail(m_properties.empty() ? "it holds no vCard" : "it ends before END:VCARD");
}

bool CVCard::Fail(std::string problem) {
    m_problem = std::move(problem);
    // Returns false so that Parse() can record the problem and leave in one statement.
    return false;
}

void CVCard::Create(const std::string& uid) {
    // Parsed rather than assembled, so that raw lines, depths, version and line end are set as for
    // a card that was read. The uid goes in as it stands: it must hold no line break, and any
    // escapes must already be in it.
    const std::string text = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nEND:VCARD\r\n";
    Parse(text);
}

std::string CVCard::DecodedValue(const VCardProperty& property) const {
    // Quoted-printable yields bytes, so it is undone before the character set is applied.
    // Backslash escapes are still in the result, because Components() needs them to split
    // correctly.
    const std::string bytes =
        IsQuotedPrintable(property) ? DecodeQuotedPrintable(property.value) : property.value;
    return ToUtf8(bytes, property.Parameter("CHARSET"), m_legacyCharset);
}

std::string CVCard::Text(const VCardProperty& property) const {
    return Unescape(DecodedValue(property), m_version == "2.1");
}

std::vector<std::string> CVCard::Components(const VCardProperty& property) const {
    // Split first and unescape afterwards; the other way round, an escaped semicolon inside a
    // component would become a separator.
    std::vector<std::string> components = SplitComponents(DecodedValue(property));
    for (std::string& component : components) {
        component = Unescape(component, m_version == "2.1");
    }
    return components;
}

void CVCard::Encode(VCardProperty& property, std::string_view escapedUtf8) const {
    // The old parameters describe the old value. Left in place, they would make readers decode the
    // new UTF-8 text wrongly.
    std::erase_if(property.parameters, [](const VCardParameter& p) {
        return p.name == "ENCODING" || p.name == "CHARSET";
    });
    if (m_version == "2.1" && NeedsQuotedPrintable(escapedUtf8)) {
        property.parameters.push_back(
            {"ENCODING", "QUOTED-PRINTABLE", "ENCODING=QUOTED-PRINTABLE"});
        property.parameters.push_back({"CHARSET", "UTF-8", "CHARSET=UTF-8"});
        property.value = EncodeQuotedPrintable(escapedUtf8);
    } else {
        property.value = std::string(escapedUtf8);
    }
    // Serialize() prefers the raw bytes, so without this the old line would be written and the
    // change lost.
    property.raw.clear();
}

void CVCard::SetText(VCardProperty& property, std::string_view text) const {
    Encode(property, Escape(text, m_version == "2.1"));
}

void CVCard::SetComponents(VCardProperty& property,
                           const std::vector<std::string>& components) const {
    std::string joined;
    for (std::size_t i = 0; i < components.size(); ++i) {
        // Separators are added after each component is escaped, which keeps them distinct from
        // semicolons in the text. Empty components keep their place: "a", "" and "b" give "a;;b".
        if (i > 0) {
            joined += ';';
        }
        joined += Escape(components[i], m_version == "2.1");
    }
    Encode(property, joined);
}

void CVCard::SetRawValue(VCardProperty& property, std::string_view value) const {
    // The value is written without escaping, so a line break in it would start a new line of the
    // card. Each CR or LF becomes a space, CR LF therefore two.
    std::string oneLine(value);
    std::replace_if(
        oneLine.begin(), oneLine.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    Encode(property, oneLine);
}

VCardProperty& CVCard::AddProperty(const std::string& name,
                                   const std::vector<std::string>& parameters) {
    VCardProperty property;
    property.name = name;
    for (const std::string& raw : parameters) {
        property.parameters.push_back(ParseParameter(raw));
    }
    // Searches backwards for the END of the outer card. base() of a reverse iterator points one
    // past its element, so std::prev() leads to END itself and the property goes in just before
    // it; without an END it goes last.
    auto end = std::find_if(m_properties.rbegin(), m_properties.rend(),
                            [](const VCardProperty& p) { return p.name == "END" && p.depth == 1; });
    const auto place = end == m_properties.rend() ? m_properties.end() : std::prev(end.base());
    return *m_properties.insert(place, std::move(property));
}

void CVCard::RemoveProperty(const VCardProperty& property) {
    // Compares addresses, not contents: the argument must be an element of this card, a copy
    // removes nothing, and an equal twin stays. The reference must not be used afterwards.
    std::erase_if(m_properties, [&](const VCardProperty& p) { return &p == &property; });
}

std::string CVCard::Serialize(const VCardProperty& property) const {
    // Set for lines as they were read, with their folding and line end; empty once Encode() has
    // changed the value or when AddProperty() made the property.
    if (!property.raw.empty()) {
        return property.raw;
    }
    std::string line =
        property.group.empty() ? property.name : property.group + "." + property.name;
    for (const VCardParameter& parameter : property.parameters) {
        line += ";" + parameter.raw;
    }
    line += ":";
    // Tells FoldQuotedPrintable() where breaks may begin: for "TEL;TYPE=home:" this is 14.
    const std::size_t valueStart = line.size();
    line += property.value;
    return IsQuotedPrintable(property) ? FoldQuotedPrintable(line, valueStart, m_lineEnd)
                                       : Fold(line, m_lineEnd);
}

std::string CVCard::Serialize() const {
    // Starts with whatever preceded the card, including a UTF-8 byte order mark.
    std::string text = m_prefix;
    for (const VCardProperty& property : m_properties) {
        text += Serialize(property);
    }
    text += m_suffix;
    if (m_utf16.empty()) {
        return text;
    }
    // The text is held as UTF-8 up to this point, so lines were folded by UTF-8 octets. The mark
    // that Parse() skipped is put back in front.
    const std::string_view mark = m_utf16 == "UTF-16LE" ? kUtf16LeMark : kUtf16BeMark;
    return std::string(mark) +
           platform::CharsetConverter(m_utf16, "UTF-8", 1, "?").Convert(text).value();
}

} // namespace contacts

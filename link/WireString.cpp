// Encoding and decoding of wire strings.
#include "link/WireString.h"

#include <cstring>
#include <string>
#include <vector>

namespace dtp {
namespace {

// Converts strings between ANSI text and their two wire forms: plain bytes with one zero byte at
// the end, or the mark FF FE followed by little-endian 16-bit units and a zero unit. Encoding
// tries escaped text first, then plain ASCII, then the code page. Decoding measures the string
// before touching it and falls back to escapes when the code page cannot give the units back
// unchanged. Failure travels as an empty vector inside and as 0 to the caller.
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Lower-case digits are refused, so "%4e" is no escape; Escape writes upper case only.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Empty stands for a failed conversion, since a successful one holds at least its terminator. The
// size is checked before copying, so a string that does not fit leaves the buffer untouched.
int CopyOut(const std::vector<BYTE>& bytes, BYTE* wire, std::size_t capacity) {
    if (bytes.empty() || bytes.size() > capacity) {
        return 0;
    }
    std::memcpy(wire, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

// The marked form of escaped text, or nothing when the text holds no escape, has
// a broken one, or leaves an odd number of bytes.
std::vector<BYTE> Unescape(const char* text) {
    // For example, "a%42%30" becomes FF FE 61 00 42 30 00 00: a literal character fills a whole
    // unit, an escape only one byte.
    std::vector<BYTE> bytes{0xFF, 0xFE};
    bool escaped = false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != '%') {
            bytes.push_back(static_cast<BYTE>(*p));
            bytes.push_back(0);
            continue;
        }
        const int high = HexValue(p[1]);
        // The second digit is read only after a valid first one, so a "%" at the end of the text
        // never leads past the terminator.
        const int low = high < 0 ? -1 : HexValue(p[2]);
        if (low < 0) {
            return {};
        }
        bytes.push_back(static_cast<BYTE>(high * 16 + low));
        escaped = true;
        p += 2;
    }
    // The mark is two bytes and does not change the parity: a lone "%41" makes three bytes, half a
    // unit, and is rejected.
    if (!escaped || bytes.size() % 2 != 0) {
        return {};
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

std::vector<BYTE> Encode(const char* text, const platform::CodePage& codePage) {
    // Escapes must be tried before the ASCII check, because escaped text may itself be plain ASCII
    // and would go out with its percent signs. Text like "100%" is a broken escape and falls
    // through to the plain form.
    if (std::vector<BYTE> marked = Unescape(text); !marked.empty()) {
        return marked;
    }
    const std::size_t length = std::strlen(text);
    if (IsPlainAscii(text)) {
        return std::vector<BYTE>(text, text + length + 1);
    }
    std::u16string units;
    if (!codePage.ToUtf16(std::string_view(text, length), units)) {
        return {};
    }
    std::vector<BYTE> bytes{0xFF, 0xFE};
    for (char16_t unit : units) {
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// The text of UTF-16 units the code page cannot hold: a unit below 0x100 as its
// byte, any other as "%lo%hi", which EncodeWireString turns back into the unit.
std::string Escape(const std::u16string& units) {
    std::string text;
    for (char16_t unit : units) {
        if (unit >> 8 == 0) {
            text.push_back(static_cast<char>(unit));
            continue;
        }
        // Low byte first, the order Unescape stores them in: unit 0x3042 becomes "%42%30".
        for (unsigned byte : {unit & 0xFFu, static_cast<unsigned>(unit >> 8)}) {
            text.push_back('%');
            text.push_back(kHexDigits[byte >> 4]);
            text.push_back(kHexDigits[byte & 0xF]);
        }
    }
    return text;
}

std::string AnsiText(const std::u16string& units, const platform::CodePage& codePage) {
    std::string text;
    std::u16string back;
    // Converting back and comparing catches a conversion that reports success but loses a
    // character. A zero byte in the result would cut the C string short, so that case is escaped
    // too.
    if (codePage.FromUtf16(units, text) && codePage.ToUtf16(text, back) && back == units &&
        text.find('\0') == std::string::npos) {
        return text;
    }
    return Escape(units);
}

} // namespace

bool IsPlainAscii(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80) {
            return false;
        }
    }
    return true;
}

int UnescapeWireString(const char* text, BYTE* wire, std::size_t capacity) {
    return CopyOut(Unescape(text), wire, capacity);
}

int EncodeWireString(const char* text, BYTE* wire, std::size_t capacity,
                     const platform::CodePage& codePage) {
    return CopyOut(Encode(text, codePage), wire, capacity);
}

std::size_t WireStringSize(const BYTE* wire, std::size_t available) {
    if (available >= 2 && wire[0] == 0xFF && wire[1] == 0xFE) {
        // Steps by whole units, so the adjacent zeros in 41 00 00 30 are not taken for the
        // terminator.
        for (std::size_t i = 2; i + 1 < available; i += 2) {
            if (wire[i] == 0 && wire[i + 1] == 0) {
                return i + 2;
            }
        }
        return 0;
    }
    const void* end = std::memchr(wire, 0, available);
    return end == nullptr ? 0 : static_cast<const BYTE*>(end) - wire + 1;
}

int DecodeWireString(const BYTE* wire, std::size_t available, char* text, std::size_t textSize,
                     const platform::CodePage& codePage) {
    const std::size_t size = WireStringSize(wire, available);
    if (size == 0) {
        return 0;
    }
    std::string decoded;
    // The size test also keeps wire[1] from being read for a one-byte string. The 4 is mark plus
    // terminator: FF FE 41 00 00 00 has size 6 and holds one unit.
    if (size >= 4 && wire[0] == 0xFF && wire[1] == 0xFE) {
        std::u16string units((size - 4) / 2, u'\0');
        for (std::size_t i = 0; i < units.size(); ++i) {
            units[i] = static_cast<char16_t>(wire[2 + 2 * i] | wire[3 + 2 * i] << 8);
        }
        decoded = AnsiText(units, codePage);
    } else {
        decoded.assign(reinterpret_cast<const char*>(wire), size - 1);
    }
    if (decoded.size() + 1 > textSize) {
        return 0;
    }
    std::memcpy(text, decoded.c_str(), decoded.size() + 1);
    return static_cast<int>(size);
}

} // namespace dtp

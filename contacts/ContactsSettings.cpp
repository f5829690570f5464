// Reading the program's INI settings file: groups, keys, and values in the
// quoted and escaped form the program's settings class writes.
#include "contacts/ContactsSettings.h"

#include <cstdlib>
#include <fstream>

namespace contacts {
namespace {

// Turns an INI file into a map of raw values and decodes a value only when it is asked for. The
// constructor trims and splits the lines, filing each value under its group and key; Value looks
// one up and passes it through Unescaped, which settles quotes, escapes and lists. The folder
// functions stand apart from the map and work from environment variables alone. An empty path is
// their way of saying that no folder is known.
constexpr const char* kGeneralGroup = "General";

std::filesystem::path FolderFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // Only an absolute path counts; a relative or empty value is treated like an unset variable,
    // so the callers go on to their next choice.
    if (value != nullptr && value[0] == '/') {
        return value;
    }
    return {};
}

std::string Trimmed(const std::string& text) {
    // The carriage return is in the set so that files with CRLF line ends read the same, since
    // getline leaves it on the line.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        // Two bytes carry 11 bits, five in the first and six in the second: 0xE9 becomes 0xC3
        // 0xA9.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A numeric escape's digits from at: hexadecimal after "\x", octal after "\0".
unsigned NumericEscape(const std::string& raw, std::size_t& at, int base) {
    unsigned code = 0;
    // Takes as many digits as follow, with no fixed length, and leaves at on the first character
    // that is not one. The test against base ends an octal number at 8 or 9, so "\18" gives the
    // character 1 followed by a literal "8".
    for (int digit; at < raw.size() && (digit = HexDigit(raw[at])) >= 0 && digit < base; ++at) {
        code = code * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    return code;
}

char SimpleEscape(char c) {
    switch (c) {
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    default:
        return c; // \" \\ \' \? and anything unknown stand for themselves
    }
}

// The value's text: quotes removed, escapes resolved; nothing when an
// unquoted comma makes it a list.
std::optional<std::string> Unescaped(const std::string& raw) {
    std::string text;
    bool quoted = false;
    for (std::size_t at = 0; at < raw.size();) {
        const char c = raw[at++];
        // Quotes only switch the state and are never copied, so "a,b" in quotes yields a,b while
        // the same text without them is a list.
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            return std::nullopt;
        } else if (c != '\\' || at == raw.size()) {
            text += c;
        } else if (raw[at] == 'x') {
            ++at;
            AppendUtf8(text, NumericEscape(raw, at, 16));
        } else if (raw[at] >= '0' && raw[at] <= '7') {
            // Unlike the "x" above, this first digit is part of the number, so at must not move
            // past it.
            AppendUtf8(text, NumericEscape(raw, at, 8));
        } else {
            text += SimpleEscape(raw[at++]);
        }
    }
    // A text that begins with "@" is written with a second one; "@" and a
    // name alone is a value of another kind.
    if (text.starts_with("@@")) {
        return text.substr(1);
    }
    if (text.starts_with('@')) {
        return std::nullopt;
    }
    return text;
}

} // namespace

std::filesystem::path CContactsSettings::DefaultFile() {
    std::filesystem::path config = FolderFromEnvironment("XDG_CONFIG_HOME");
    if (config.empty()) {
        const std::filesystem::path home = FolderFromEnvironment("HOME");
        if (home.empty()) {
            return {};
        }
        config = home / ".config";
    }
    return config / "Kivo" / "KivoTransfer.conf";
}

std::filesystem::path CContactsSettings::DefaultVCardFolder() {
    if (const auto data = FolderFromEnvironment("XDG_DATA_HOME"); !data.empty()) {
        return data / "contacts";
    }
    if (const auto home = FolderFromEnvironment("HOME"); !home.empty()) {
        return home / ".local" / "share" / "contacts";
    }
    return {};
}

CContactsSettings::CContactsSettings(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string group = kGeneralGroup;
    for (std::string line; std::getline(in, line);) {
        line = Trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        }
        // A single character cannot be both brackets, so the line has at least two and the length
        // below cannot wrap around.
        if (line.front() == '[' && line.back() == ']') {
            group = Trimmed(line.substr(1, line.size() - 2));
            continue;
        }
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            // The first "=" divides key from value, so later ones stay in the value. A key
            // repeated in the same group replaces the earlier value. The value is stored raw
            // because its escapes and quotes must still be there for Unescaped.
            m_values[group + "/" + Trimmed(line.substr(0, equals))] =
                Trimmed(line.substr(equals + 1));
        }
    }
}

std::optional<std::string> CContactsSettings::Value(const std::string& group,
                                                    const std::string& key) const {
    const auto found = m_values.find(group + "/" + key);
    if (found == m_values.end()) {
        return std::nullopt;
    }
    return Unescaped(found->second);
}

std::filesystem::path CContactsSettings::ConfiguredVCardFolder() const {
    // A missing key, a list and an "@" value all end as an empty path here.
    return Value(SETTINGS_GROUP, VCARD_FOLDER_KEY).value_or(std::string());
}

} // namespace contacts

// One vCard (versions 2.1, 3.0 and 4.0) read from a file so that it can be
// written back unchanged but for the properties that were set: every property
// keeps the exact bytes it was read with, folding and encoding included,
// until it is changed.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace contacts {

struct VCardParameter {
    std::string name;  // upper case; TYPE for a bare 2.1 type such as HOME
    std::string value; // without quotes
    std::string raw;   // the text between the semicolons, as read
};

struct VCardProperty {
    std::string group; // "item1" of "item1.TEL"; may be empty
    std::string name;  // upper case
    std::vector<VCardParameter> parameters;
    std::string value; // unfolded, still escaped and encoded
    std::string raw;   // the bytes as read, line ends included; empty once changed
    int depth = 1;     // 2 and more inside a vCard embedded in this one

    bool HasParameter(std::string_view name) const;
    std::string Parameter(std::string_view name) const;
    // Every TYPE value, lower case, lists split at commas.
    std::vector<std::string> Types() const;
    bool HasType(std::string_view type) const;
};

class CVCard {
public:
    // Reads text holding exactly one vCard; false when it holds none, more than
    // one, or a broken one. Text may be UTF-16 with a byte order mark. Values
    // without a character set that are not UTF-8 are read in legacyCharset.
    bool Parse(std::string_view text, const std::string& legacyCharset = "CP1252");
    // A new, empty card of version 3.0 with the given UID.
    void Create(const std::string& uid);
    std::string Serialize() const;

    // Why the last Parse failed.
    const std::string& Problem() const { return m_problem; }
    const std::string& Version() const { return m_version; }
    std::vector<VCardProperty>& Properties() { return m_properties; }
    const std::vector<VCardProperty>& Properties() const { return m_properties; }

    // The value as UTF-8 text, decoded (quoted-printable, character set) and
    // unescaped; a structured value is split into its components.
    std::string Text(const VCardProperty& property) const;
    std::vector<std::string> Components(const VCardProperty& property) const;
    // Sets a value from UTF-8 text, escaping and encoding it as the card's
    // version needs; the property is written anew.
    void SetText(VCardProperty& property, std::string_view text) const;
    void SetComponents(VCardProperty& property, const std::vector<std::string>& components) const;
    // Sets a value that is not text (a date, an address), written as given.
    void SetRawValue(VCardProperty& property, std::string_view value) const;
    // Adds a property before END:VCARD; parameters are raw "TYPE=HOME" texts.
    VCardProperty& AddProperty(const std::string& name, const std::vector<std::string>& parameters);
    void RemoveProperty(const VCardProperty& property);

private:
    bool Fail(std::string problem);
    std::string DecodedValue(const VCardProperty& property) const;
    void Encode(VCardProperty& property, std::string_view escapedUtf8) const;
    std::string Serialize(const VCardProperty& property) const;

    std::string m_prefix; // bytes before BEGIN:VCARD
    std::string m_suffix; // bytes after END:VCARD
    std::vector<VCardProperty> m_properties;
    std::string m_version;
    std::string m_lineEnd = "\r\n";
    std::string m_legacyCharset = "CP1252";
    std::string m_utf16; // the UTF-16 form the file had, if any
    std::string m_problem;
};

} // namespace contacts

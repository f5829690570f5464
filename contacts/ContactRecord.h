// One contact: the identifier of its desktop item and its 23 fields.
#pragma once

#include "contacts/ContactField.h"

#include <array>
#include <string>

namespace contacts {

class CContactRecord {
public:
    CContactRecord();
    CContactRecord(const CContactRecord&) = default;
    CContactRecord& operator=(const CContactRecord&) = default;
    virtual ~CContactRecord() = default;

    // Copies the identifier and every field's text and date.
    void Copy(const CContactRecord& other) { *this = other; }

    // Empty for a contact never stored on the desktop.
    const std::string& Identifier() const { return m_identifier; }
    void SetIdentifier(std::string identifier) { m_identifier = std::move(identifier); }

    // The field with index i, for 0 <= i < FIELD_COUNT.
    CContactField& Field(int index) { return m_fields.at(static_cast<std::size_t>(index)); }
    const CContactField& Field(int index) const {
        return m_fields.at(static_cast<std::size_t>(index));
    }
    const std::string& Key() const { return Field(KEY_FIELD).Text(); }

    bool operator==(const CContactRecord& other) const;

private:
    std::string m_identifier;
    std::array<CContactField, FIELD_COUNT> m_fields;
};

} // namespace contacts

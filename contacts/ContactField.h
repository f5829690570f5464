// One value of a contact: a text, or for the date field an OLE Automation date.
#pragma once

#include <string>

namespace contacts {

inline constexpr int FIELD_COUNT = 23;
inline constexpr int KEY_FIELD = 0;
inline constexpr int DATE_FIELD = 10;
// The longest text the device program reads from its store, in bytes.
inline constexpr std::size_t MAX_STORED_TEXT = 4095;

class CContactField {
public:
    explicit CContactField(int index = 0) : m_index(index) {}
    CContactField(const CContactField&) = default;
    CContactField& operator=(const CContactField&) = default;
    virtual ~CContactField() = default;

    int Index() const { return m_index; }
    bool IsDate() const { return m_index == DATE_FIELD; }

    // Bytes in the contact code page; may be empty. Used by the text fields.
    const std::string& Text() const { return m_text; }
    void SetText(std::string text) { m_text = std::move(text); }
    // Days since 30 December 1899, the fraction the time of day; 0.0 is no date.
    double Date() const { return m_date; }
    void SetDate(double date) { m_date = date; }

private:
    int m_index;
    std::string m_text;
    double m_date = 0.0;
};

} // namespace contacts

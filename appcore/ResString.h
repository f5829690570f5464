// CResString: one localised text, loaded by string id from the string module.
#pragma once

#include <QString>

class CStringModule;

class CResString {
public:
    CResString() = default;
    CResString(const QString& text) : m_text(text) {}
    virtual ~CResString() = default;

    // Replaces the text with string id of g_stringModule (the program's own table
    // while no module is set); true when the text is not empty. A missing id
    // leaves the text empty.
    bool Load(unsigned id);

    // The same from a given module.
    bool LoadFrom(const CStringModule& module, unsigned id);

    CResString& operator=(const QString& text) {
        m_text = text;
        return *this;
    }
    operator const QString&() const { return m_text; }
    const QString& Text() const { return m_text; }

private:
    QString m_text;
};

// The text of string id as CResString::Load finds it; empty when missing.
QString LoadResString(unsigned id);

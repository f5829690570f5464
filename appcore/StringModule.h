// A source of localised texts by string id: the program's own string table or a
// loaded language library.
#pragma once

#include <QChar>
#include <QString>
#include <memory>

class CStringModule {
public:
    virtual ~CStringModule() = default;

    // Copies at most size - 1 characters of string id into buffer and terminates
    // them, as the platform's string loader does; answers the number copied, 0 when
    // the module has no such string.
    int LoadString(unsigned id, QChar* buffer, int size) const;

    // The program's own string table.
    static const CStringModule& Own();

    // The language library in file path, or null when it cannot be loaded.
    static std::unique_ptr<CStringModule> LoadLibrary(const QString& path);

protected:
    // The whole text of string id; a null string when the module has none.
    virtual QString Find(unsigned id) const = 0;
};

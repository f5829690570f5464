// The user's language and the language library that the program's texts come from.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string_view>

class CStringModule;

using LANGID = std::uint16_t;

// The mapped language of the user; 0x0411 asks for the smaller Japanese fonts.
extern LANGID g_languageId;
// The module every CResString loads from: the language library, or the program's
// own table when there is none. Null until LoadLanguageLibrary has run.
extern const CStringModule* g_stringModule;

// The language a library is looked for in: six ids are kept, the others are
// mapped by their primary language, anything unknown stays as it is.
LANGID MapLanguageId(LANGID id);

// The language id of a POSIX locale name such as "de_CH.UTF-8"; English (United
// States) for "C", "POSIX" and names of no known language.
LANGID LanguageIdFromLocale(std::string_view locale);

// The user's default language, from LC_ALL, LC_MESSAGES or LANG, the first set.
LANGID UserDefaultLanguageId();

// "Kivo Transfer.exe.0407.MUI" for 0x0407.
QString LanguageLibraryName(LANGID id);

// The program's own directory, then the installed translations directory.
QStringList LanguageLibraryFolders();

// Sets g_languageId from the user's language and g_stringModule to the library
// of that language, found in the first folder that holds it, or to the program's
// own table. A library stays loaded until the process ends.
void LoadLanguageLibrary();
void LoadLanguageLibrary(LANGID userLanguage, const QStringList& folders);

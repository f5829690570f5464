// The user's locale, read once for the whole program from the environment in the
// order the C library reads it, without touching the process's own locale.
#pragma once

#include <string>

namespace platform {

enum class LocaleCategory {
    CharacterType, // LC_CTYPE: the character set of texts
    Messages,      // LC_MESSAGES: the language of what the user reads
};

// The locale name for the category: LC_ALL, then the category's own variable,
// then LANG, the first that is set and not empty; empty when none is.
std::string UserLocale(LocaleCategory category);

} // namespace platform

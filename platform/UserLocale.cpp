// Reading the user's locale from the environment.
#include "platform/UserLocale.h"

#include <cstdlib>

namespace platform {

std::string UserLocale(LocaleCategory category) {
    const char* own = category == LocaleCategory::CharacterType ? "LC_CTYPE" : "LC_MESSAGES";
    for (const char* name : {"LC_ALL", own, "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

} // namespace platform

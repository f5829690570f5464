// The skin's language, as the program last set them.
#include "skin/SkinContext.h"

namespace {

LANGID s_languageId = 0;

} // namespace

void CSkinContext::SetLanguageId(LANGID id) {
    s_languageId = id;
}

bool CSkinContext::Japanese() {
    return s_languageId == LANG_JAPANESE_ID;
}

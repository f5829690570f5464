// The skin's language and page rectangle, as the program last set them.
#include "skin/SkinContext.h"

namespace {

LANGID s_languageId = 0;
PageRect s_pageRect;

} // namespace

void CSkinContext::SetLanguageId(LANGID id) {
    s_languageId = id;
}

bool CSkinContext::Japanese() {
    return s_languageId == LANG_JAPANESE_ID;
}

void CSkinContext::SetPageRect(const PageRect& rect) {
    s_pageRect = rect;
}

const PageRect& CSkinContext::CurrentPageRect() {
    return s_pageRect;
}

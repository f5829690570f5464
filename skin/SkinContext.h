// CSkinContext: what the program tells the skin to paint by. The user's language
// gives the skin's texts their smaller Japanese fonts and the narrower caption
// inset. The program sets it at start-up and whenever it changes; the skin reads
// it on the user-interface thread.
#pragma once

#include "appcore/LanguageLibrary.h"

inline constexpr LANGID LANG_JAPANESE_ID = 0x0411;

class CSkinContext {
public:
    static void SetLanguageId(LANGID id);
    // The language set last is Japanese; false until one is set.
    static bool Japanese();
};

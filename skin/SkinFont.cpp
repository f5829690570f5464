// Skin fonts. Heights are cell heights, as the skin's layout was drawn for, so the
// pixel size is chosen to make ascent plus descent fit the height.
#include "SkinFont.h"

#include "AppCore.h"

#include <QFontMetrics>

SkinFontSpec SkinFont(int weight, int height, int japaneseHeight) {
    const bool japanese = g_languageId == LANG_JAPANESE_ID;
    return {QStringLiteral("Ms Sans Serif"), weight, japanese ? japaneseHeight : height, japanese};
}

QFont CreateSkinFont(const SkinFontSpec& spec) {
    QFont font(spec.face);
    if (spec.shiftJis)
        font.setFamilies(
            {spec.face, QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic")});
    font.setWeight(spec.weight >= FW_BOLD ? QFont::Bold : QFont::Normal);
    int pixels = spec.height;
    font.setPixelSize(pixels);
    while (pixels > 6 && QFontMetrics(font).height() > spec.height)
        font.setPixelSize(--pixels);
    return font;
}

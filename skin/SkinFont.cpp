// Skin fonts. Heights are cell heights, as the skin's layout was drawn for, so the
// pixel size is chosen to make ascent plus descent fit the height.
#include "SkinFont.h"

#include "AppCore.h"

#include <QFontDatabase>
#include <QFontMetrics>

namespace {

// The face itself where the system has it; otherwise a narrow sans serif, which
// keeps the captions within the widths the skin was drawn for.
QString FontFamily(const SkinFontSpec& spec) {
    QStringList candidates{spec.face};
    if (spec.shiftJis)
        candidates << QStringLiteral("Noto Sans CJK JP") << QStringLiteral("IPAGothic");
    candidates << QStringLiteral("DejaVu Sans Condensed")
               << QStringLiteral("Liberation Sans Narrow");
    for (const QString& family : candidates) {
        if (QFontDatabase::hasFamily(family))
            return family;
    }
    return spec.face;
}

} // namespace

SkinFontSpec SkinFont(int weight, int height, int japaneseHeight) {
    const bool japanese = g_languageId == LANG_JAPANESE_ID;
    return {QStringLiteral("Ms Sans Serif"), weight, japanese ? japaneseHeight : height, japanese};
}

QFont CreateSkinFont(const SkinFontSpec& spec) {
    QFont font(FontFamily(spec));
    font.setWeight(spec.weight >= FW_BOLD ? QFont::Bold : QFont::Normal);
    int pixels = spec.height;
    font.setPixelSize(pixels);
    while (pixels > 6 && QFontMetrics(font).height() > spec.height)
        font.setPixelSize(--pixels);
    return font;
}

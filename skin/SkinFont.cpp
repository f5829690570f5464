// Skin fonts. Heights are cell heights, as the skin's layout was drawn for, so the
// pixel size is chosen to make ascent plus descent fit the height.
#include "skin/SkinFont.h"

#include "skin/SkinContext.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>

namespace {

// The face itself where the system has it; otherwise a narrow sans serif, which
// keeps the captions within the widths the skin was drawn for.
QString FindFontFamily(const SkinFontSpec& spec) {
    QStringList candidates{spec.face};
    if (spec.shiftJis) {
        candidates << QStringLiteral("Noto Sans CJK JP") << QStringLiteral("IPAGothic");
    }
    candidates << QStringLiteral("DejaVu Sans Condensed")
               << QStringLiteral("Liberation Sans Narrow");
    for (const QString& family : candidates) {
        if (QFontDatabase::hasFamily(family)) {
            return family;
        }
    }
    return spec.face;
}

// Asking the system's font configuration is slow, and pages draw their texts on
// every repaint (during a copy, on every move of the progress bar): each face and
// each size is looked up once.
QString FontFamily(const SkinFontSpec& spec) {
    static QHash<QString, QString> families;
    const QString key = spec.face + (spec.shiftJis ? QStringLiteral("/jis") : QString());
    auto found = families.constFind(key);
    if (found == families.constEnd()) {
        found = families.insert(key, FindFontFamily(spec));
    }
    return *found;
}

int FitPixelSize(const QFont& base, int height) {
    static QHash<QString, int> sizes;
    const QString key =
        base.family() + u'/' + QString::number(base.weight()) + u'/' + QString::number(height);
    auto found = sizes.constFind(key);
    if (found != sizes.constEnd()) {
        return *found;
    }
    QFont font(base);
    int pixels = height;
    font.setPixelSize(pixels);
    while (pixels > 6 && QFontMetrics(font).height() > height) {
        font.setPixelSize(--pixels);
    }
    sizes.insert(key, pixels);
    return pixels;
}

} // namespace

SkinFontSpec SkinFont(int weight, int height, int japaneseHeight) {
    const bool japanese = CSkinContext::Japanese();
    return {QStringLiteral("Ms Sans Serif"), weight, japanese ? japaneseHeight : height, japanese};
}

QFont CreateSkinFont(const SkinFontSpec& spec) {
    QFont font(FontFamily(spec));
    font.setWeight(spec.weight >= FW_BOLD ? QFont::Bold : QFont::Normal);
    font.setPixelSize(FitPixelSize(font, spec.height));
    return font;
}

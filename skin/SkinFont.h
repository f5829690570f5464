// The fonts of the skin: a face, a weight and a height in pixels, with the
// smaller Japanese variant when the user's language is Japanese.
#pragma once

#include <QFont>
#include <QString>

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;

struct SkinFontSpec {
    QString face;
    int weight = FW_NORMAL;
    // Height of the character cell in pixels: ascent plus descent.
    int height = 0;
    // The Japanese (Shift-JIS) character set rather than the default one.
    bool shiftJis = false;

    bool operator==(const SkinFontSpec&) const = default;
};

// "Ms Sans Serif" of weight and height, or of japaneseHeight with the Japanese
// character set while the skin's language is Japanese.
SkinFontSpec SkinFont(int weight, int height, int japaneseHeight);

// A Qt font whose character cell is at most spec.height pixels high.
QFont CreateSkinFont(const SkinFontSpec& spec);

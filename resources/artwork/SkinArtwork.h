// The skin artwork: every bitmap and icon of the program, drawn in code.
#pragma once

#include <QImage>

namespace art {

// Bitmap id of the bitmap table, colour-keyed, `scale` pixels per point of its
// table size; null when unknown.
QImage DrawBitmap(int id, int scale = 1);

// Icon id at size x size pixels, with an alpha channel; null when unknown.
QImage DrawIcon(int id, int size);

} // namespace art

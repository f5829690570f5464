// Ids of the program's own resources: strings, skin bitmaps, icons and the tray
// menu. The tables behind them are the .def files beside this header.
#pragma once

#include <QRgb>

enum StringId : unsigned {
#define KIVO_STRING(name, id, text) name = id,
#include "resources/StringTable.def"
#undef KIVO_STRING
};

enum BitmapId : int {
#define KIVO_BITMAP(name, id, width, height) name = id,
#include "resources/BitmapTable.def"
#undef KIVO_BITMAP
};

enum IconId : int {
#define KIVO_ICON(name, id, size) name = id,
#include "resources/IconTable.def"
#undef KIVO_ICON
};

// The tray menu and the commands of its one popup.
inline constexpr int IDR_TRAY_MENU = 136;
inline constexpr int ID_TRAY_SHOW = 32771;
inline constexpr int ID_TRAY_EXIT = 32772;

// Pixels of this colour in a skin image are not drawn.
inline constexpr QRgb TRANSPARENT_KEY = qRgb(0, 255, 240);

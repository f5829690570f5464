// Loading the skin bitmaps and icons that are compiled into the program.
#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>

// Size of bitmap id as the bitmap table gives it; an empty size for an unknown id.
QSize BitmapSize(int id);

// Bitmap id (only its low 16 bits count) with the TRANSPARENT_KEY pixels made
// fully transparent; a null image when no bitmap has that id.
QImage LoadBitmapResource(int id);

// The bitmap exactly as stored, key colour included; a null image when unknown.
QImage LoadRawBitmapResource(int id);

// Icon id with all its sizes; a null icon when no icon has that id.
QIcon LoadIconResource(int id);

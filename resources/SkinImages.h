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

// The same bitmap for a screen of `pixelRatio` device pixels per point: above 1
// the artwork drawn at twice the pixels, marked with its own pixel ratio so that
// a painter draws it at the table size. The table-size image at 1 and below.
QImage LoadBitmapResource(int id, qreal pixelRatio);

// The bitmap exactly as stored, key colour included; a null image when unknown.
// `scale` 2 gives the artwork drawn at twice the pixels.
QImage LoadRawBitmapResource(int id, int scale = 1);

// Icon id with all its sizes; a null icon when no icon has that id.
QIcon LoadIconResource(int id);

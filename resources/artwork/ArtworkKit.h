// Drawing helpers of the skin artwork generator: canvases, glossy fills, the
// colour-keyed finish and the palette of the skin.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace art {

// The palette: dark glossy surfaces, orange accents, light checked faces.
inline const QColor kOrange{255, 138, 30};
inline const QColor kOrangeDark{214, 96, 8};
inline const QColor kOrangeLight{255, 196, 120};
inline const QColor kDarkTop{62, 67, 76};
inline const QColor kDarkBottom{22, 24, 28};
inline const QColor kLightTop{255, 255, 255};
inline const QColor kLightBottom{206, 211, 218};
inline const QColor kFrame{32, 35, 40};
inline const QColor kPageTop{138, 145, 154};
inline const QColor kPageBottom{104, 111, 120};
inline const QColor kGreyFace{84, 89, 96};

// A transparent canvas of width x height points to paint on with antialiasing,
// holding the points at the canvas scale (see SetCanvasScale) in pixels.
QImage NewCanvas(int width, int height);

// Pixels per point of the canvases made from now on: 2 draws the same artwork
// for a screen of twice the pixel density. 1 unless set.
void SetCanvasScale(int scale);

// A painter for canvas with antialiasing on.
void BeginPaint(QPainter& painter, QImage& canvas);

// Fills path with a vertical gradient from top to bottom and lays a soft white
// gloss over its upper half.
void FillGlossy(QPainter& painter, const QPainterPath& path, const QColor& top,
                const QColor& bottom, int glossAlpha = 70);

// Strokes path with a pen of colour and width, inside antialiasing.
void StrokePath(QPainter& painter, const QPainterPath& path, const QColor& colour, qreal width);

// Bold sans-serif font of the given pixel size.
QFont ArtFont(int pixelSize, bool bold = true, bool italic = false);

// Turns the canvas into a colour-keyed image: pixels that are mostly transparent
// become the transparent key, the rest are blended over backdrop and made opaque,
// so the edges suit the surface the image is drawn on.
QImage FinishKeyed(const QImage& canvas, const QColor& backdrop);

// Rounded rectangle path inset by half a pixel so a 1-pixel rim lands on pixels.
QPainterPath RoundedRect(const QRectF& rect, qreal radius);

} // namespace art

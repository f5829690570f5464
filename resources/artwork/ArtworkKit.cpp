// Drawing helpers of the skin artwork generator.
#include "resources/artwork/ArtworkKit.h"

#include "resources/ResourceIds.h"

#include <QLinearGradient>

namespace art {

namespace {
// Provides the steps of drawing a piece of artwork: make a canvas at the current scale, paint
// glossy shapes and outlines on it in points, then flatten it to opaque pixels with a key colour
// for the gaps. The scale is shared state that NewCanvas reads, so it must be set before a canvas
// is made; existing canvases keep theirs.
int g_canvasScale = 1;
} // namespace

void SetCanvasScale(int scale) {
    g_canvasScale = scale;
}

QImage NewCanvas(int width, int height) {
    QImage canvas(width * g_canvasScale, height * g_canvasScale,
                  QImage::Format_ARGB32_Premultiplied);
    // A painter on the canvas works in points, whatever the scale.
    canvas.setDevicePixelRatio(g_canvasScale);
    // A new QImage holds uninitialised pixels.
    canvas.fill(Qt::transparent);
    return canvas;
}

void BeginPaint(QPainter& painter, QImage& canvas) {
    painter.begin(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
}

void FillGlossy(QPainter& painter, const QPainterPath& path, const QColor& top,
                const QColor& bottom, int glossAlpha) {
    const QRectF box = path.boundingRect();
    QLinearGradient body(box.topLeft(), box.bottomLeft());
    body.setColorAt(0, top);
    body.setColorAt(1, bottom);
    painter.fillPath(path, body);

    // The gloss fades over the top half, while the fill stops at 48% of the height. With
    // glossAlpha 120 it goes from 120 towards 30.
    QLinearGradient gloss(box.topLeft(), QPointF(box.left(), box.center().y()));
    gloss.setColorAt(0, QColor(255, 255, 255, glossAlpha));
    gloss.setColorAt(1, QColor(255, 255, 255, glossAlpha / 4));
    QPainterPath upper;
    upper.addRect(QRectF(box.left(), box.top(), box.width(), box.height() * 0.48));
    painter.fillPath(path.intersected(upper), gloss);
}

void StrokePath(QPainter& painter, const QPainterPath& path, const QColor& colour, qreal width) {
    // Saved and restored so that the caller's pen and brush survive.
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.restore();
}

QFont ArtFont(int pixelSize, bool bold, bool italic) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

QImage FinishKeyed(const QImage& canvas, const QColor& backdrop) {
    // Sized in real pixels and without the canvas's pixel ratio; RGB32 carries no alpha.
    QImage out(canvas.size(), QImage::Format_RGB32);
    // Unpremultiplied colours, because blend multiplies by alpha itself; premultiplied ones would
    // come out too dark.
    const QImage source = canvas.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const int alpha = qAlpha(in[x]);
            // A keyed pixel is either drawn or not, so faint ones become the key colour and the
            // rest are mixed with the backdrop.
            if (alpha < 110) {
                line[x] = TRANSPARENT_KEY;
                continue;
            }
            auto blend = [alpha](int front, int back) {
                // Front 200 over back 100 at alpha 128 gives 38300 / 255 = 150.
                return (front * alpha + back * (255 - alpha)) / 255;
            };
            line[x] =
                qRgb(blend(qRed(in[x]), backdrop.red()), blend(qGreen(in[x]), backdrop.green()),
                     blend(qBlue(in[x]), backdrop.blue()));
        }
    }
    return out;
}

QPainterPath RoundedRect(const QRectF& rect, qreal radius) {
    QPainterPath path;
    // The half-point inset keeps a 1-point outline inside rect: edges 0 and 10 move to 0.5 and
    // 9.5, and the stroke covers 0 to 10.
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    return path;
}

} // namespace art

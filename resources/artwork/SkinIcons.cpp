// The program's icons: the program, the two tray states and the list rows.
#include "resources/ResourceIds.h"
#include "resources/artwork/ArtworkKit.h"
#include "resources/artwork/SkinArtwork.h"

namespace art {
namespace {

// Icons are drawn on a 16-unit grid and scaled to the size asked for.
QImage IconCanvas(int size, QPainter& painter, QImage& canvas) {
    // The canvas is assigned before the painter starts on it, because the painter draws into this
    // very object. Canvas and painter belong to the caller, who goes on painting after the return.
    canvas = NewCanvas(size, size);
    BeginPaint(painter, canvas);
    // The floating divisor keeps fractions: size 24 gives a factor of 1.5, while 48 gives 3. Line
    // widths in the drawing functions grow by the same factor.
    painter.scale(size / 16.0, size / 16.0);
    return canvas;
}

void DrawProgram(QPainter& painter) {
    const QPainterPath tile = RoundedRect(QRectF(0, 0, 16, 16), 3.5);
    FillGlossy(painter, tile, kOrangeLight, kOrangeDark, 80);
    QPainterPath arrows;
    arrows.moveTo(3.5, 6);
    arrows.lineTo(11.5, 6);
    // Each moveTo begins a new piece, so both shafts and both heads share one path and one stroke.
    arrows.moveTo(9, 3.5);
    arrows.lineTo(11.5, 6);
    arrows.lineTo(9, 8.5);
    arrows.moveTo(12.5, 10.5);
    arrows.lineTo(4.5, 10.5);
    arrows.moveTo(7, 8);
    arrows.lineTo(4.5, 10.5);
    arrows.lineTo(7, 13);
    StrokePath(painter, arrows, Qt::white, 1.6);
}

void DrawDevice(QPainter& painter, bool connected) {
    const QPainterPath body = RoundedRect(QRectF(2, 1, 11, 14), 2);
    FillGlossy(painter, body, connected ? kDarkTop : QColor(130, 134, 140),
               connected ? kDarkBottom : QColor(90, 94, 100), 60);
    painter.fillRect(QRectF(3.5, 3, 8, 7), connected ? kOrange : QColor(170, 174, 180));
    painter.setPen(Qt::NoPen);
    painter.setBrush(connected ? QColor(110, 220, 80) : QColor(230, 60, 50));
    // The status dot is painted last to cover the corner of the body. It reaches 12.5 + 3.2 =
    // 15.7, just inside the 16-unit grid.
    painter.drawEllipse(QPointF(12.5, 12.5), 3.2, 3.2);
    painter.setBrush(QColor(255, 255, 255, 150));
    painter.drawEllipse(QPointF(11.8, 11.7), 1, 1);
}

void DrawUpArrow(QPainter& painter) {
    QPainterPath arrow;
    arrow.moveTo(13, 13);
    // The shaft ends in the corner at (4, 4), where the two sides of the head meet, so the arrow
    // points to the upper left.
    arrow.lineTo(4, 4);
    arrow.moveTo(4, 10);
    arrow.lineTo(4, 4);
    arrow.lineTo(10, 4);
    StrokePath(painter, arrow, Qt::black, 2);
}

void DrawFolder(QPainter& painter) {
    QPainterPath folder;
    folder.moveTo(1, 3);
    folder.lineTo(6, 3);
    folder.lineTo(7.5, 4.5);
    folder.lineTo(15, 4.5);
    folder.lineTo(15, 14);
    folder.lineTo(1, 14);
    folder.closeSubpath();
    FillGlossy(painter, folder, QColor(255, 226, 110), QColor(226, 172, 30), 50);
    StrokePath(painter, folder, QColor(150, 105, 10), 1);
    // The outline runs along x 1 and 15 and covers half a unit inwards, so the highlight fills
    // just the space between, from 1.5 to 14.5.
    painter.fillRect(QRectF(1.5, 6, 13, 1), QColor(255, 245, 190));
}

void DrawDrive(QPainter& painter) {
    const QPainterPath body = RoundedRect(QRectF(1, 5, 14, 7), 1.5);
    FillGlossy(painter, body, QColor(214, 218, 224), QColor(140, 146, 154), 60);
    StrokePath(painter, body, QColor(70, 74, 80), 1);
    painter.fillRect(QRectF(3, 9, 6, 1), QColor(80, 84, 90));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(90, 220, 70));
    painter.drawEllipse(QPointF(12, 9.5), 1.1, 1.1);
}

void DrawDocument(QPainter& painter) {
    QPainterPath page;
    page.moveTo(3, 1);
    page.lineTo(10, 1);
    page.lineTo(13, 4);
    page.lineTo(13, 15);
    page.lineTo(3, 15);
    page.closeSubpath();
    painter.fillPath(page, Qt::white);
    StrokePath(painter, page, QColor(80, 84, 90), 1);
    QPainterPath ear;
    ear.moveTo(10, 1);
    ear.lineTo(10, 4);
    ear.lineTo(13, 4);
    // The fold is stroked after the white page, which would otherwise paint over it.
    StrokePath(painter, ear, QColor(80, 84, 90), 1);
    painter.setPen(QPen(QColor(150, 156, 165), 1));
    for (qreal y : {6.5, 8.5, 10.5, 12.5}) {
        painter.drawLine(QPointF(5, y), QPointF(11, y));
    }
}

} // namespace

QImage DrawIcon(int id, int size) {
    QImage canvas;
    // Declared after the canvas on purpose: locals are destroyed in reverse order, so on the early
    // return for an unknown id the painter ends while its canvas still exists.
    QPainter painter;
    IconCanvas(size, painter, canvas);
    switch (id) {
    case IDI_PROGRAM:
        DrawProgram(painter);
        break;
    case IDI_TRAY_CONNECTED:
        DrawDevice(painter, true);
        break;
    case IDI_TRAY_OFFLINE:
        DrawDevice(painter, false);
        break;
    case IDI_ROW_UP:
        DrawUpArrow(painter);
        break;
    case IDI_ROW_FOLDER:
        DrawFolder(painter);
        break;
    case IDI_ROW_DRIVE:
        DrawDrive(painter);
        break;
    case IDI_ROW_FILE:
        DrawDocument(painter);
        break;
    default:
        return {};
    }
    painter.end();
    // Icons skip FinishKeyed and keep their soft edges in the alpha channel; this format stores
    // colours not multiplied by alpha.
    return canvas.convertToFormat(QImage::Format_ARGB32);
}

} // namespace art

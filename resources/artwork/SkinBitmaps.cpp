// The skin bitmaps: the window background, tabs, push buttons, storage buttons,
// option boxes and the message box images.
#include "resources/ResourceIds.h"
#include "resources/artwork/ArtworkKit.h"
#include "resources/artwork/SkinArtwork.h"

#include <QRadialGradient>

namespace art {
namespace {

// Paints each skin bitmap in code and picks it by id. DrawBitmap sets the canvas scale, lets
// DrawBitmapInPoints choose a drawing routine with its size and state, then puts the scale back to
// 1. The routines work in points on a canvas of their own, end their painter and hand the canvas
// to FinishKeyed with the backdrop its edges are blended over. Face carries the state of page and
// storage buttons to FillFace, which alone turns it into colours. The canvas scale lives outside
// these routines, so it has to be set before a canvas is made.
enum class Face { Normal, Checked, Pressed, Disabled, Hover };

// Backdrops the keyed edges are blended over: the dark frame of the window and
// the metal of the page panel.
const QColor kFrameBackdrop{30, 33, 38};
// Close to the middle of the panel gradient, so one colour suits edges at different heights: the
// reds 138 of kPageTop and 104 of kPageBottom average 121, against 122 here.
const QColor kPageBackdrop{122, 129, 138};

// Cheap deterministic noise, so that the brushed metal is the same on every build.
class Noise {
public:
    // Returns 0 to range - 1. The range must be above zero, since it is the divisor of the
    // remainder.
    int Next(int range) {
        // Unsigned arithmetic wraps by definition, which the generator relies on; a signed state
        // would overflow with undefined behaviour.
        m_state = m_state * 1103515245u + 12345u;
        // The upper half of the state is used because the low bits of such a generator repeat
        // after very few steps; Next(2) on the raw state would simply alternate.
        return static_cast<int>((m_state >> 16) % static_cast<unsigned>(range));
    }

private:
    // The seed is fixed and DrawBackground makes a new Noise each time, so the normal and the
    // double-size background get the same streaks. An extra call to Next shifts the whole texture
    // after it.
    unsigned m_state = 20061109u;
};

// Draws one faint horizontal streak per point row of the area's bounding box, taking four numbers
// from noise for each row. The caller's generator goes on from where it stood, so two areas
// painted in turn get different streaks.
void DrawBrushedMetal(QPainter& painter, const QPainterPath& area, Noise& noise) {
    painter.save();
    // Streaks start up to 200 points left of the area and may run past its right side, so the clip
    // is what keeps them inside. The save and restore around it give the caller its own clip and
    // pen back.
    painter.setClipPath(area);
    const QRectF box = area.boundingRect();
    for (int y = static_cast<int>(box.top()); y < box.bottom(); ++y) {
        const int shade = noise.Next(2) ? 255 : 0;
        // The alpha stays between 6 and 13 of 255, so the white or black streaks only tint the
        // gradient below.
        painter.setPen(QColor(shade, shade, shade, 6 + noise.Next(8)));
        // Taken in a statement of its own, because C++ leaves the order of evaluating call
        // arguments open; two calls to Next within drawLine could swap their numbers between
        // compilers.
        const int start = static_cast<int>(box.left()) + noise.Next(static_cast<int>(box.width()));
        painter.drawLine(start - 200, y, start + 60 + noise.Next(300), y);
    }
    painter.restore();
}

void DrawGrille(QPainter& painter, int left, int top, int columns, int rows) {
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Odd rows move by 4, half the column pitch of 8, which staggers the holes. With left
            // 15, column 2 of row 1 lies at 15 + 16 + 4 = 35.
            const QPointF centre(left + column * 8 + (row % 2) * 4, top + row * 7);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(8, 9, 11));
            painter.drawEllipse(centre, 2.2, 2.2);
            painter.setBrush(QColor(255, 255, 255, 28));
            // The faint light spot sits below and to the right of the centre, so each hole looks
            // sunk into the surface.
            painter.drawEllipse(centre + QPointF(0.6, 0.9), 1.2, 1.0);
        }
    }
}

void DrawLed(QPainter& painter, QPointF centre, const QColor& colour) {
    QRadialGradient glow(centre, 6);
    glow.setColorAt(0, colour);
    glow.setColorAt(0.45, colour.darker(130));
    // The glow reaches alpha 0 at radius 6, the radius of the ellipse filled with it, so the lamp
    // fades out without a visible rim.
    glow.setColorAt(1, QColor(colour.red(), colour.green(), colour.blue(), 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, 6, 6);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.drawEllipse(centre + QPointF(-0.8, -0.8), 1.0, 1.0);
}

QImage DrawBackground() {
    QImage canvas = NewCanvas(675, 485);
    QPainter painter;
    BeginPaint(painter, canvas);
    Noise noise;

    QPainterPath whole;
    whole.addRect(QRectF(0, 0, 675, 485));
    FillGlossy(painter, whole, QColor(50, 54, 61), QColor(16, 18, 21), 0);
    DrawBrushedMetal(painter, whole, noise);

    // Tab rail: a glossy strip with an orange edge under the tabs.
    QPainterPath rail;
    // Painted after the metal so that the rail covers the streaks. Its 27 points equal the height
    // passed to DrawTab, and the orange edge follows directly below.
    rail.addRect(QRectF(0, 0, 675, 27));
    FillGlossy(painter, rail, QColor(44, 48, 54), QColor(20, 22, 26), 40);
    painter.fillRect(QRectF(0, 27, 675, 3), kOrange);
    painter.fillRect(QRectF(0, 30, 675, 1), kOrangeDark.darker(160));

    // Brand in the corner left of the tabs.
    painter.setFont(ArtFont(21, true, true));
    painter.setPen(kOrange);
    painter.drawText(QRectF(10, 0, 90, 27), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("kivo"));

    // The page panel with its orange rim.
    const QRectF panel(50, 33, 585, 416);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 90));
    // The shadow is the panel shape moved down by 2 and painted first; the rim then covers all but
    // its lower edge.
    painter.drawRoundedRect(panel.translated(0, 2), 12, 12);
    QPainterPath rim = RoundedRect(panel, 12);
    FillGlossy(painter, rim, kOrangeLight, kOrangeDark, 0);
    // Insetting by 3 leaves that much of the orange shape visible as the rim. The radius shrinks
    // by the same 3, from 12 to 9, to keep the corners parallel.
    QPainterPath metal = RoundedRect(panel.adjusted(3, 3, -3, -3), 9);
    FillGlossy(painter, metal, kPageTop, kPageBottom, 40);
    DrawBrushedMetal(painter, metal, noise);

    // Device details on both sides and along the bottom.
    DrawGrille(painter, 15, 90, 3, 40);
    DrawGrille(painter, 643, 90, 3, 40);
    DrawLed(painter, QPointF(25, 52), QColor(255, 150, 40));
    DrawLed(painter, QPointF(653, 52), QColor(120, 220, 90));
    painter.fillRect(QRectF(0, 455, 560, 1), QColor(255, 255, 255, 25));
    painter.setFont(ArtFont(12, true));
    painter.setPen(QColor(150, 156, 165));
    painter.drawText(QRectF(20, 456, 300, 29), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("KIVO  \u2022  MEDIA & NAVIGATION"));
    // Painting has to be finished before FinishKeyed reads the pixels; the other drawing routines
    // keep the same order.
    painter.end();
    return FinishKeyed(canvas, kFrameBackdrop);
}

// The tab outline: slanted sides that meet the neighbouring tabs.
QPainterPath TabPath(int width, int height, bool slantRight) {
    // Each slanted side spans 13 + 4 = 17 points: a tab 137 wide has its flat top from 17 to 120.
    // The control points at 0.55 and 0.45 of the slant bend the side into an S shape.
    const qreal slant = 13;
    QPainterPath path;
    path.moveTo(0.5, height);
    // The top edge lies at 0.5 so that a stroke of width 1 covers exactly the first row instead of
    // being half cut off by the canvas.
    path.cubicTo(slant * 0.55, height, slant * 0.45, 0.5, slant + 4, 0.5);
    if (slantRight) {
        path.lineTo(width - slant - 4, 0.5);
        path.cubicTo(width - slant * 0.45, 0.5, width - slant * 0.55, height, width - 0.5, height);
    } else {
        // Without the right slant the side is a straight vertical, also half a point inside the
        // canvas for the stroke.
        path.lineTo(width - 0.5, 0.5);
        path.lineTo(width - 0.5, height);
    }
    path.closeSubpath();
    return path;
}

void DrawInfoGlyph(QPainter& painter, QPointF centre, bool light) {
    painter.setPen(Qt::NoPen);
    // The disc is darker on the light checked face and brighter on the dark one, and the letter
    // changes with it to keep its contrast.
    painter.setBrush(light ? kOrangeDark : kOrange);
    painter.drawEllipse(centre, 7.5, 7.5);
    painter.setPen(light ? Qt::white : QColor(20, 22, 26));
    painter.setFont(ArtFont(12, true));
    painter.drawText(QRectF(centre.x() - 7.5, centre.y() - 8, 15, 16), Qt::AlignCenter,
                     QStringLiteral("i"));
}

QImage DrawTab(int width, int height, bool checked, bool slantRight, bool infoGlyph) {
    QImage canvas = NewCanvas(width, height);
    QPainter painter;
    BeginPaint(painter, canvas);
    const QPainterPath path = TabPath(width, height, slantRight);
    if (checked) {
        FillGlossy(painter, path, kLightTop, kLightBottom, 60);
        StrokePath(painter, path, QColor(255, 255, 255), 1);
        // The accent goes on after the outline so that it covers the white top stroke. At width
        // 137 it runs from 14 to 123, slightly beyond the flat top of the path.
        painter.fillRect(QRectF(14, 0, width - 28, 2), kOrange);
    } else {
        FillGlossy(painter, path, kDarkTop, kDarkBottom, 55);
        StrokePath(painter, path, QColor(96, 104, 115), 1);
    }
    if (infoGlyph) {
        // Dividing by 2.0 keeps the half point: height 27 gives 13.5, where integer division would
        // give 13. The checked state doubles as the light flag.
        DrawInfoGlyph(painter, QPointF(20, height / 2.0), checked);
    }
    painter.end();
    return FinishKeyed(canvas, kFrameBackdrop);
}

// The face of a page button: dark with an orange rim; lit orange when pressed or
// checked; flat grey when disabled.
void FillFace(QPainter& painter, const QPainterPath& rim, const QPainterPath& inner, Face face) {
    switch (face) {
    case Face::Pressed:
    case Face::Checked:
        // Here and in the other cases the rim is a full shape and the inner face is painted over
        // it; the reverse order would hide the face.
        FillGlossy(painter, rim, kOrangeDark, kOrangeDark.darker(130), 0);
        FillGlossy(painter, inner, kOrangeLight, kOrange, 90);
        break;
    case Face::Disabled:
        FillGlossy(painter, rim, QColor(112, 117, 124), QColor(92, 97, 104), 0);
        FillGlossy(painter, inner, kGreyFace.lighter(106), kGreyFace, 15);
        break;
    // Normal and Hover both end here, so a separate hover look needs a case of its own.
    default:
        FillGlossy(painter, rim, kOrange, kOrangeDark, 0);
        FillGlossy(painter, inner, kDarkTop, kDarkBottom, 60);
        break;
    }
}

// Push buttons of the page: a rounded glossy face in the colours of its state.
QImage DrawPushFace(int width, int height, qreal radius, Face face) {
    QImage canvas = NewCanvas(width, height);
    QPainter painter;
    BeginPaint(painter, canvas);
    const QRectF box(0, 0, width, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 70));
    painter.drawRoundedRect(box.adjusted(1, 2, -1, 0), radius, radius);
    const QPainterPath rim = RoundedRect(box.adjusted(0, 0, 0, -1), radius);
    // The rim shape ends 1 point above the bottom, so the inset there is 3 to leave the same
    // 2-point rim as on the other sides. The radius passed in has to be larger than 2.
    const QPainterPath inner = RoundedRect(box.adjusted(2, 2, -2, -3), radius - 2);
    FillFace(painter, rim, inner, face);
    painter.end();
    return FinishKeyed(canvas, kPageBackdrop);
}

void DrawDriveGlyph(QPainter& painter, const QColor& ink) {
    // The coordinates are fixed for the 33-point storage canvas and end above y 18, where
    // DrawStorage places the label; DrawCardGlyph follows the same limit.
    painter.setPen(QPen(ink, 1.4));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(8.5, 5.5, 16, 10), 2, 2);
    painter.drawLine(QPointF(11, 12.5), QPointF(19, 12.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawEllipse(QPointF(21.5, 12.5), 1.3, 1.3);
}

void DrawCardGlyph(QPainter& painter, const QColor& ink) {
    QPainterPath card;
    card.moveTo(11.5, 4.5);
    card.lineTo(19.5, 4.5);
    card.lineTo(22.5, 7.5);
    card.lineTo(22.5, 17.5);
    card.lineTo(11.5, 17.5);
    card.closeSubpath();
    StrokePath(painter, card, ink, 1.4);
    painter.setPen(QPen(ink, 1.2));
    // The contacts stop at x 19 because the cut corner of the card begins at 19.5.
    for (qreal x : {14.0, 16.5, 19.0}) {
        painter.drawLine(QPointF(x, 6.5), QPointF(x, 9));
    }
}

// Storage buttons: a square face with a drive or card glyph and its short name.
QImage DrawStorage(bool card, Face face) {
    QImage canvas = NewCanvas(33, 33);
    QPainter painter;
    BeginPaint(painter, canvas);
    const QPainterPath rim = RoundedRect(QRectF(0, 0, 33, 33), 7);
    const QPainterPath inner = RoundedRect(QRectF(2, 2, 29, 29), 5);
    FillFace(painter, rim, inner, face);
    QColor ink = Qt::white;
    // The lit orange face needs dark ink. Pressed gets the same face from FillFace but would keep
    // white ink here; DrawBitmapInPoints asks only for Normal, Checked and Disabled.
    if (face == Face::Checked) {
        ink = QColor(25, 27, 31);
    } else if (face == Face::Disabled) {
        ink = QColor(160, 165, 172);
    }
    if (card) {
        DrawCardGlyph(painter, ink);
    } else {
        DrawDriveGlyph(painter, ink);
    }
    painter.setPen(ink);
    painter.setFont(ArtFont(9, true));
    painter.drawText(QRectF(0, 18, 33, 12), Qt::AlignCenter,
                     card ? QStringLiteral("SD") : QStringLiteral("HDD"));
    painter.end();
    return FinishKeyed(canvas, kPageBackdrop);
}

QImage DrawOption(bool checked) {
    QImage canvas = NewCanvas(14, 14);
    QPainter painter;
    BeginPaint(painter, canvas);
    const QPainterPath box = RoundedRect(QRectF(0, 0, 14, 14), 3);
    if (checked) {
        FillGlossy(painter, box, kOrangeLight, kOrangeDark, 50);
        QPainterPath tick;
        tick.moveTo(3.5, 7.2);
        tick.lineTo(6, 10);
        tick.lineTo(10.8, 3.8);
        // The tick is an open path that is only stroked; filling it would make a triangle.
        StrokePath(painter, tick, Qt::white, 2);
    } else {
        FillGlossy(painter, box, QColor(250, 250, 251), QColor(214, 218, 224), 0);
        StrokePath(painter, box, QColor(70, 76, 84), 1);
    }
    painter.end();
    return FinishKeyed(canvas, kPageBackdrop);
}

// Message box background: an orange band with its glyph, a light text panel and
// a dark strip that carries the buttons.
QImage DrawBox(const QString& glyph, const QColor& bandTop, const QColor& bandBottom) {
    QImage canvas = NewCanvas(425, 165);
    QPainter painter;
    BeginPaint(painter, canvas);
    const QPainterPath outline = RoundedRect(QRectF(0, 0, 425, 165), 12);
    // The panel, strip and band are plain rectangles; this clip gives them the rounded corners of
    // the box.
    painter.setClipPath(outline);
    QPainterPath panel;
    panel.addRect(QRectF(0, 0, 425, 126));
    FillGlossy(painter, panel, QColor(252, 252, 253), QColor(226, 230, 235), 0);
    QPainterPath strip;
    strip.addRect(QRectF(0, 126, 425, 39));
    FillGlossy(painter, strip, kDarkTop, kDarkBottom, 45);
    painter.fillRect(QRectF(0, 126, 425, 2), kOrange);
    QPainterPath band;
    band.addRect(QRectF(0, 0, 78, 165));
    // The band comes after the panel, strip and orange line because it covers the left 78 points
    // of all three over the full height.
    FillGlossy(painter, band, bandTop, bandBottom, 70);
    painter.fillRect(QRectF(78, 0, 1, 165), kOrangeDark.darker(140));

    // Half of the 78-point band is 39, so the disc is centred across it.
    const QPointF centre(39, 58);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawEllipse(centre + QPointF(0, 2), 24, 24);
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, 24, 24);
    painter.setPen(kOrangeDark);
    painter.setFont(ArtFont(34, true));
    painter.drawText(QRectF(centre.x() - 24, centre.y() - 24, 48, 48), Qt::AlignCenter, glyph);
    // The outline pen is centred on the clip path, so with the clip still on the outer half of the
    // stroke would be lost.
    painter.setClipping(false);
    StrokePath(painter, outline, QColor(18, 20, 23), 1.5);
    painter.end();
    return FinishKeyed(canvas, QColor(60, 64, 70));
}

// Message box buttons: a glossy pill with a check mark or a cross.
QImage DrawBoxButton(bool yes, bool hover) {
    QImage canvas = NewCanvas(101, 33);
    QPainter painter;
    BeginPaint(painter, canvas);
    // A radius of 16 on a height of 33 rounds the ends almost to half circles; the inner face is
    // inset by 2 and its radius reduced to 14.
    const QPainterPath rim = RoundedRect(QRectF(0, 0, 101, 33), 16);
    const QPainterPath inner = RoundedRect(QRectF(2, 2, 97, 29), 14);
    FillGlossy(painter, rim, hover ? kOrangeLight : kOrange, kOrangeDark, 0);
    if (hover) {
        FillGlossy(painter, inner, QColor(96, 103, 114), QColor(44, 48, 54), 80);
    } else {
        FillGlossy(painter, inner, kDarkTop, kDarkBottom, 55);
    }
    QPainterPath mark;
    const QColor ink = yes ? QColor(120, 226, 92) : QColor(255, 92, 72);
    if (yes) {
        mark.moveTo(40, 17);
        mark.lineTo(47, 24);
        mark.lineTo(61, 9);
    } else {
        mark.moveTo(43, 9.5);
        mark.lineTo(58, 23.5);
        // A second moveTo starts a new subpath, so the two strokes of the cross are not joined by
        // a line.
        mark.moveTo(58, 9.5);
        mark.lineTo(43, 23.5);
    }
    // The dark stroke goes first and is 2 points wider, leaving a 1-point shade on either side of
    // the coloured mark.
    StrokePath(painter, mark, QColor(0, 0, 0, 120), 6);
    StrokePath(painter, mark, hover ? ink.lighter(120) : ink, 4);
    painter.end();
    // These values equal kFrameBackdrop but are separate, so a change to that constant does not
    // reach the box buttons.
    return FinishKeyed(canvas, QColor(30, 33, 38));
}

QImage DrawBitmapInPoints(int id) {
    // Sizes are in points and do not depend on the scale. They must agree with the bitmap table,
    // since WriteBitmap refuses an image of another size.
    switch (id) {
    case IDB_BACKGROUND:
        return DrawBackground();
    case IDB_WIDE_PUSH_DISABLED:
        return DrawPushFace(113, 32, 8, Face::Disabled);
    case IDB_WIDE_PUSH_PRESSED:
        return DrawPushFace(113, 32, 8, Face::Pressed);
    case IDB_WIDE_PUSH_NORMAL:
        return DrawPushFace(113, 32, 8, Face::Normal);
    case IDB_PUSH_DISABLED:
        return DrawPushFace(98, 32, 8, Face::Disabled);
    case IDB_PUSH_PRESSED:
        return DrawPushFace(98, 32, 8, Face::Pressed);
    case IDB_PUSH_NORMAL:
        return DrawPushFace(98, 32, 8, Face::Normal);
    case IDB_EXIT_CHECKED:
        // The three flags are checked, slantRight and infoGlyph. The exit and about tabs end in a
        // straight right side, while the ordinary tabs slant on both sides.
        return DrawTab(105, 27, true, false, false);
    case IDB_EXIT_NORMAL:
        return DrawTab(105, 27, false, false, false);
    case IDB_HDD_DISABLED:
        return DrawStorage(false, Face::Disabled);
    case IDB_HDD_CHECKED:
        return DrawStorage(false, Face::Checked);
    case IDB_HDD_NORMAL:
        return DrawStorage(false, Face::Normal);
    case IDB_TAB_CHECKED:
        return DrawTab(137, 27, true, true, false);
    case IDB_TAB_NORMAL:
        return DrawTab(137, 27, false, true, false);
    case IDB_BOX_HAND:
        return DrawBox(QStringLiteral("?"), kOrangeLight, kOrangeDark);
    case IDB_BOX_QUESTION:
        return DrawBox(QStringLiteral("?"), QColor(255, 178, 80), QColor(226, 120, 20));
    case IDB_BOX_EXCLAMATION:
        return DrawBox(QStringLiteral("!"), kOrangeLight, kOrangeDark);
    case IDB_NO_NORMAL:
        return DrawBoxButton(false, false);
    case IDB_NO_HOVER:
        return DrawBoxButton(false, true);
    case IDB_ABOUT_TAB_CHECKED:
        return DrawTab(127, 27, true, false, true);
    case IDB_ABOUT_TAB_NORMAL:
        return DrawTab(127, 27, false, false, true);
    case IDB_CARD_DISABLED:
        return DrawStorage(true, Face::Disabled);
    case IDB_CARD_CHECKED:
        return DrawStorage(true, Face::Checked);
    case IDB_CARD_NORMAL:
        return DrawStorage(true, Face::Normal);
    case IDB_OPTION_CHECKED:
        return DrawOption(true);
    case IDB_ARROW_DISABLED:
        return DrawPushFace(53, 40, 11, Face::Disabled);
    case IDB_ARROW_PRESSED:
        return DrawPushFace(53, 40, 11, Face::Pressed);
    case IDB_ARROW_NORMAL:
        return DrawPushFace(53, 40, 11, Face::Normal);
    case IDB_OPTION_NORMAL:
        return DrawOption(false);
    case IDB_OK_NORMAL:
        return DrawBoxButton(true, false);
    case IDB_OK_HOVER:
        return DrawBoxButton(true, true);
    default:
        // The null image has size 0 x 0, so an id without a case fails the size check of
        // WriteBitmap.
        return {};
    }
}

} // namespace

QImage DrawBitmap(int id, int scale) {
    // Must come before the drawing, because the scale applies only to canvases made afterwards.
    SetCanvasScale(scale);
    QImage image = DrawBitmapInPoints(id);
    // DrawIcon makes its canvas without setting a scale and counts on 1; a leftover 2 would double
    // its pixels.
    SetCanvasScale(1);
    return image;
}

} // namespace art

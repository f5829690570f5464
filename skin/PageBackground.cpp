// Page backgrounds and placement, and the skin background drawn to any size.
#include "skin/PageBackground.h"

#include "appcore/PageRect.h"
#include "resources/Resources.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <array>

namespace {

// The three spans of one axis: kept, stretched, kept. `from` in the skin image,
// `to` in the window, both in points.
struct Span {
    int from;
    int fromLength;
    int to;
    int toLength;
};

// Splits one axis so that only the band takes up the growth. For columns with the band 300 to 500,
// a skin of 675 and a length of 800, grown is 125: 0 to 300 stays, 300 to 500 becomes 325 long,
// and the last 175 move to 625 and end at 800.
std::array<Span, 3> Spans(int skinLength, const int (&band)[2], int length) {
    // A length below the skin's gives 0, so the spans are then copied one to one.
    const int grown = std::max(0, length - skinLength);
    const int middle = band[1] - band[0];
    return {{{0, band[0], 0, band[0]},
             {band[0], middle, band[0], middle + grown},
             {band[1], skinLength - band[1], band[1] + grown, skinLength - band[1]}}};
}

QImage StretchSkin(const QImage& skin, QSize size) {
    // Spans are in points but QImage::copy counts pixels, so the source values are multiplied by
    // this.
    const int scale = qRound(skin.devicePixelRatio());
    QImage out(size * scale, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(scale);
    out.fill(Qt::black);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto columns = Spans(SKIN_WINDOW_SIZE.width(), SKIN_STRETCH_COLUMNS, size.width());
    const auto rows = Spans(SKIN_WINDOW_SIZE.height(), SKIN_STRETCH_ROWS, size.height());
    for (const Span& row : rows) {
        for (const Span& column : columns) {
            QImage part = skin.copy(column.from * scale, row.from * scale,
                                    column.fromLength * scale, row.fromLength * scale);
            // The copied part carries the skin's ratio; with 1 it counts as plain pixels and the
            // target rectangle alone sets its drawn size.
            part.setDevicePixelRatio(1);
            painter.drawImage(QRect(column.to, row.to, column.toLength, row.toLength), part);
        }
    }
    return out;
}

} // namespace

QImage SkinBackground(QSize size, qreal pixelRatio) {
    const QImage skin = LoadBitmapResource(IDB_BACKGROUND, pixelRatio);
    if (skin.isNull() ||
        (size.width() <= SKIN_WINDOW_SIZE.width() && size.height() <= SKIN_WINDOW_SIZE.height())) {
        return skin;
    }
    // The window repaints the whole background on every update: the last one is
    // kept until the size or the screen changes.
    static QImage last;
    static QSize lastSize;
    // The first call always draws: lastSize starts out invalid and cannot equal a size that got
    // this far.
    if (lastSize != size || last.devicePixelRatio() != skin.devicePixelRatio()) {
        // If just one side has grown, the other is raised to the skin's: 800 x 400 is drawn as 800
        // x 485.
        last = StretchSkin(skin, size.expandedTo(SKIN_WINDOW_SIZE));
        lastSize = size;
    }
    return last;
}

void PaintPageBackground(QPainter& painter) {
    // Null when the painter draws on something other than a widget, such as an image.
    const auto* page = dynamic_cast<const QWidget*>(painter.device());
    if (page && !page->isWindow()) {
        const QWidget* window = page->window();
        // Shifts the window's image back by the page's place: for a page at (62, 37) it starts at
        // (-62, -37), so its point (62, 37) falls on the page's corner.
        painter.drawImage(-page->mapTo(window, QPoint(0, 0)),
                          SkinBackground(window->size(), page->devicePixelRatioF()));
        return;
    }
    const QImage background =
        LoadBitmapResource(IDB_BACKGROUND, page ? page->devicePixelRatioF() : 1.0);
    if (background.isNull()) {
        return;
    }
    const QPoint source(60, 35);
    painter.drawImage(
        QPoint(-PAGE_CLIENT_EDGE, -PAGE_CLIENT_EDGE),
        background.copy(QRect(source * qRound(background.devicePixelRatio()), background.size())));
}

void PlacePageWindow(QWidget& page, const PageRect& rect) {
    // The edge is taken off on both sides, so an area 565 wide gives a page 561 wide.
    page.setGeometry(rect.left + PAGE_CLIENT_EDGE, rect.top + PAGE_CLIENT_EDGE,
                     rect.Width() - 2 * PAGE_CLIENT_EDGE, rect.Height() - 2 * PAGE_CLIENT_EDGE);
}

// Page backgrounds and placement.
#include "skin/PageBackground.h"

#include "appcore/PageRect.h"
#include "resources/Resources.h"

#include <QPainter>
#include <QWidget>

void PaintPageBackground(QPainter& painter) {
    const QImage background = LoadBitmapResource(IDB_BACKGROUND);
    if (background.isNull()) {
        return;
    }
    const QPoint source(60, 35);
    painter.drawImage(QPoint(-PAGE_CLIENT_EDGE, -PAGE_CLIENT_EDGE), background,
                      QRect(source, background.size()));
}

void PlacePageWindow(QWidget& page, const PageRect& rect) {
    page.setGeometry(rect.left + PAGE_CLIENT_EDGE, rect.top + PAGE_CLIENT_EDGE,
                     rect.Width() - 2 * PAGE_CLIENT_EDGE, rect.Height() - 2 * PAGE_CLIENT_EDGE);
}

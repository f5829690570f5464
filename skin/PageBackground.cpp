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
    painter.drawImage(QPoint(-kPageClientEdge, -kPageClientEdge), background,
                      QRect(source, background.size()));
}

void PlacePageWindow(QWidget& page, const PageRect& rect) {
    page.setGeometry(rect.left + kPageClientEdge, rect.top + kPageClientEdge,
                     rect.Width() - 2 * kPageClientEdge, rect.Height() - 2 * kPageClientEdge);
}

// Page backgrounds and placement.
#include "PageBackground.h"

#include "AppCore.h"
#include "Resources.h"

#include <QPainter>
#include <QWidget>

void PaintPageBackground(QPainter& painter) {
    const QImage background = LoadBitmapResource(IDB_BACKGROUND);
    if (background.isNull())
        return;
    const QPoint source(60, 35);
    painter.drawImage(QPoint(-kPageClientEdge, -kPageClientEdge), background,
                      QRect(source, background.size()));
}

void PlacePageWindow(QWidget& page) {
    page.setGeometry(g_pageRect.left + kPageClientEdge, g_pageRect.top + kPageClientEdge,
                     g_pageRect.Width() - 2 * kPageClientEdge,
                     g_pageRect.Height() - 2 * kPageClientEdge);
}

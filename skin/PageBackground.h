// The background every page paints: the part of the main window's skin image
// that lies under the page.
#pragma once

class QPainter;
class QWidget;
struct PageRect;

// Width of the sunken edge around a page's client area, which is never painted:
// the main window's background shows there.
inline constexpr int PAGE_CLIENT_EDGE = 2;

// Draws the skin background into a page's client area, its point (60, 35) at the
// page's (-2, -2), so the page continues the main window's image without a seam.
void PaintPageBackground(QPainter& painter);

// Places a page's client area inside `area` (main-window client coordinates),
// within its sunken edge.
void PlacePageWindow(QWidget& page, const PageRect& area);

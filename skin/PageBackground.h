// The background every page paints: the part of the main window's skin image
// that lies under the page, and that image drawn to the size of the window.
#pragma once

#include <QImage>
#include <QSize>

class QPainter;
class QWidget;
struct PageRect;

// Width of the sunken edge around a page's client area, which is never painted:
// the main window's background shows there.
inline constexpr int PAGE_CLIENT_EDGE = 2;

// The skin size of the main window: its least and its first size.
inline constexpr QSize SKIN_WINDOW_SIZE{675, 485};
// The size of a page's client area in a window of the skin size.
inline constexpr QSize SKIN_PAGE_SIZE{561, 401};

// The main window's skin background for a client area of `size` points on a
// screen of `pixelRatio`: the skin image itself at its own size; larger, its
// corners and edges kept as drawn and only the plain bands between them
// stretched (see SKIN_STRETCH_COLUMNS, SKIN_STRETCH_ROWS). Below the skin size
// the image is cut, never shrunk.
QImage SkinBackground(QSize size, qreal pixelRatio);

// The bands of the skin image (in its points, start and end) that stretch when
// the window grows: across them the image holds no detail, only gradients,
// brushed metal and straight rims.
inline constexpr int SKIN_STRETCH_COLUMNS[2] = {300, 500};
inline constexpr int SKIN_STRETCH_ROWS[2] = {378, 440};

// Draws the skin background into a page's client area, so the page continues the
// main window's image without a seam: the window's background at its size, placed
// where the page lies in the window. A page without a window draws the image's
// point (60, 35) at its (-2, -2), as it would lie in a window of the skin size.
void PaintPageBackground(QPainter& painter);

// Places a page's client area inside `area` (main-window client coordinates),
// within its sunken edge.
void PlacePageWindow(QWidget& page, const PageRect& area);

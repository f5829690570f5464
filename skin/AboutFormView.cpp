// The About page. Positions are the main window's client coordinates less the
// page rectangle's corner, as for every page.
#include "skin/AboutFormView.h"

#include "appcore/StringModule.h"
#include "resources/Resources.h"
#include "skin/PageBackground.h"
#include "skin/SkinContext.h"
#include "skin/SkinFont.h"

#include <QPainter>

namespace {

// The version number always comes from the program's own table: a language
// library cannot change what version runs.
QString VersionText() {
    CResString number;
    number.LoadFrom(CStringModule::Own(), IDS_VERSION_NUMBER);
    return QStringLiteral("  ") + number.Text();
}

// Right and bottom are exclusive, but QRect's corners are inclusive, hence the -1: the title's 98
// to 223 becomes 125 wide and its 130 to 152 becomes 22 high, wherever the page lies.
QRect MainToPage(const PageRect& page, int left, int top, int right, int bottom) {
    return QRect(QPoint(left - page.left, top - page.top),
                 QPoint(right - page.left - 1, bottom - page.top - 1));
}

} // namespace

CAboutFormView::CAboutFormView(const PageRect& pageArea, QWidget* parent)
    : QWidget(parent), m_pageArea(pageArea) {}

void CAboutFormView::OnInitialUpdate() {
    PlacePageWindow(*this, m_pageArea);
    hide();
    m_title.Load(IDS_ABOUT);
}

QRect CAboutFormView::TitleRect() const {
    return MainToPage(m_pageArea, 98, 130, 223, 152);
}

QRect CAboutFormView::VersionLineRect(int line) const {
    // The lines are 23 high and touch: the first covers 189 to 211 and the second starts at 212.
    // Any index other than 0 gives the second.
    const int top = line == 0 ? 189 : 212;
    // The right edge of 0 is only a filler, replaced on the next line.
    QRect area = MainToPage(m_pageArea, 100, top, 0, top + 23);
    // This edge is in page coordinates, unlike the others. It lies beyond a page of the skin size,
    // 561 wide, so there the widget's own edge cuts the text.
    area.setRight(600 - 1);
    return area;
}

SkinFontSpec CAboutFormView::TitleFont() const {
    return SkinFont(FW_BOLD, 18, 16);
}

SkinFontSpec CAboutFormView::VersionFont() const {
    return SkinFont(FW_NORMAL, 16, 14);
}

// Loads its strings on each call, and so on each paint, while the title is loaded once in
// OnInitialUpdate.
QStringList CAboutFormView::VersionLines() const {
    const QString version = VersionText();
    CResString program;
    CResString usb;
    program.Load(IDS_PROGRAM_VERSION);
    usb.Load(IDS_USB_VERSION);
    return {program.Text() + version, usb.Text() + version};
}

void CAboutFormView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Comes first, since it would cover texts already drawn.
    PaintPageBackground(painter);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;

    painter.setPen(Qt::black);
    painter.setFont(CreateSkinFont(TitleFont()));
    painter.save();
    painter.setClipRect(TitleRect());
    painter.drawText(TitleRect(), flags, m_title);
    painter.restore();

    painter.setFont(CreateSkinFont(VersionFont()));
    const QStringList lines = VersionLines();
    for (int line = 0; line < lines.size(); ++line) {
        painter.save();
        painter.setClipRect(VersionLineRect(line));
        painter.drawText(VersionLineRect(line), flags, lines[line]);
        painter.restore();
    }
}

// Static texts over the skin: transparent background, own font and colour.
#include "skin/BmpStatic.h"

#include <QApplication>

namespace {

// Keeps a label's colour and font in members and hands them to QLabel after each change, the font
// through RecreateFont and the colour through the palette in Redraw.
constexpr int kMaxFaceName = 31;

} // namespace

CBmpStatic::CBmpStatic(QWidget* parent)
    : QLabel(parent), m_textColour(QApplication::palette().color(QPalette::WindowText)),
      m_font(QApplication::font()) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
    RecreateFont();
}

void CBmpStatic::SetTextColor(const QColor& colour) {
    m_textColour = colour;
    Redraw();
}

void CBmpStatic::SetBold(bool bold) {
    m_font.setWeight(bold ? QFont::Bold : QFont::Normal);
    RecreateFont();
    Redraw();
}

void CBmpStatic::SetFaceName(const QString& face) {
    m_font.setFamily(face.left(kMaxFaceName));
    RecreateFont();
    Redraw();
}

void CBmpStatic::RecreateFont() {
    setFont(m_font);
}

void CBmpStatic::Redraw() {
    // Works on a copy of the current palette, so the label's other colours stay as they are.
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, m_textColour);
    setPalette(colours);
    repaint();
}

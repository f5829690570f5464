// The path line over a pane: a dark strip with the folder in light text.
#include "transfer/PathLine.h"

#include "skin/SkinFont.h"

#include <QPainter>

namespace {

// Keeps one path and draws it on a rounded, half-transparent strip, cut at the left where it is
// too wide. SetPath and resizeEvent both refresh the tooltip, since a new path or width can change
// whether the text is cut. Tooltip and painting take the text from ShownText, so they agree on the
// cut.
constexpr int kTextMargin = 4;
constexpr int kFontHeight = 12;
const QColor kStripColour(0, 0, 0, 110);
const QColor kTextColour(236, 238, 241);

} // namespace

CPathLine::CPathLine(QWidget* parent) : QWidget(parent) {
    setFont(CreateSkinFont(SkinFont(FW_NORMAL, kFontHeight, kFontHeight)));
}

void CPathLine::SetPath(const QString& path) {
    if (path == m_path) {
        return;
    }
    m_path = path;
    UpdateTip();
    update();
}

QRect CPathLine::TextRect() const {
    return rect().adjusted(kTextMargin, 0, -kTextMargin, 0);
}

QString CPathLine::ShownText() const {
    return fontMetrics().elidedText(m_path, Qt::ElideLeft, TextRect().width());
}

void CPathLine::UpdateTip() {
    // An empty string removes the tooltip once the whole path fits again.
    setToolTip(PathCut() ? m_path : QString());
}

void CPathLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateTip();
}

void CPathLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kStripColour);
    painter.drawRoundedRect(QRectF(rect()), 3, 3);
    painter.setPen(kTextColour);
    painter.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     ShownText());
}

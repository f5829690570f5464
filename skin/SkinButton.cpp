// Skin buttons: bitmap choice by state, the caption over the bitmap, the flat
// style and the hover tracking that follows the mouse.
#include "SkinButton.h"

#include "AppCore.h"
#include "Resources.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace {

// The hover notification comes this long after the mouse first moves over the button.
constexpr int kHoverMilliseconds = 1;
constexpr int kCaptionCellHeight = 18;
constexpr int kCaptionInset = 25;
constexpr int kJapaneseCaptionInset = 18;

} // namespace

CSkinButton::CSkinButton(QWidget* parent) : QAbstractButton(parent) {
    setMouseTracking(true);
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(kHoverMilliseconds);
    connect(&m_hoverTimer, &QTimer::timeout, this, &CSkinButton::OnMouseHover);
}

void CSkinButton::SetBitmaps(int normal, int checked, int disabled) {
    m_bmpNormal = normal;
    m_bmpChecked = checked;
    m_bmpDisabled = disabled;
}

void CSkinButton::SetStyle(int style) {
    m_style = style;
}

bool CSkinButton::MoveTo(int left, int top, int right, int bottom, bool repaint) {
    setGeometry(left, top, right - left, bottom - top);
    if (repaint)
        update();
    return true;
}

int CSkinButton::ChooseBitmap() const {
    const bool disabled = !isEnabled();
    switch (m_style) {
    case SKIN_TOGGLE:
        if (disabled && m_bmpDisabled != 0)
            return m_bmpDisabled;
        if (m_checked)
            return m_bmpChecked;
        if (m_hover && m_bmpHover != 0)
            return m_bmpHover;
        return m_bmpNormal;
    case SKIN_PUSH:
        if (disabled)
            return m_bmpDisabled;
        if (isDown())
            return m_bmpPressed;
        return m_hover ? m_bmpHover : m_bmpNormal;
    case SKIN_HOVER:
        return m_hover ? m_bmpHover : m_bmpNormal;
    default:
        return -1;
    }
}

QRect CSkinButton::CaptionRect(QSize bitmapSize) const {
    int left = 0;
    if (m_captionInset)
        left = g_languageId == LANG_JAPANESE_ID ? kJapaneseCaptionInset : kCaptionInset;
    const int top = (bitmapSize.height() - kCaptionCellHeight) / 2;
    return QRect(QPoint(left, top), QPoint(bitmapSize.width() - 1, bitmapSize.height() - 1));
}

SkinFontSpec CSkinButton::CaptionFont() const {
    return m_style == SKIN_PUSH ? SkinFont(FW_BOLD, 16, 14) : SkinFont(FW_BOLD, 18, 14);
}

QColor CSkinButton::CaptionColour() const {
    switch (m_style) {
    case SKIN_TOGGLE:
        return m_checked ? Qt::black : Qt::white;
    case SKIN_PUSH:
        return isDown() ? Qt::black : Qt::white;
    default:
        return palette().color(QPalette::ButtonText);
    }
}

void CSkinButton::paintEvent(QPaintEvent*) {
    if (!isVisible())
        return;
    QPainter painter(this);
    if (m_style == SKIN_FLAT) {
        DrawFlat(painter);
        return;
    }
    const int id = ChooseBitmap();
    const QImage bitmap = LoadBitmapResource(id);
    if (!bitmap.isNull()) {
        m_frame = RenderFrame(bitmap);
        m_shownBitmap = id;
    }
    if (!m_frame.isNull())
        painter.drawImage(0, 0, m_frame);
}

QImage CSkinButton::RenderFrame(const QImage& bitmap) const {
    QImage frame(bitmap.size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.drawImage(0, 0, bitmap);
    if (!m_caption.isEmpty()) {
        const QRect area = CaptionRect(bitmap.size());
        painter.setFont(m_style == SKIN_HOVER ? font() : CreateSkinFont(CaptionFont()));
        painter.setPen(CaptionColour());
        painter.setClipRect(area);
        painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, m_caption);
    }
    return frame;
}

void CSkinButton::DrawFlat(QPainter& painter) {
    const bool pressed = isDown();
    if (pressed)
        m_faceColour = kFlatFaceColour;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(m_faceColour);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    if (text().isEmpty())
        return;
    painter.setFont(font());
    const QSize extent = painter.fontMetrics().size(Qt::TextSingleLine, text());
    QRect area(QPoint(width() / 2 - extent.width() / 2, height() / 2 - extent.height() / 2),
               extent);
    if (pressed)
        area.translate(1, 1);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
    if (!isEnabled()) {
        painter.setPen(Qt::white);
        painter.drawText(area.translated(1, 1), Qt::TextSingleLine, text());
        painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
    } else {
        painter.setPen(Qt::black);
    }
    painter.drawText(area, Qt::TextSingleLine, text());
}

void CSkinButton::mouseMoveEvent(QMouseEvent* event) {
    if (!m_tracking) {
        m_hoverTimer.start();
        m_tracking = true;
    }
    QAbstractButton::mouseMoveEvent(event);
}

void CSkinButton::leaveEvent(QEvent* event) {
    OnMouseLeave();
    QAbstractButton::leaveEvent(event);
}

void CSkinButton::OnMouseHover() {
    m_faceColour = kFlatHoverColour;
    m_hover = true;
    update();
}

void CSkinButton::OnMouseLeave() {
    m_hoverTimer.stop();
    m_tracking = false;
    m_hover = false;
    m_faceColour = kFlatFaceColour;
    update();
}

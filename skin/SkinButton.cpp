// Skin buttons: bitmap choice by state, the caption over the bitmap, the flat
// style and the hover tracking that follows the mouse.
#include "skin/SkinButton.h"

#include "resources/Resources.h"
#include "skin/SkinButtonAccessible.h"
#include "skin/SkinContext.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// The hover notification comes this long after the mouse first moves over the button.
constexpr int kHoverMilliseconds = 1;
// The caption's top is set as if its line were this high; see CaptionRect.
constexpr int kCaptionCellHeight = 18;
constexpr int kCaptionInset = 25;
constexpr int kJapaneseCaptionInset = 18;
// The focus mark keeps this far from the caption's text, and from the edges of a
// button without a caption.
constexpr int kFocusMarkMargin = 3;

} // namespace

CSkinButton::CSkinButton(QWidget* parent) : QAbstractButton(parent) {
    CSkinButtonAccessible::Install();
    // Without tracking, Qt sends move events only while a mouse button is held, and hovering would
    // go unnoticed.
    setMouseTracking(true);
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(kHoverMilliseconds);
    connect(&m_hoverTimer, &QTimer::timeout, this, &CSkinButton::OnMouseHover);
}

// Stores only the ids and does not repaint; the new images appear with the next paint. For
// SKIN_TOGGLE a disabled id of 0 means there is no such image.
void CSkinButton::SetBitmaps(int normal, int checked, int disabled) {
    m_bmpNormal = normal;
    m_bmpChecked = checked;
    m_bmpDisabled = disabled;
}

void CSkinButton::SetStyle(int style) {
    m_style = style;
}

// Right and bottom are exclusive edges: 10 to 110 gives a width of 100.
bool CSkinButton::MoveTo(int left, int top, int right, int bottom, bool repaint) {
    setGeometry(left, top, right - left, bottom - top);
    if (repaint) {
        update();
    }
    return true;
}

// The order of the tests is the priority of the states. A toggle goes by disabled, checked, then
// hover, and a push button by disabled, pressed, then hover.
int CSkinButton::ChooseBitmap() const {
    const bool disabled = !isEnabled();
    switch (m_style) {
    case SKIN_TOGGLE:
        // Without a disabled image, a disabled toggle goes on to look like an enabled one in the
        // same state.
        if (disabled && m_bmpDisabled != 0) {
            return m_bmpDisabled;
        }
        if (m_checked) {
            return m_bmpChecked;
        }
        if (m_hover && m_bmpHover != 0) {
            return m_bmpHover;
        }
        return m_bmpNormal;
    case SKIN_PUSH:
        if (disabled) {
            // Unlike the toggle, a push button has no fallback: its ids are returned even when
            // they are 0.
            return m_bmpDisabled;
        }
        if (isDown()) {
            return m_bmpPressed;
        }
        return m_hover ? m_bmpHover : m_bmpNormal;
    case SKIN_HOVER:
        return m_hover ? m_bmpHover : m_bmpNormal;
    default:
        return -1;
    }
}

// Centres an 18-high line but lets the box run to the bottom, so taller glyphs are not cut at 18.
// A bitmap 40 high gives a top of 11. The inset moves only the left edge, so a centred caption
// shifts right by half of it.
QRect CSkinButton::CaptionRect(QSize bitmapSize) const {
    int left = 0;
    if (m_captionInset) {
        left = CSkinContext::Japanese() ? kJapaneseCaptionInset : kCaptionInset;
    }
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
    if (!isVisible()) {
        return;
    }
    QPainter painter(this);
    if (m_style == SKIN_FLAT) {
        DrawFlat(painter);
        return;
    }
    const int id = ChooseBitmap();
    // Drawn at the screen's pixel density: scaled up, the images and captions
    // would blur at 150 % and 200 %.
    const QImage bitmap = LoadBitmapResource(id, devicePixelRatioF());
    // Frame and id change together. When a state's image cannot be loaded, the last good frame is
    // drawn again, and nothing is drawn if there has been none.
    if (!bitmap.isNull()) {
        m_frame = RenderFrame(bitmap);
        m_shownBitmap = id;
    }
    if (m_frame.isNull()) {
        return;
    }
    if (!FocusMarkShown()) {
        painter.drawImage(0, 0, m_frame);
        return;
    }
    // Painting on the copy detaches it from m_frame, which stays free of the mark for later
    // paints.
    QImage marked = m_frame;
    QPainter markPainter(&marked);
    // Only where the skin is opaque, so the mark follows the image's outline.
    markPainter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    DrawFocusMark(markPainter, FocusMarkRect(marked.deviceIndependentSize().toSize()));
    markPainter.end();
    painter.drawImage(0, 0, marked);
}

QRect CSkinButton::FocusMarkRect(QSize frameSize) const {
    const QRect frame(QPoint(0, 0), frameSize);
    // SKIN_HOVER draws its caption in the widget's own font, so measuring with CaptionFont below
    // would not fit it.
    if (m_caption.isEmpty() || m_style == SKIN_HOVER) {
        // An outline drawn with a 1-wide pen reaches one pixel past its rectangle, hence the extra
        // -1: in a frame 40 wide it covers 3 to 36 and leaves 3 free on either side.
        return frame.adjusted(kFocusMarkMargin, kFocusMarkMargin, -kFocusMarkMargin - 1,
                              -kFocusMarkMargin - 1);
    }
    const QRect area = CaptionRect(frameSize);
    const QFontMetrics metrics(CreateSkinFont(CaptionFont()));
    // Needs the same area, font and alignment as the drawText in RenderFrame, or the mark would
    // not surround the text.
    const QRect text =
        metrics.boundingRect(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, m_caption);
    return text.adjusted(-kFocusMarkMargin, 0, kFocusMarkMargin, 1).intersected(frame);
}

void CSkinButton::DrawFocusMark(QPainter& painter, const QRect& area) const {
    // Black under white dots stays visible on the dark and the light images alike.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(area);
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    painter.drawRect(area);
}

QImage CSkinButton::RenderFrame(const QImage& bitmap) const {
    const qreal pixelRatio = devicePixelRatioF();
    const QSize size = bitmap.deviceIndependentSize().toSize();
    // The frame is in screen pixels: at 150 % a bitmap of 100 x 40 points gives 150 x 60. A bitmap
    // loaded at another density is scaled once, here.
    QImage frame(size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(pixelRatio);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), bitmap);
    if (!m_caption.isEmpty()) {
        const QRect area = CaptionRect(size);
        painter.setFont(m_style == SKIN_HOVER ? font() : CreateSkinFont(CaptionFont()));
        painter.setPen(CaptionColour());
        painter.setClipRect(area);
        painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, m_caption);
    }
    return frame;
}

void CSkinButton::DrawFlat(QPainter& painter) {
    const bool pressed = isDown();
    if (pressed) {
        // Pressing drops the hover colour, and the plain one stays after the release until
        // OnMouseHover runs again.
        m_faceColour = kFlatFaceColour;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(m_faceColour);
    // The half-pixel inset centres the 1-wide outline on whole pixels; otherwise antialiasing
    // would smear it over two.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    if (text().isEmpty()) {
        return;
    }
    painter.setFont(font());
    // The flat style shows the text of QAbstractButton, whereas the bitmap styles draw m_caption.
    const QSize extent = painter.fontMetrics().size(Qt::TextSingleLine, text());
    QRect area(QPoint(width() / 2 - extent.width() / 2, height() / 2 - extent.height() / 2),
               extent);
    if (pressed) {
        area.translate(1, 1);
    }
    if (FocusMarkShown()) {
        // Keeps the dots of the mark sharp.
        painter.setRenderHint(QPainter::Antialiasing, false);
        DrawFocusMark(painter, rect().adjusted(kFocusMarkMargin, kFocusMarkMargin,
                                               -kFocusMarkMargin - 1, -kFocusMarkMargin - 1));
    }
    if (!isEnabled()) {
        painter.setPen(Qt::white);
        // The white copy, one pixel right and down, must come before the grey text, which then
        // lies over it and looks engraved.
        painter.drawText(area.translated(1, 1), Qt::TextSingleLine, text());
        painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
    } else {
        painter.setPen(Qt::black);
    }
    painter.drawText(area, Qt::TextSingleLine, text());
}

void CSkinButton::mouseMoveEvent(QMouseEvent* event) {
    // Only the first move of a visit starts the timer. Starting it on every move would put the
    // hover off for as long as the mouse kept moving.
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

void CSkinButton::focusInEvent(QFocusEvent* event) {
    // A click that focuses the button shows no mark; Tab does. Focus that comes
    // back with the window keeps what the button showed before. A dialog that is
    // shown again tells its focus widget "Tab" before it has the focus: no mark.
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        m_focusMark = hasFocus();
        break;
    case Qt::MouseFocusReason:
        m_focusMark = false;
        break;
    default:
        break;
    }
    QAbstractButton::focusInEvent(event);
}

void CSkinButton::keyPressEvent(QKeyEvent* event) {
    // Any key shows the mark, even on a button that got its focus from a click.
    m_focusMark = true;
    update();
    QAbstractButton::keyPressEvent(event);
}

// Sets both signs of hovering: the face colour serves the flat style, m_hover the bitmap styles.
void CSkinButton::OnMouseHover() {
    m_faceColour = kFlatHoverColour;
    m_hover = true;
    update();
}

void CSkinButton::OnMouseLeave() {
    // A timer still running would fire after the mouse has gone and leave the button lit until the
    // next visit.
    m_hoverTimer.stop();
    // Lets the next mouse move start the hover timer again.
    m_tracking = false;
    m_hover = false;
    m_faceColour = kFlatFaceColour;
    update();
}

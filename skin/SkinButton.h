// CSkinButton: a button that paints itself from skin bitmaps chosen by its
// state, with a caption of its own over the image.
#pragma once

#include "skin/SkinFont.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QTimer>

enum SkinStyle : int {
    SKIN_FLAT = 0,   // a rounded rectangle in m_faceColour with the button text
    SKIN_TOGGLE = 1, // normal, checked, hover and disabled images
    SKIN_PUSH = 2,   // normal, pressed, hover and disabled images
    SKIN_HOVER = 3,  // normal and hover images
};

inline const QColor kFlatFaceColour{100, 200, 240};
inline const QColor kFlatHoverColour{167, 183, 134};

class CSkinButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CSkinButton(QWidget* parent = nullptr);

    void SetBitmaps(int normal, int checked, int disabled);
    void SetStyle(int style);
    // Moves the button to the rectangle (right and bottom just outside); true.
    bool MoveTo(int left, int top, int right, int bottom, bool repaint = true);

    // The bitmap id the button's state selects now.
    int ChooseBitmap() const;
    // The bitmap on the button's pixels since its last paint; -1 for none.
    int ShownBitmap() const { return m_shownBitmap; }
    // Where the caption is drawn over a bitmap of that size.
    QRect CaptionRect(QSize bitmapSize) const;
    SkinFontSpec CaptionFont() const;
    QColor CaptionColour() const;
    // True while the button has the focus and the user reached it or acted on it
    // by keyboard: then a focus mark is drawn within the skin.
    bool FocusMarkShown() const { return m_focusMark && hasFocus(); }
    // Where the focus mark goes on a frame of that size.
    QRect FocusMarkRect(QSize frameSize) const;

    // Set by the owner, which repaints the button after changing them.
    QColor m_faceColour = kFlatFaceColour;
    bool m_tracking = false;
    int m_bmpNormal = -1;
    int m_bmpChecked = -1;
    int m_bmpHover = -1;
    int m_bmpPressed = -1;
    int m_bmpDisabled = -1;
    bool m_checked = false;
    int m_style = SKIN_FLAT;
    bool m_hover = false;
    QString m_caption;
    bool m_captionInset = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnMouseHover();
    void OnMouseLeave();
    void DrawFlat(QPainter& painter);
    QImage RenderFrame(const QImage& bitmap) const;
    void DrawFocusMark(QPainter& painter, const QRect& area) const;

    QTimer m_hoverTimer;
    // What the button showed last: a state that names no bitmap keeps it.
    QImage m_frame;
    int m_shownBitmap = -1;
    bool m_focusMark = false;
};

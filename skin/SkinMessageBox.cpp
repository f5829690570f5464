// The skinned message box: background and buttons by style bits, text placed by
// its length, and the codes of the keys and buttons that end it.
#include "skin/SkinMessageBox.h"

#include "resources/Resources.h"
#include "skin/ControlId.h"

#include <QApplication>
#include <QBitmap>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

constexpr int kBoxWidth = 425;
constexpr int kBoxHeight = 165;
constexpr int kButtonTop = 130;
constexpr int kButtonBottom = 163;

QString AnswerName(int code) {
    switch (code) {
    case IDOK:
        return QStringLiteral("OK");
    case IDYES:
        return QStringLiteral("Yes");
    case IDNO:
        return QStringLiteral("No");
    default:
        return QStringLiteral("Cancel");
    }
}

} // namespace

CSkinMessageBox::CSkinMessageBox(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint), m_text(this), m_noButton(this),
      m_okButton(this), m_yesButton(this), m_cancelButton(this) {
    SetControlId(m_text, IDC_MESSAGE_TEXT);
    m_text.setWordWrap(true);
    m_text.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A message can be selected and copied, an address for instance.
    m_text.setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text.setFont(QFont(QStringLiteral("Ms Sans Serif"), 8));
    QPalette colours = m_text.palette();
    colours.setColor(QPalette::WindowText, Qt::black);
    m_text.setPalette(colours);
    for (auto [button, code] :
         {std::pair{&m_noButton, IDNO}, std::pair{&m_okButton, IDOK},
          std::pair{&m_yesButton, IDYES}, std::pair{&m_cancelButton, IDCANCEL}}) {
        SetControlId(*button, code);
        button->hide();
        // The images carry the buttons' words; assistive technology gets them here.
        button->setAccessibleName(AnswerName(code));
        connect(button, &QAbstractButton::clicked, this, [this, code = code] { done(code); });
    }
}

void CSkinMessageBox::InitDialog() {
    setFixedSize(kBoxWidth, kBoxHeight);
    CentreOverOwner();
    setWindowTitle(m_caption);
    m_text.setText(m_message);
    m_text.setGeometry(MessageRect(m_message.toLocal8Bit().size()));

    if ((m_flags & (MB_OKCANCEL | MB_YESNO)) == 0) {
        ShowButton(m_okButton, IDB_OK_NORMAL, IDB_OK_HOVER, 177, 278);
    } else {
        ShowButton(m_yesButton, IDB_OK_NORMAL, IDB_OK_HOVER, 120, 221);
        ShowButton(m_noButton, IDB_NO_NORMAL, IDB_NO_HOVER, 234, 335);
    }

    if (m_flags & MB_ICONHAND) {
        m_bkBitmap = IDB_BOX_HAND;
    } else if (m_flags & MB_ICONQUESTION) {
        m_bkBitmap = IDB_BOX_QUESTION;
    } else {
        m_bkBitmap = IDB_BOX_EXCLAMATION;
    }
    // The background's transparent corners are cut out of the window itself.
    const QImage background = LoadBitmapResource(m_bkBitmap);
    if (!background.isNull()) {
        setMask(QBitmap::fromImage(background.createAlphaMask()));
    }
}

int CSkinMessageBox::DoModal() {
    InitDialog();
    // Whatever had the focus gets it back: left to itself the window would give it
    // to its first enabled control, Exit while the page's are disabled, and one key
    // press could then end the program.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const int code = exec();
    RestoreFocus(focus);
    return code;
}

// A control the page disabled while the box was open is enabled again by the code
// that called the box, so its focus returns once that code has run.
void CSkinMessageBox::RestoreFocus(const QPointer<QWidget>& focus) {
    if (!focus) {
        return;
    }
    const auto restore = [focus] {
        if (focus && focus->isEnabled()) {
            focus->activateWindow();
            focus->setFocus(Qt::OtherFocusReason);
        }
    };
    if (focus->isEnabled()) {
        restore();
    } else {
        QTimer::singleShot(0, focus, restore);
    }
}

void CSkinMessageBox::ShowButton(CSkinButton& button, int normal, int hover, int left, int right) {
    button.m_bmpNormal = normal;
    button.m_bmpHover = hover;
    button.SetStyle(SKIN_HOVER);
    button.MoveTo(left, kButtonTop, right, kButtonBottom);
    button.show();
}

// A box without a parent belongs to the active window, as the platform's boxes do:
// it stays above it and is centred over it, or on the screen while that window is
// hidden or minimised.
void CSkinMessageBox::CentreOverOwner() {
    QWidget* owner = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    if (owner && !parentWidget() && owner != this) {
        winId();
        windowHandle()->setTransientParent(owner->windowHandle());
    }
    QRect area;
    if (owner && owner != this && owner->isVisible() && !owner->isMinimized()) {
        area = owner->frameGeometry();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    move(area.center() - rect().center());
}

CSkinButton* CSkinMessageBox::Button(int id) {
    switch (id) {
    case IDOK:
        return &m_okButton;
    case IDCANCEL:
        return &m_cancelButton;
    case IDYES:
        return &m_yesButton;
    case IDNO:
        return &m_noButton;
    default:
        return nullptr;
    }
}

int CSkinMessageBox::EscapeCode() const {
    if (m_flags & MB_YESNO) {
        return IDNO;
    }
    if (m_flags & MB_OKCANCEL) {
        return IDCANCEL;
    }
    return IDOK;
}

int CSkinMessageBox::DefaultCode() const {
    return (m_flags & (MB_YESNO | MB_OKCANCEL)) ? IDNO : IDOK;
}

int CSkinMessageBox::FocusedOrDefaultCode() const {
    for (int code : {IDOK, IDYES, IDNO, IDCANCEL}) {
        const CSkinButton* button = const_cast<CSkinMessageBox*>(this)->Button(code);
        if (button->isVisible() && button->hasFocus()) {
            return code;
        }
    }
    return DefaultCode();
}

QRect CSkinMessageBox::MessageRect(qsizetype byteLength) {
    if (byteLength > 160) {
        return QRect(90, 0, 315, 130);
    }
    if (byteLength > 140) {
        return QRect(90, 15, 315, 110);
    }
    if (byteLength > 120) {
        return QRect(90, 25, 315, 100);
    }
    return QRect(90, 45, 315, 80);
}

CSkinMessageBox* CSkinMessageBox::FindByCaption(const QString& caption) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<CSkinMessageBox*>(window);
        if (box && box->isVisible() && box->windowTitle() == caption) {
            return box;
        }
    }
    return nullptr;
}

void CSkinMessageBox::reject() {
    done(EscapeCode());
}

void CSkinMessageBox::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        done(EscapeCode());
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        done(FocusedOrDefaultCode());
        break;
    case Qt::Key_Y:
    case Qt::Key_N:
        if (m_flags & MB_YESNO) {
            done(event->key() == Qt::Key_Y ? IDYES : IDNO);
        } else {
            QDialog::keyPressEvent(event);
        }
        break;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CSkinMessageBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The box takes the keyboard at once, on its safe answer.
    activateWindow();
    if (CSkinButton* button = Button(DefaultCode()); button && button->isVisible()) {
        button->setFocus(Qt::OtherFocusReason);
    }
}

void CSkinMessageBox::paintEvent(QPaintEvent* event) {
    const QImage background = LoadBitmapResource(m_bkBitmap, devicePixelRatioF());
    if (background.isNull()) {
        QDialog::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, background);
}

int SkinMessageBox(const QString& message, const QString& caption, unsigned flags) {
    CSkinMessageBox box;
    box.m_caption = caption;
    box.m_message = message;
    box.m_flags = flags;
    return box.DoModal();
}

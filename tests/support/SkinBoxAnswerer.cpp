// Answering skinned message boxes in tests.
#include "SkinBoxAnswerer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>

// Filters the application's events, and when a skinned message box gets its Show event it records
// what the box displays and schedules the answer for the event loop. The answer is a function that
// ends the box with a click or a key, so test code blocked in a box gets past it. The filter works
// from construction to destruction.
CSkinBoxAnswerer::CSkinBoxAnswerer(Answer answer) : m_answer(std::move(answer)) {
    qApp->installEventFilter(this);
}

CSkinBoxAnswerer::CSkinBoxAnswerer(QList<int> replies)
    : CSkinBoxAnswerer([this](CSkinMessageBox& box) {
          int id = IDOK;
          if (box.m_flags & (MB_YESNO | MB_OKCANCEL)) {
              id = this->replies.isEmpty() ? IDNO : this->replies.takeFirst();
          }
          box.Button(id)->click();
      }) {
    // The delegated constructor has run by now. The lambda reads this list only when a box is
    // answered, so filling it here is early enough.
    this->replies = std::move(replies);
}

QStringList CSkinBoxAnswerer::Seen() const {
    QStringList seen;
    for (const ShownSkinBox& box : shown) {
        seen << box.caption + u'|' + box.text;
    }
    return seen;
}

CSkinBoxAnswerer::~CSkinBoxAnswerer() {
    qApp->removeEventFilter(this);
}

CSkinBoxAnswerer::Answer CSkinBoxAnswerer::Click(int buttonId) {
    return [buttonId](CSkinMessageBox& box) {
        QTest::mouseClick(box.Button(buttonId), Qt::LeftButton);
    };
}

CSkinBoxAnswerer::Answer CSkinBoxAnswerer::PressEscape() {
    return [](CSkinMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); };
}

bool CSkinBoxAnswerer::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<CSkinMessageBox*>(watched);
    if (box == nullptr || event->type() != QEvent::Show) {
        return false;
    }
    shown << ShownSkinBox{
        box->windowTitle(),
        box->MessageText().text(),
        box->m_flags,
        box->m_bkBitmap,
        box->Button(IDOK)->isVisibleTo(box),
        box->Button(IDYES)->isVisibleTo(box) && box->Button(IDNO)->isVisibleTo(box),
        bool(box->MessageText().textInteractionFlags() & Qt::TextSelectableByMouse),
        QThread::currentThread() == qApp->thread()};
    // The answer waits for the event loop because the box is still opening. The guarded pointer
    // turns null if the box is deleted first, and then nothing is answered.
    QPointer<CSkinMessageBox> open(box);
    QTimer::singleShot(0, this, [this, open] {
        if (open) {
            m_answer(*open);
        }
    });
    return false;
}

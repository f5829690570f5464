// Tests of the skinned message box: buttons and background by style bits, the
// codes that end it, the text's place by length and ending a box from outside.
#include "resources/Resources.h"
#include "skin/SkinButton.h"
#include "skin/SkinMessageBox.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>

namespace {

// Default title for RunBox, which also finds the open box by it.
const QString kCaption = QStringLiteral("Test caption");

// Runs SkinMessageBox and, once the box is open, acts on it; answers its code.
int RunBox(unsigned flags, const std::function<void(CSkinMessageBox&)>& act,
           const QString& caption = kCaption) {
    // Queued before the call below because SkinMessageBox() blocks until the box ends; the timer
    // fires inside the box's own event loop. The action must therefore end the box, or RunBox does
    // not return.
    QTimer::singleShot(0, [act, caption] {
        CSkinMessageBox* box = CSkinMessageBox::FindByCaption(caption);
        QVERIFY(box);
        act(*box);
    });
    return SkinMessageBox(QStringLiteral("Do you really want this?"), caption, flags);
}

void Click(CSkinMessageBox& box, int id) {
    CSkinButton* button = box.Button(id);
    // A failed QVERIFY returns from this helper only; the calling test goes on.
    QVERIFY(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

// Appearance is tested on a box set up with InitDialog() and never run, while the codes and the
// focus need RunBox and its event loop.
class TestSkinMessageBox : public QObject {
    Q_OBJECT
private slots:
    // Bit 1 or bit 4 brings the Yes and No buttons. With both set, as in 5, Escape answers 7 as
    // for 4 alone. Bit 0x10 picks background 168 and 0x20 picks 169; 0x30 holds both and gives
    // 168, so 0x10 wins.
    void buttonsAndBackgroundByFlags_data() {
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("yesNo");
        QTest::addColumn<int>("background");
        QTest::addColumn<int>("escape");
        QTest::newRow("0") << 0u << true << false << 170 << 1;
        QTest::newRow("ok/cancel") << 1u << false << true << 170 << 2;
        QTest::newRow("yes/no") << 4u << false << true << 170 << 7;
        QTest::newRow("both") << 5u << false << true << 170 << 7;
        QTest::newRow("0x10") << 0x10u << true << false << 168 << 1;
        QTest::newRow("0x20") << 0x20u << true << false << 169 << 1;
        QTest::newRow("0x30") << 0x30u << true << false << 168 << 1;
        QTest::newRow("yes/no 0x20") << 0x24u << false << true << 169 << 7;
    }
    void buttonsAndBackgroundByFlags() {
        QFETCH(unsigned, flags);
        QFETCH(bool, ok);
        QFETCH(bool, yesNo);
        QFETCH(int, background);
        QFETCH(int, escape);
        CSkinMessageBox box;
        // The fields must be filled before InitDialog(), which derives the title, the buttons and
        // the background from them. The box is then shown because a child of a hidden window is
        // never visible.
        box.m_caption = kCaption;
        box.m_message = QStringLiteral("Message");
        box.m_flags = flags;
        box.InitDialog();
        box.show();
        QCOMPARE(box.size(), QSize(425, 165));
        QCOMPARE(box.windowTitle(), kCaption);
        QCOMPARE(box.m_bkBitmap, background);
        QCOMPARE(box.EscapeCode(), escape);
        QCOMPARE(box.Button(IDOK)->isVisible(), ok);
        QCOMPARE(box.Button(IDYES)->isVisible(), yesNo);
        QCOMPARE(box.Button(IDNO)->isVisible(), yesNo);
        // Holds for flags 1 as well: ok/cancel is shown as Yes and No, and only the Escape code 2
        // recalls the cancel.
        QVERIFY(!box.Button(IDCANCEL)->isVisible());
        if (ok) {
            // OK covers x 177 to 277, overlapping the places of both Yes (120 to 220) and No (234
            // to 334), so it can only be shown without them.
            QCOMPARE(box.Button(IDOK)->geometry(), QRect(177, 130, 101, 33));
            QCOMPARE(box.Button(IDOK)->m_bmpNormal, int(IDB_OK_NORMAL));
            QCOMPARE(box.Button(IDOK)->m_bmpHover, int(IDB_OK_HOVER));
        } else {
            QCOMPARE(box.Button(IDYES)->geometry(), QRect(120, 130, 101, 33));
            QCOMPARE(box.Button(IDNO)->geometry(), QRect(234, 130, 101, 33));
            QCOMPARE(box.Button(IDYES)->m_bmpNormal, int(IDB_OK_NORMAL));
            QCOMPARE(box.Button(IDNO)->m_bmpNormal, int(IDB_NO_NORMAL));
            QCOMPARE(box.Button(IDNO)->m_bmpHover, int(IDB_NO_HOVER));
        }
        // The hover style is given to Yes only when it is used; otherwise it keeps the flat style.
        QCOMPARE(box.Button(IDYES)->m_style, yesNo ? int(SKIN_HOVER) : int(SKIN_FLAT));
        // The background's pixels are those of the chosen bitmap.
        const QImage shown = box.grab().toImage();
        const QImage expected = LoadBitmapResource(background);
        // Both points lie left of the message text, which starts at x 90, and of the buttons,
        // which start at 120, so nothing covers the background there.
        QCOMPARE(shown.pixel(20, 150), expected.pixel(20, 150));
        QCOMPARE(shown.pixel(39, 40), expected.pixel(39, 40));
    }

    // The codes are those of the Windows dialog buttons: 1 OK, 2 Cancel, 6 Yes, 7 No. For flags 1,
    // Escape gives 2 but Enter gives 7, because Enter presses the default button, which is No.
    void codeOfEachWayToEnd_data() {
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("code");
        QTest::newRow("escape, 0") << 0u << "escape" << 1;
        QTest::newRow("escape, yes/no") << 4u << "escape" << 7;
        QTest::newRow("escape, ok/cancel") << 1u << "escape" << 2;
        QTest::newRow("escape on a button, yes/no") << 4u << "escape on yes" << 7;
        QTest::newRow("cancel command, ok/cancel") << 1u << "reject" << 2;
        // Enter takes the safe answer unless the user moved to another button.
        QTest::newRow("enter, yes/no") << 4u << "enter" << 7;
        QTest::newRow("enter, ok/cancel") << 1u << "enter" << 7;
        QTest::newRow("enter, 0") << 0u << "enter" << 1;
        QTest::newRow("space, yes/no") << 4u << "space" << 7;
        QTest::newRow("tab to yes, enter") << 4u << "tab enter" << 6;
        QTest::newRow("y, yes/no") << 4u << "y" << 6;
        QTest::newRow("n, yes/no") << 4u << "n" << 7;
        QTest::newRow("y, question yes/no") << 0x24u << "y" << 6;
        // Y means nothing to an OK box; only the key after it ends the box.
        QTest::newRow("y then enter, 0") << 0u << "y enter" << 1;
        QTest::newRow("ok") << 0u << "ok" << 1;
        QTest::newRow("yes") << 4u << "yes" << 6;
        QTest::newRow("no") << 4u << "no" << 7;
        QTest::newRow("yes of ok/cancel") << 1u << "yes" << 6;
    }
    void codeOfEachWayToEnd() {
        QFETCH(unsigned, flags);
        QFETCH(QString, action);
        QFETCH(int, code);
        const int result = RunBox(flags, [action](CSkinMessageBox& box) {
            // QApplication::focusWidget() is null while no window of the program is active, and
            // several actions below send their keys to it.
            QVERIFY(QTest::qWaitForWindowActive(&box));
            if (action == u"escape") {
                QTest::keyClick(&box, Qt::Key_Escape);
            } else if (action == u"escape on yes") {
                QTest::keyClick(box.Button(IDYES), Qt::Key_Escape);
            } else if (action == u"reject") {
                box.reject();
            } else if (action == u"enter") {
                QTest::keyClick(&box, Qt::Key_Return);
            } else if (action == u"space") {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            } else if (action == u"tab enter") {
                // The focus starts on No, so a step backwards reaches Yes and Enter then answers
                // 6.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            } else if (action == u"y") {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y);
            } else if (action == u"n") {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_N);
            } else if (action == u"y enter") {
                QTest::keyClick(&box, Qt::Key_Y);
                // Shows that Y left the box open; the code alone could not tell, since the Enter
                // that follows answers 1 anyway.
                QVERIFY(box.isVisible());
                QTest::keyClick(&box, Qt::Key_Return);
            } else if (action == u"ok") {
                Click(box, IDOK);
            } else if (action == u"yes") {
                Click(box, IDYES);
            } else {
                Click(box, IDNO);
            }
        });
        QCOMPARE(result, code);
    }

    // The limits are 120, 140 and 160 bytes, each still belonging to the shorter class. Longer
    // text starts higher up: the first three rectangles all end at y 125, and the last fills 0 to
    // 130, where the buttons begin.
    void textPlacedByLengthInBytes_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QRect>("rect");
        const QRect shortRect(90, 45, 315, 80);
        const QRect medium(90, 25, 315, 100);
        const QRect longer(90, 15, 315, 110);
        const QRect longest(90, 0, 315, 130);
        QTest::newRow("empty") << QString() << shortRect;
        QTest::newRow("120") << QString(120, u'x') << shortRect;
        QTest::newRow("121") << QString(121, u'x') << medium;
        QTest::newRow("140") << QString(140, u'x') << medium;
        QTest::newRow("141") << QString(141, u'x') << longer;
        QTest::newRow("160") << QString(160, u'x') << longer;
        QTest::newRow("161") << QString(161, u'x') << longest;
        // 61 characters of two bytes each are 122 bytes.
        QTest::newRow("61 umlauts") << QString(61, u'\u00e4') << medium;
    }
    void textPlacedByLengthInBytes() {
        QFETCH(QString, message);
        QFETCH(QRect, rect);
        CSkinMessageBox box;
        box.m_message = message;
        box.InitDialog();
        // InitDialog() alone places the text, so the box need not be shown.
        QCOMPARE(box.MessageText().geometry(), rect);
        QCOMPARE(box.MessageText().text(), message);
    }

    void focusReturnsWhereItWasAfterABox_data() {
        QTest::addColumn<unsigned>("flags");
        QTest::newRow("ok") << 0u;
        QTest::newRow("yes/no") << 4u;
    }
    void focusReturnsWhereItWasAfterABox() {
        QFETCH(unsigned, flags);
        // A window whose first control is one a stray key press must not reach.
        QWidget window;
        QPushButton first(QStringLiteral("Exit"), &window);
        QLineEdit field(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(&first);
        layout->addWidget(&field);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field.setFocus();
        // Focus arrives through events, so it is awaited. The box has to open while the field
        // holds it, or there would be nothing to return to.
        QTRY_VERIFY(field.hasFocus());
        bool onSafeAnswer = false;
        RunBox(flags, [&](CSkinMessageBox& box) {
            // Only recorded here and checked after the box has ended: a QVERIFY failing at this
            // point would leave the lambda before Escape and keep the box open.
            onSafeAnswer = box.focusWidget() == box.Button(box.DefaultCode());
            // The page disables its controls while it works and the window's focus
            // falls to the first control still enabled.
            field.setEnabled(false);
            first.setFocus();
            QTest::keyClick(&box, Qt::Key_Escape);
        });
        // Starts out false, so this fails too if the action never ran.
        QVERIFY(onSafeAnswer);
        // As the page does once the box has returned.
        field.setEnabled(true);
        // The other button was given the window's focus while the box was open, so the field has
        // it again only if it was put back. That can take a few events, hence the wait.
        QTRY_VERIFY(field.hasFocus());
        QVERIFY(!first.hasFocus());
    }

    void boxIsFoundAndEndedByItsCaption() {
        const int result = RunBox(
            MB_YESNO,
            [](CSkinMessageBox&) {
                // A box is open at this moment, so the lookup must compare titles and not simply
                // answer the open one.
                QVERIFY(!CSkinMessageBox::FindByCaption(QStringLiteral("Other title")));
                CSkinMessageBox* box =
                    CSkinMessageBox::FindByCaption(QStringLiteral("Cancel title"));
                QVERIFY(box);
                // Ends the box through the pointer found by title, not the one passed in, and the
                // code given here is what SkinMessageBox() returns.
                box->done(IDNO);
            },
            QStringLiteral("Cancel title"));
        QCOMPARE(result, IDNO);
        // Once the box has ended, its title must no longer find it.
        QVERIFY(!CSkinMessageBox::FindByCaption(QStringLiteral("Cancel title")));
    }
};

QTEST_MAIN(TestSkinMessageBox)
#include "TestSkinMessageBox.moc"

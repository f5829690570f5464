// Tests of the skin button: the image shown for each style and state, hover
// tracking, the caption's place, font and colour.
#include "resources/Resources.h"
#include "skin/SkinButton.h"
#include "skin/SkinContext.h"
#include "skin/SkinFont.h"

#include <QAccessible>
#include <QtTest>

namespace {

// Counts pixels of area whose channels all lie within [low, high].
int CountPixels(const QImage& image, const QRect& area, int low, int high) {
    // The three channels are judged together, so with a range of 0 to 60 only near black counts
    // and with 200 to 255 only near white. A pure red pixel (255, 0, 0) falls in neither range.
    // The area has to lie inside the image.
    int count = 0;
    // QRect::bottom() and right() name the last row and column inside the rectangle, so the loops
    // include them.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int lowest = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
            const int highest = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
            count += lowest >= low && highest <= high;
        }
    }
    return count;
}

// Paints the button as the screen would and answers what it shows.
QImage Paint(CSkinButton& button) {
    // Grabbing runs the button's own painting, which also settles what ShownBitmap() answers.
    // Tests therefore call this after changing a state and before asking for the bitmap.
    return button.grab().toImage();
}

// True when every opaque pixel of bitmap id is on the button's image.
bool ShowsBitmap(const QImage& shown, int id) {
    // Both images are read at the same x and y from the top left corner, so the button must be at
    // least as large as the bitmap and be grabbed at a pixel ratio of 1.
    const QImage bitmap = LoadBitmapResource(id);
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            const QRgb pixel = bitmap.pixel(x, y);
            // Transparent and half transparent pixels are skipped because their colour on the
            // button depends on what lies beneath. RGB_MASK drops the alpha byte, leaving only the
            // colours to be compared.
            if (qAlpha(pixel) == 255 && (shown.pixel(x, y) & RGB_MASK) != (pixel & RGB_MASK)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Each test builds its own button on the stack, sets its fields directly or sends it events, and
// then reads its state or its painted pixels. The tests share only the host window and the
// language id, which is global to CSkinContext.
class TestSkinButton : public QObject {
    Q_OBJECT
private:
    // Parent of the buttons that are painted or take focus. They are destroyed at the end of their
    // test and detach themselves, so the host never deletes them. A button added to the visible
    // host stays hidden until its own show().
    QWidget m_host;

private slots:
    // The focus tests need more than a visible window: hasFocus() is true only inside the active
    // one, so activation is awaited as well.
    void initTestCase() {
        m_host.resize(300, 100);
        m_host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_host));
        QVERIFY(QTest::qWaitForWindowActive(&m_host));
    }
    // Runs after every data row too, so a language set by captionRect or captionFont does not
    // reach the next test.
    void cleanup() { CSkinContext::SetLanguageId(0); }

    // The button is painted twice per row: first with only checkedBefore applied, then with the
    // other states. This lets a row tell an image that was drawn from one that was merely left in
    // place.
    void imageForStyleAndState_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("hoverImage");
        QTest::addColumn<int>("disabledImage");
        QTest::addColumn<bool>("checkedBefore");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("hover");
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("shown");
        // Toggle tabs: normal 167, checked 166.
        QTest::newRow("toggle normal")
            << 1 << -1 << 0 << false << false << false << false << true << 167;
        QTest::newRow("toggle checked")
            << 1 << -1 << 0 << false << true << false << false << true << 166;
        // The checked image wins over hover: 175 is set and the mouse is over the button, yet 166
        // stays.
        QTest::newRow("toggle checked hovered")
            << 1 << 175 << 0 << false << true << true << false << true << 166;
        // Hover image -1 draws nothing new. The first paint is checked and shows 166, the second
        // is unchecked, and 166 remains although the normal image is 167.
        QTest::newRow("toggle hovered, no hover image keeps pixels")
            << 1 << -1 << 0 << true << false << true << false << true << 166;
        // Unlike -1, hover image 0 falls back to the normal image, so the 166 of the first paint
        // is replaced by 167.
        QTest::newRow("toggle hovered, hover image 0")
            << 1 << 0 << 0 << true << false << true << false << true << 167;
        QTest::newRow("toggle hovered, hover image")
            << 1 << 175 << 0 << false << false << true << false << true << 175;
        // Disabled image 0 means there is none, so a disabled toggle still follows its checked and
        // hover states: 166 here, 175 in the next row. With 161 set, the disabled image wins over
        // checked.
        QTest::newRow("toggle disabled, image 0, checked")
            << 1 << -1 << 0 << false << true << false << false << false << 166;
        QTest::newRow("toggle disabled, image 0, hovered")
            << 1 << 175 << 0 << false << false << true << false << false << 175;
        QTest::newRow("toggle disabled with image")
            << 1 << -1 << 161 << false << true << false << false << false << 161;
        // Push buttons: normal 157, pressed 156, disabled 155.
        QTest::newRow("push normal")
            << 2 << -1 << 155 << false << false << false << false << true << 157;
        QTest::newRow("push pressed")
            << 2 << -1 << 155 << false << false << false << true << true << 156;
        QTest::newRow("push checked is no state")
            << 2 << -1 << 155 << false << true << false << false << true << 157;
        QTest::newRow("push disabled")
            << 2 << -1 << 155 << false << false << false << false << false << 155;
        QTest::newRow("push hovered, no hover image keeps pixels")
            << 2 << -1 << 155 << false << false << true << false << true << 157;
        QTest::newRow("push hovered")
            << 2 << 154 << 155 << false << false << true << false << true << 154;
        // Hover buttons: normal 187, hover 188.
        QTest::newRow("hover normal")
            << 3 << 188 << -1 << false << true << false << true << false << 187;
        QTest::newRow("hover hovered")
            << 3 << 188 << -1 << false << false << true << false << true << 188;
    }
    void imageForStyleAndState() {
        QFETCH(int, style);
        QFETCH(int, hoverImage);
        QFETCH(int, disabledImage);
        QFETCH(bool, checkedBefore);
        QFETCH(bool, checked);
        QFETCH(bool, hover);
        QFETCH(bool, down);
        QFETCH(bool, enabled);
        QFETCH(int, shown);

        CSkinButton button(&m_host);
        button.SetStyle(style);
        // The hover style gets its normal image through the field alone. The constants chosen here
        // must have the numbers the table expects, such as 167 for IDB_TAB_NORMAL.
        if (style == SKIN_HOVER) {
            button.m_bmpNormal = IDB_OK_NORMAL;
        } else if (style == SKIN_PUSH) {
            button.SetBitmaps(IDB_PUSH_NORMAL, -1, disabledImage);
        } else {
            button.SetBitmaps(IDB_TAB_NORMAL, IDB_TAB_CHECKED, disabledImage);
        }
        // Set for every style, so the rows also show that a style without a pressed state ignores
        // it: the hover button that is down still shows 187.
        button.m_bmpPressed = IDB_PUSH_PRESSED;
        button.m_bmpHover = hoverImage;
        button.MoveTo(0, 0, 137, 40);
        button.show();
        button.m_checked = checkedBefore;
        // Puts an image on the button before the states change; the rows that keep the old pixels
        // depend on it.
        Paint(button);

        button.m_checked = checked;
        // Setting the field skips the mouse tracking and its delay, which have tests of their own
        // below.
        button.m_hover = hover;
        button.setDown(down);
        button.setEnabled(enabled);
        const QImage image = Paint(button);
        // The reported id and the pixels are checked separately, so a right id with a wrong
        // picture fails as well.
        QCOMPARE(button.ShownBitmap(), shown);
        QVERIFY(ShowsBitmap(image, shown));
    }

    void invisibleButtonPaintsNothing() {
        CSkinButton button(&m_host);
        button.SetStyle(SKIN_TOGGLE);
        button.SetBitmaps(IDB_TAB_NORMAL, IDB_TAB_CHECKED, 0);
        button.MoveTo(0, 0, 137, 27);
        button.hide();
        // render() is called on the same target before and after show(), so visibility is the only
        // difference between the two answers: -1 while hidden, then the normal image.
        QPixmap target(button.size());
        button.render(&target);
        QCOMPARE(button.ShownBitmap(), -1);
        button.show();
        button.render(&target);
        QCOMPARE(button.ShownBitmap(), int(IDB_TAB_NORMAL));
    }

    void hoverComesOneMillisecondAfterTheMouseEnters() {
        CSkinButton button(&m_host);
        button.SetStyle(SKIN_HOVER);
        button.m_bmpNormal = IDB_OK_NORMAL;
        button.m_bmpHover = IDB_OK_HOVER;
        button.MoveTo(10, 10, 111, 43);
        button.show();
        // The local point (5, 5) is inside the 111 by 43 button. The event carries the matching
        // global point too.
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&button, &move);
        // sendEvent() returns without running the event loop, so no timer can fire before these
        // two checks: tracking starts at once, hover does not. The wait below runs the loop and
        // lets the hover arrive.
        QVERIFY(button.m_tracking);
        QVERIFY(!button.m_hover);
        QTRY_VERIFY_WITH_TIMEOUT(button.m_hover, 1000);
        Paint(button);
        QCOMPARE(button.ShownBitmap(), int(IDB_OK_HOVER));

        // A further move while hovering must neither restart the tracking nor drop the hover.
        QApplication::sendEvent(&button, &move);
        QVERIFY(button.m_tracking && button.m_hover);

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
        QVERIFY(!button.m_tracking);
        QVERIFY(!button.m_hover);
        Paint(button);
        QCOMPARE(button.ShownBitmap(), int(IDB_OK_NORMAL));
    }

    void leavingBeforeTheHoverCancelsIt() {
        CSkinButton button(&m_host);
        button.SetStyle(SKIN_FLAT);
        button.show();
        QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), button.mapToGlobal(QPointF(1, 1)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&button, &move);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
        // Runs the event loop long enough for a hover still pending to arrive. Without this wait
        // the checks would pass even if leaving had cancelled nothing.
        QTest::qWait(20);
        QVERIFY(!button.m_hover);
        QCOMPARE(button.m_faceColour, kFlatFaceColour);
    }

    void pushCaptionTurnsBlackWhilePressed() {
        CSkinButton button(&m_host);
        button.SetStyle(SKIN_PUSH);
        button.SetBitmaps(IDB_PUSH_NORMAL, -1, IDB_PUSH_DISABLED);
        button.m_bmpPressed = IDB_PUSH_PRESSED;
        button.m_caption = QStringLiteral("Cancel");
        button.MoveTo(0, 0, 98, 32);
        button.show();
        const QRect caption = button.CaptionRect(QSize(98, 32));

        // Press and release are sent apart so that the button is still down when it is painted in
        // between.
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(40, 16));
        QCOMPARE(button.CaptionColour(), QColor(Qt::black));
        QImage image = Paint(button);
        QCOMPARE(button.ShownBitmap(), int(IDB_PUSH_PRESSED));
        // Asking for more than 20 near black pixels shows that the text was drawn dark without
        // depending on the exact shapes of the font.
        QVERIFY(CountPixels(image, caption, 0, 60) > 20);

        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 16));
        QCOMPARE(button.CaptionColour(), QColor(Qt::white));
        image = Paint(button);
        QCOMPARE(button.ShownBitmap(), int(IDB_PUSH_NORMAL));
        QVERIFY(CountPixels(image, caption, 200, 255) > 20);
    }

    void toggleCaptionIsBlackOnlyWhenChecked() {
        CSkinButton button(&m_host);
        button.SetStyle(SKIN_TOGGLE);
        QCOMPARE(button.CaptionColour(), QColor(Qt::white));
        button.m_checked = true;
        QCOMPARE(button.CaptionColour(), QColor(Qt::black));
    }

    void flatButtonPressedWhileHoveredTurnsBack() {
        CSkinButton button(&m_host);
        button.SetStyle(SKIN_FLAT);
        button.setText(QStringLiteral("Go"));
        button.MoveTo(0, 0, 80, 30);
        button.show();
        // The hover colour is set by hand, without m_hover, and it is the painting of the pressed
        // button that must put the face colour back. Pixel (10, 15) lies left of the centred text,
        // on the bare face.
        button.m_faceColour = kFlatHoverColour;
        button.setDown(true);
        const QImage image = Paint(button);
        QCOMPARE(button.m_faceColour, kFlatFaceColour);
        QCOMPARE(QColor(image.pixel(10, 15)), kFlatFaceColour);
    }

    void focusMarkShowsForTheKeyboardOnly_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("normal");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("size");
        QTest::newRow("tab with caption") << 1 << 167 << "Pictures" << QSize(137, 27);
        QTest::newRow("storage without caption") << 1 << 163 << "" << QSize(33, 33);
        QTest::newRow("flat") << 0 << -1 << "" << QSize(80, 30);
    }
    void focusMarkShowsForTheKeyboardOnly() {
        QFETCH(int, style);
        QFETCH(int, normal);
        QFETCH(QString, caption);
        QFETCH(QSize, size);
        // Created before the tested button so that it precedes it in the tab order; Tab pressed
        // here then moves the focus to the tested button.
        CSkinButton before(&m_host);
        CSkinButton button(&m_host);
        button.SetStyle(style);
        button.SetBitmaps(normal, -1, 0);
        button.m_caption = caption;
        button.setText(QStringLiteral("Go"));
        button.MoveTo(0, 0, size.width(), size.height());
        before.show();
        button.show();
        // Reference picture without focus. Later pictures are compared with it, so nothing but the
        // focus may change in between.
        const QImage unfocused = Paint(button);

        button.setFocus(Qt::MouseFocusReason);
        QVERIFY(button.hasFocus());
        QVERIFY(!button.FocusMarkShown());
        QCOMPARE(Paint(button), unfocused);

        before.setFocus(Qt::OtherFocusReason);
        QTest::keyClick(&before, Qt::Key_Tab);
        QVERIFY(button.hasFocus());
        QVERIFY(button.FocusMarkShown());
        const QImage marked = Paint(button);
        // The flat style has its mark at a fixed inset: a button of 80 by 30 gives QRect(3, 3, 73,
        // 23). The other styles are asked for theirs.
        const QRect mark = style == SKIN_FLAT ? QRect(3, 3, size.width() - 7, size.height() - 7)
                                              : button.FocusMarkRect(size);
        QVERIFY(mark.width() > 4 && mark.height() > 4);
        int changed = 0;
        for (int x = mark.left(); x <= mark.right(); ++x) {
            changed += marked.pixel(x, mark.top()) != unfocused.pixel(x, mark.top());
        }
        // A third of the top edge is enough, so a mark drawn with gaps passes. For the flat
        // button, 73 / 3 is 24, and at least 25 pixels must differ.
        QVERIFY2(changed > mark.width() / 3, qPrintable(QString::number(changed)));
        // Nothing changes outside the mark.
        QCOMPARE(marked.pixel(size.width() / 2, mark.top() + 1 + (style == SKIN_FLAT)),
                 unfocused.pixel(size.width() / 2, mark.top() + 1 + (style == SKIN_FLAT)));

        before.setFocus(Qt::MouseFocusReason);
        QVERIFY(!button.FocusMarkShown());
        QCOMPARE(Paint(button), unfocused);

        // A window shown again announces "Tab" to its focus widget before the
        // focus arrives with the window: that shows no mark.
        QFocusEvent announced(QEvent::FocusIn, Qt::TabFocusReason);
        // Sending the event calls the handler without moving the focus, which is still on the
        // other button. The real focus comes with setFocus() and its window reason, and that must
        // cancel the mark.
        QCoreApplication::sendEvent(&button, &announced);
        button.setFocus(Qt::ActiveWindowFocusReason);
        QVERIFY(button.hasFocus());
        QVERIFY(!button.FocusMarkShown());
    }

    void accessibleNameStateAndPress() {
        CSkinButton button(&m_host);
        button.SetStyle(SKIN_TOGGLE);
        button.m_caption = QStringLiteral("Videos");
        button.m_checked = true;
        button.show();
        // The interface belongs to Qt's accessibility cache and is not deleted here.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&button);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Button);
        // The name comes from m_caption until an accessible name is set, which then takes
        // precedence.
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Videos"));
        QVERIFY(face->state().checkable && face->state().checked);
        button.setAccessibleName(QStringLiteral("Video files"));
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Video files"));

        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        QAccessibleActionInterface* actions = face->actionInterface();
        QVERIFY(actions &&
                actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        // Counted right after doAction(), so the press must emit clicked before it returns. Once
        // the button is disabled the same action adds nothing and the count stays 1.
        QCOMPARE(clicked.size(), 1);
        button.setEnabled(false);
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.size(), 1);
    }

    // In these rows the top is half the bitmap's height, rounded down, less 9, and the rectangle
    // ends at the bitmap's bottom. Height 27 gives 13 - 9 = 4 and 27 - 4 = 23; height 14 gives -2
    // and 16. An inset moves the left edge to 25, or to 18 for Japanese, and narrows the width by
    // as much. Without an inset the language changes nothing.
    void captionRect_data() {
        QTest::addColumn<bool>("inset");
        QTest::addColumn<int>("language");
        QTest::addColumn<QSize>("bitmap");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("tab") << false << 0x0409 << QSize(137, 27) << QRect(0, 4, 137, 23);
        QTest::newRow("inset tab") << true << 0x0409 << QSize(127, 27) << QRect(25, 4, 102, 23);
        QTest::newRow("Japanese inset")
            << true << 0x0411 << QSize(127, 27) << QRect(18, 4, 109, 23);
        QTest::newRow("push") << false << 0x0411 << QSize(98, 32) << QRect(0, 7, 98, 25);
        QTest::newRow("arrow") << false << 0x0409 << QSize(53, 40) << QRect(0, 11, 53, 29);
        QTest::newRow("option") << false << 0x0409 << QSize(14, 14) << QRect(0, -2, 14, 16);
    }
    void captionRect() {
        QFETCH(bool, inset);
        QFETCH(int, language);
        QFETCH(QSize, bitmap);
        QFETCH(QRect, rect);
        CSkinContext::SetLanguageId(static_cast<LANGID>(language));
        // Needs no parent and is never shown, because CaptionRect() works from the size passed to
        // it and not from the button's geometry.
        CSkinButton button;
        button.m_captionInset = inset;
        QCOMPARE(button.CaptionRect(bitmap), rect);
    }

    // Japanese (0x0411) gives height 14 and the Shift-JIS flag for both styles. The other
    // languages listed keep the height of the style, 18 for toggle and 16 for push.
    void captionFont_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("shiftJis");
        QTest::newRow("toggle") << 1 << 0x0409 << 18 << false;
        QTest::newRow("toggle Japanese") << 1 << 0x0411 << 14 << true;
        QTest::newRow("push") << 2 << 0x0407 << 16 << false;
        QTest::newRow("push Japanese") << 2 << 0x0411 << 14 << true;
    }
    void captionFont() {
        QFETCH(int, style);
        QFETCH(int, language);
        QFETCH(int, height);
        QFETCH(bool, shiftJis);
        CSkinContext::SetLanguageId(static_cast<LANGID>(language));
        CSkinButton button;
        button.SetStyle(style);
        const SkinFontSpec font = button.CaptionFont();
        QCOMPARE(font.height, height);
        QCOMPARE(font.shiftJis, shiftJis);
        QCOMPARE(font.weight, FW_BOLD);
        // The font really created may be lower than the height asked for but not higher, or text
        // would outgrow the line planned for it.
        QVERIFY(QFontMetrics(CreateSkinFont(font)).height() <= height);
    }
};

QTEST_MAIN(TestSkinButton)
#include "TestSkinButton.moc"

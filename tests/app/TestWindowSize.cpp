// The main window at the skin size and larger, at the screen's pixel ratio (run
// once as is and once with QT_SCALE_FACTOR=2): nothing cut or outside the window,
// both panes readable, the skin drawn whole from its artwork at that ratio.
// Screenshots of each size are written for the eye, into KIVO_SCREENSHOT_DIR or
// the folder the test runs in.
#include "app/KivoApp.h"
#include "resources/Resources.h"
#include "skin/ControlId.h"
#include "skin/PageBackground.h"
#include "skin/SkinButton.h"
#include "skin/SkinFont.h"
#include "transfer/FileListCtrl.h"
#include "transfer/PathLine.h"
#include "transfer/TransferFormView.h"

#include <QHeaderView>
#include <QtTest>

namespace {

QRect InWindow(const QWidget& widget) {
    // Positions relative to a parent cannot be compared across nesting levels, so the top left
    // corner is mapped to the window and the size kept.
    return QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size());
}

QString Describe(const QWidget& widget) {
    // Each arg call fills the lowest-numbered marker still open, so the order of the calls must
    // follow the numbers. A result ends like "at 567,458 107x27".
    return QStringLiteral("%1 #%2 at %3,%4 %5x%6")
        .arg(QString::fromLatin1(widget.metaObject()->className()))
        .arg(ControlId(widget))
        .arg(InWindow(widget).x())
        .arg(InWindow(widget).y())
        .arg(widget.width())
        .arg(widget.height());
}

QDir ScreenshotFolder() {
    const QString named = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
    QDir dir(named.isEmpty() ? QDir::current().filePath(QStringLiteral("window-size-screenshots"))
                             : named);
    // Creates the folder itself with any missing parents, since saving an image does not create
    // folders.
    dir.mkpath(QStringLiteral("."));
    return dir;
}

} // namespace

// Each test builds a fresh dialog on a link without a device, shows it, changes its size and
// measures the result. The link is a member and so outlives the dialogs that refer to it.
class TestWindowSize : public QObject {
    Q_OBJECT
private:
    CNoDeviceLink m_link;

private slots:
    // Runs before every row; without a string module the captions come from the program's own
    // table, so their widths do not depend on the user's language.
    void init() { g_stringModule = nullptr; }

    void windowGrowsAndStaysWhole_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("skin size") << QSize(675, 485);
        QTest::newRow("desktop") << QSize(1280, 800);
        // Leaves the width at the minimum and changes the height alone, so the two directions are
        // tested apart.
        QTest::newRow("tall and narrow") << QSize(675, 900);
    }
    void windowGrowsAndStaysWhole() {
        QFETCH(QSize, size);
        CKivoTransferDlg window(m_link);
        window.OnInitDialog();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(size);
        // The window system may apply a resize later, so the size is polled. Measuring at once
        // could meet the old layout.
        QTRY_COMPARE(window.size(), size);
        CTransferFormView& page = *window.TransferPage();
        // The page takes up all the growth: it stays 114 narrower and 84 lower than the window,
        // which gives 561 x 401 at the skin size.
        QTRY_COMPARE(page.size(), size - QSize(114, 84));
        const qreal ratio = window.devicePixelRatioF();
        const QString name = QStringLiteral("window-%1x%2-at-%3x.png")
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(ratio);
        const QImage shot = window.grab().toImage();
        QVERIFY(shot.save(ScreenshotFolder().filePath(name)));
        // The picture is in device pixels: at ratio 2 a window of 675 x 485 gives 1350 x 970.
        QCOMPARE(shot.size(), size * ratio);

        // Every control shown lies inside the window, and the page's controls
        // inside the page and clear of each other.
        for (const QWidget* control : window.findChildren<QWidget*>()) {
            // Hidden controls may have any place, and a child that is a window of its own is not
            // bound to this one's area.
            if (control->isVisible() && !control->isWindow() &&
                control->parentWidget() != nullptr) {
                QVERIFY2(window.rect().contains(InWindow(*control)),
                         qPrintable(Describe(*control)));
            }
        }
        QList<const QWidget*> placed;
        // Direct children only: what lies inside a control, such as a list's header, overlaps that
        // control by nature.
        for (const QWidget* control : page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (control->isVisible()) {
                QVERIFY2(page.rect().contains(control->geometry()), qPrintable(Describe(*control)));
                // Each control is compared with those placed before it and then added, so every
                // pair is tested once and none with itself.
                for (const QWidget* other : placed) {
                    QVERIFY2(!control->geometry().intersects(other->geometry()),
                             qPrintable(Describe(*control) + QStringLiteral(" overlaps ") +
                                        Describe(*other)));
                }
                placed << control;
            }
        }

        // Every caption fits its button.
        for (const CSkinButton* button : window.findChildren<CSkinButton*>()) {
            if (!button->isVisible() || button->m_caption.isEmpty()) {
                continue;
            }
            const QRect area = button->CaptionRect(button->size());
            // The text has to be measured in the font that belongs to the button's style, because
            // the hover style uses the widget's font and the others the skin font.
            const QFontMetrics metrics(button->m_style == SKIN_HOVER
                                           ? button->font()
                                           : CreateSkinFont(button->CaptionFont()));
            QVERIFY2(metrics.horizontalAdvance(button->m_caption) <= area.width(),
                     qPrintable(Describe(*button) + u' ' + button->m_caption));
        }

        // Both panes share the room; once it is there, every column shows whole.
        const auto* pc = qobject_cast<CFileListCtrl*>(FindControl(page, IDC_PC_LIST));
        const auto* device = qobject_cast<CFileListCtrl*>(FindControl(page, IDC_DEVICE_LIST));
        QVERIFY(pc && device);
        // An odd width cannot be halved evenly, so a difference of one pixel is allowed.
        QVERIFY(qAbs(pc->width() - device->width()) <= 1);
        // The lists are 177 high at the skin height of 485 and take all the extra height: 800 -
        // 485 + 177 = 492.
        QCOMPARE(pc->height(), size.height() - 485 + 177);
        for (const CFileListCtrl* pane : {pc, device}) {
            const QHeaderView& header = *pane->header();
            const int end =
                header.sectionViewportPosition(COLUMN_TIME) + header.sectionSize(COLUMN_TIME);
            // Compares two yes-or-no values, so it demands both directions: at width 1280 the time
            // column must end inside the pane, and at 675 it must not.
            QCOMPARE(end <= pane->viewport()->width(), size.width() >= 1000);
        }
        for (int side : {PANE_PC, PANE_DEVICE}) {
            const CPathLine& line = page.PathLine(side);
            QCOMPARE(line.width(), (side == PANE_PC ? pc : device)->width());
            // QRect::bottom() is the last row inside the rectangle, so one is added. The path line
            // must touch its list with neither gap nor overlap.
            QCOMPARE(InWindow(line).bottom() + 1, InWindow(side == PANE_PC ? *pc : *device).top());
        }

        // The skin is drawn whole, from the artwork made for this pixel ratio:
        // the corners and edges as drawn, the stretched bands between them.
        const QImage skin = SkinBackground(size, ratio);
        QCOMPARE(skin.deviceIndependentSize().toSize(), size);
        // Four points near the corners, then one halfway along the top and one halfway down the
        // left side, where the artwork is stretched.
        const QPoint corners[] = {{40, 12},
                                  {size.width() - 22, 52},
                                  {30, size.height() - 15},
                                  {size.width() - 10, size.height() - 40},
                                  {size.width() / 2, 28},
                                  {8, size.height() / 2}};
        for (const QPoint point : corners) {
            // The points are in window units and both pictures in device pixels, hence the
            // scaling.
            const QPoint pixel = point * ratio;
            QCOMPARE(QColor(shot.pixel(pixel)), QColor(skin.pixel(pixel)));
        }
        // Artwork is asked for at scale 1 or 2; any ratio above 1 takes the larger one.
        const QImage artwork = LoadRawBitmapResource(IDB_BACKGROUND, ratio > 1 ? 2 : 1);
        // The point is scaled by the artwork's own width: artwork 1350 wide gives 2, so (40, 12)
        // is read at (80, 24). This ties the drawn skin to the resource, which comparing the
        // window with SkinBackground alone would not.
        QCOMPARE(QColor(skin.pixel(QPoint(40, 12) * ratio)),
                 QColor(artwork.pixel(QPoint(40, 12) * qRound(artwork.width() / 675.0))));
    }

    void skinSizeIsTheLeastAndTheFirst() {
        CKivoTransferDlg window(m_link);
        window.OnInitDialog();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(675, 485));
        QCOMPARE(window.minimumSize(), QSize(675, 485));
        QVERIFY(window.windowFlags() & Qt::WindowMaximizeButtonHint);
        // QWIDGETSIZE_MAX is Qt's value for no upper limit, so the window may grow freely.
        QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        window.resize(500, 300);
        // A size below the minimum is raised to it in both directions.
        QTRY_COMPARE(window.size(), QSize(675, 485));
        // Back from a larger size, everything returns to its skin-size place.
        window.resize(1000, 700);
        QTRY_COMPARE(window.size(), QSize(1000, 700));
        window.resize(675, 485);
        // The places below are exact only after the layout has settled at the old size; a rounding
        // step kept from the larger size would show up here.
        QTRY_COMPARE(window.size(), QSize(675, 485));
        QCOMPARE(window.Button(IDC_EXIT)->geometry(), QRect(567, 458, 107, 27));
        QCOMPARE(window.Button(IDC_ABOUT)->geometry(), QRect(547, 0, 127, 27));
        // This lies two pixels inside the page area from 60,35 to 625,440 on each side: 565 - 4 =
        // 561 wide and 405 - 4 = 401 high.
        QCOMPARE(window.TransferPage()->geometry(), QRect(62, 37, 561, 401));
    }
};

QTEST_MAIN(TestWindowSize)
#include "TestWindowSize.moc"

// Tests of the page background, the About page and the bitmap static.
#include "appcore/LanguageLibrary.h"
#include "appcore/PageRect.h"
#include "appcore/StringModule.h"
#include "resources/Resources.h"
#include "skin/AboutFormView.h"
#include "skin/BmpStatic.h"
#include "skin/PageBackground.h"
#include "skin/SkinContext.h"
#include "skin/SkinFont.h"

#include <QtTest>

namespace {

// Compares what pages and images show with figures worked out by hand and with the skin bitmap
// itself. The About page is built over kPageArea or a larger client area, placed by
// OnInitialUpdate, and then asked for its rectangles, fonts and texts, or grabbed as an image.
// Pixel tests take their reference from LoadBitmapResource or SkinBackground and shift it by the
// page's position in the window. The language id and the loaded string module are global, so init
// puts both back before a test. A slot ending in _data supplies the rows that the slot of the same
// name fetches.
const PageRect kPageArea = PageRect::OfClient(675, 485);

} // namespace

class TestSkinPages : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and every data row. Without it the Japanese
    // font row or the 0x0407 library would carry over, and results would depend on the order of
    // the tests.
    void init() {
        g_stringModule = nullptr;
        CSkinContext::SetLanguageId(0x0409);
    }

    void aboutPageIsPlacedAndLaidOut() {
        QWidget main;
        main.resize(675, 485);
        CAboutFormView about(kPageArea, &main);
        about.OnInitialUpdate();
        QVERIFY(about.isHidden());
        // The page keeps 62 pixels free on the left, 37 above, 52 on the right and 47 below: 675 -
        // 62 - 52 = 561 and 485 - 37 - 47 = 401.
        QCOMPARE(about.geometry(), QRect(62, 37, 561, 401));
        QCOMPARE(about.Title().Text(), QStringLiteral("About"));
        QCOMPARE(about.TitleRect().topLeft(), QPoint(38, 95));
        // QRect's bottom right is the last pixel inside, so the title is 162 - 38 + 1 = 125 wide
        // and 116 - 95 + 1 = 22 high.
        QCOMPARE(about.TitleRect().bottomRight(), QPoint(162, 116));
        QCOMPARE(about.VersionLineRect(0).topLeft(), QPoint(40, 154));
        QCOMPARE(about.VersionLineRect(1).topLeft(), QPoint(40, 177));
        // A line is 560 wide from x = 40, so it ends at 599, beyond the page's last column, 560.
        QCOMPARE(about.VersionLineRect(1).right(), 599);
    }

    void aboutFontsFollowTheLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("titleHeight");
        QTest::addColumn<int>("versionHeight");
        QTest::addColumn<bool>("shiftJis");
        QTest::newRow("English") << 0x0409 << 18 << 16 << false;
        QTest::newRow("Japanese") << 0x0411 << 16 << 14 << true;
    }
    void aboutFontsFollowTheLanguage() {
        QFETCH(int, language);
        QFETCH(int, titleHeight);
        QFETCH(int, versionHeight);
        QFETCH(bool, shiftJis);
        CSkinContext::SetLanguageId(static_cast<LANGID>(language));
        // The fonts are read without a call of OnInitialUpdate, so they must not come to depend on
        // it. The language id has to be set before the page is built.
        CAboutFormView about(kPageArea);
        QCOMPARE(about.TitleFont().height, titleHeight);
        QCOMPARE(about.TitleFont().weight, FW_BOLD);
        QCOMPARE(about.TitleFont().shiftJis, shiftJis);
        QCOMPARE(about.VersionFont().height, versionHeight);
        QCOMPARE(about.VersionFont().weight, FW_NORMAL);
        QCOMPARE(about.VersionFont().shiftJis, shiftJis);
    }

    void versionLinesKeepTheOwnVersionNumber() {
        LoadLanguageLibrary(0x0407, LanguageLibraryFolders());
        // Keeps the test from passing emptily: had the load left the program's own strings in use,
        // the lines below would say nothing about a foreign library.
        QVERIFY(g_stringModule != &CStringModule::Own());
        CAboutFormView about(kPageArea);
        about.OnInitialUpdate();
        QCOMPARE(about.Title().Text(), QStringLiteral("Info"));
        const QStringList lines = about.VersionLines();
        QCOMPARE(lines, (QStringList{QStringLiteral("Kivo Transfer Version  0.0.0.21"),
                                     QStringLiteral("USB-Version  0.0.0.21")}));
    }

    void pageBackgroundMeetsTheWindowWithoutSeam() {
        const QImage background = LoadBitmapResource(IDB_BACKGROUND);
        QWidget main;
        main.resize(675, 485);
        CAboutFormView about(kPageArea, &main);
        about.OnInitialUpdate();
        // OnInitialUpdate leaves the page hidden, so it is shown explicitly before it is grabbed.
        about.show();
        // Where the page shows no text its pixels are the window's own image.
        const QImage page = about.grab().toImage();
        // On a page of 561 by 401, 560 and 400 are the last column and row, so the first four
        // points are its corners.
        for (QPoint point : {QPoint(0, 0), QPoint(560, 0), QPoint(0, 400), QPoint(560, 400),
                             QPoint(300, 30), QPoint(20, 300)}) {
            // Turns a page point into a window point: with the page at (62, 37), its corner (560,
            // 400) lies at (622, 437) in the background.
            const QPoint inWindow = point + about.pos();
            QCOMPARE(QColor(page.pixel(point)), QColor(background.pixel(inWindow)));
        }
    }

    // Larger than the skin, the background keeps the skin's corners and edges
    // pixel for pixel where they lie, and stretches only the bands between them;
    // smaller, the skin is cut, never shrunk. At a pixel ratio of 2 the same holds
    // for the dense artwork.
    void skinBackgroundGrows_data() {
        // The rows grow both directions, by a lot and by a single pixel, then only the width and
        // only the height, so each axis is also checked while the other stays at the skin's size.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("desktop") << QSize(1280, 800) << 1.0;
        QTest::newRow("one pixel more") << QSize(676, 486) << 1.0;
        QTest::newRow("wider only") << QSize(900, 485) << 1.0;
        QTest::newRow("desktop at 200 %") << QSize(1280, 800) << 2.0;
        QTest::newRow("taller at 150 %") << QSize(675, 700) << 1.5;
    }
    void skinBackgroundGrows() {
        QFETCH(QSize, size);
        QFETCH(qreal, ratio);
        const QImage skin = LoadBitmapResource(IDB_BACKGROUND, ratio);
        // The factor comes from the loaded skin and not from `ratio`, because pixel positions need
        // a whole number and one row asks for 1.5.
        const int scale = qRound(skin.devicePixelRatio());
        const QImage grown = SkinBackground(size, ratio);
        QCOMPARE(grown.deviceIndependentSize().toSize(), size);
        QCOMPARE(grown.size(), size * scale);
        const QSize extra = size - SKIN_WINDOW_SIZE;
        // Each corner block, from the skin's point to the window's point.
        const QRect blocks[] = {
            QRect(0, 0, SKIN_STRETCH_COLUMNS[0], SKIN_STRETCH_ROWS[0]),
            QRect(SKIN_STRETCH_COLUMNS[1], 0, 675 - SKIN_STRETCH_COLUMNS[1], SKIN_STRETCH_ROWS[0]),
            QRect(0, SKIN_STRETCH_ROWS[1], SKIN_STRETCH_COLUMNS[0], 485 - SKIN_STRETCH_ROWS[1]),
            QRect(SKIN_STRETCH_COLUMNS[1], SKIN_STRETCH_ROWS[1], 675 - SKIN_STRETCH_COLUMNS[1],
                  485 - SKIN_STRETCH_ROWS[1])};
        for (const QRect& block : blocks) {
            // Only blocks beyond the second stretch line move. In a window of 1280 by 800 the
            // right blocks shift by 1280 - 675 = 605 and the lower ones by 800 - 485 = 315, while
            // the top left block stays where it is.
            const QPoint shift(block.left() >= SKIN_STRETCH_COLUMNS[1] ? extra.width() : 0,
                               block.top() >= SKIN_STRETCH_ROWS[1] ? extra.height() : 0);
            // Samples every fifth device pixel in each direction; x and y are already multiplied
            // by the scale, so the shift must be as well.
            for (int y = block.top() * scale; y <= block.bottom() * scale; y += 5) {
                for (int x = block.left() * scale; x <= block.right() * scale; x += 5) {
                    const QPoint to = QPoint(x, y) + shift * scale;
                    // QColor built from a pixel value ignores alpha, so only the colours are
                    // compared. QFAIL leaves the test at the first mismatch.
                    if (QColor(grown.pixel(to)) != QColor(skin.pixel(x, y))) {
                        QFAIL(qPrintable(QStringLiteral("skin pixel %1,%2 is not at %3,%4")
                                             .arg(x)
                                             .arg(y)
                                             .arg(to.x())
                                             .arg(to.y())));
                    }
                }
            }
        }
        // The orange rim under the tabs runs the whole width; the skin's left edge
        // runs the whole height.
        const QColor rim(skin.pixel(SKIN_STRETCH_COLUMNS[0] * scale, 28 * scale));
        // Here x counts window points, not device pixels, and is scaled on use; the walk crosses
        // both corners and the stretched band between them.
        for (int x = 0; x < size.width(); x += 7) {
            QCOMPARE(QColor(grown.pixel(x * scale, 28 * scale)).name(), rim.name());
        }
        // Stretched, the edge shows only shades its band of the skin holds.
        int darkest = 255;
        int lightest = 0;
        // Collects the range of brightness in the skin's own band, before stretching, in the
        // column two points from the left edge.
        for (int y = SKIN_STRETCH_ROWS[0] * scale; y < SKIN_STRETCH_ROWS[1] * scale; ++y) {
            darkest = std::min(darkest, QColor(skin.pixel(2 * scale, y)).value());
            lightest = std::max(lightest, QColor(skin.pixel(2 * scale, y)).value());
        }
        // The grown band ends lower by the added height, and with no added height it is the skin's
        // own band. The check allows one step beyond the range on either side.
        for (int y = SKIN_STRETCH_ROWS[0]; y < SKIN_STRETCH_ROWS[1] + extra.height(); y += 7) {
            const int shown = QColor(grown.pixel(2 * scale, y * scale)).value();
            QVERIFY2(shown >= darkest - 1 && shown <= lightest + 1,
                     qPrintable(QString::number(shown)));
        }
    }

    void skinBackgroundIsCutNotShrunk() {
        // QImage equality includes the size, so even for 600 by 400 the result must be the whole
        // skin; cutting it is left to whoever draws it.
        for (const QSize size : {QSize(675, 485), QSize(600, 400), QSize(600, 485)}) {
            QCOMPARE(SkinBackground(size, 1.0), LoadBitmapResource(IDB_BACKGROUND));
        }
    }

    // A page of a grown window continues the window's grown background.
    void pageBackgroundFollowsTheGrownWindow() {
        const QSize size(1280, 800);
        const QImage background = SkinBackground(size, 1.0);
        QWidget main;
        main.resize(size);
        CAboutFormView about(PageRect::OfClient(size.width(), size.height()), &main);
        about.OnInitialUpdate();
        // The free margins are the same as in the small window: 1280 - 62 - 52 = 1166 and 800 - 37
        // - 47 = 716.
        QCOMPARE(about.geometry(), QRect(62, 37, 1166, 716));
        about.show();
        const QImage page = about.grab().toImage();
        for (QPoint point : {QPoint(0, 0), QPoint(1165, 0), QPoint(0, 715), QPoint(1165, 715),
                             QPoint(600, 400), QPoint(20, 500)}) {
            QCOMPARE(QColor(page.pixel(point)), QColor(background.pixel(point + about.pos())));
        }
    }

    void bmpStaticKeepsItsFontAndColour() {
        CBmpStatic text;
        text.SetTextColor(QColor(255, 255, 255));
        text.SetBold(true);
        // A name that is too long is cut, not refused: 40 characters come back as 31, which is
        // what a Windows face name field of 32 holds beside its terminator.
        text.SetFaceName(QString(40, u'F'));
        QCOMPARE(text.TextColor(), QColor(255, 255, 255));
        QCOMPARE(text.FontDescription().weight(), QFont::Bold);
        QCOMPARE(text.FontDescription().family(), QString(31, u'F'));
        QCOMPARE(text.palette().color(QPalette::WindowText), QColor(255, 255, 255));
        // Clearing bold must reach the widget's own font as well as the stored description, so
        // this check reads font().
        text.SetBold(false);
        QCOMPARE(text.font().weight(), QFont::Normal);
    }
};

// Supplies main with the application object that widgets need before the first one is built.
QTEST_MAIN(TestSkinPages)
#include "TestSkinPages.moc"

// Tests of the page background, the About page and the bitmap static.
#include "appcore/LanguageLibrary.h"
#include "appcore/PageRect.h"
#include "appcore/StringModule.h"
#include "resources/Resources.h"
#include "skin/AboutFormView.h"
#include "skin/BmpStatic.h"
#include "skin/SkinContext.h"
#include "skin/SkinFont.h"

#include <QtTest>

namespace {

const PageRect kPageArea = PageRect::OfClient(675, 485);

} // namespace

class TestSkinPages : public QObject {
    Q_OBJECT
private slots:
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
        QCOMPARE(about.geometry(), QRect(62, 37, 561, 401));
        QCOMPARE(about.Title().Text(), QStringLiteral("About"));
        QCOMPARE(about.TitleRect().topLeft(), QPoint(38, 95));
        QCOMPARE(about.TitleRect().bottomRight(), QPoint(162, 116));
        QCOMPARE(about.VersionLineRect(0).topLeft(), QPoint(40, 154));
        QCOMPARE(about.VersionLineRect(1).topLeft(), QPoint(40, 177));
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
        about.show();
        // Where the page shows no text its pixels are the window's own image.
        const QImage page = about.grab().toImage();
        for (QPoint point : {QPoint(0, 0), QPoint(560, 0), QPoint(0, 400), QPoint(560, 400),
                             QPoint(300, 30), QPoint(20, 300)}) {
            const QPoint inWindow = point + about.pos();
            QCOMPARE(QColor(page.pixel(point)), QColor(background.pixel(inWindow)));
        }
    }

    void bmpStaticKeepsItsFontAndColour() {
        CBmpStatic text;
        text.SetTextColor(QColor(255, 255, 255));
        text.SetBold(true);
        text.SetFaceName(QString(40, u'F'));
        QCOMPARE(text.TextColor(), QColor(255, 255, 255));
        QCOMPARE(text.FontDescription().weight(), QFont::Bold);
        QCOMPARE(text.FontDescription().family(), QString(31, u'F'));
        QCOMPARE(text.palette().color(QPalette::WindowText), QColor(255, 255, 255));
        text.SetBold(false);
        QCOMPARE(text.font().weight(), QFont::Normal);
    }
};

QTEST_MAIN(TestSkinPages)
#include "TestSkinPages.moc"

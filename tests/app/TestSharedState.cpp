// Tests of the values the main window shares with its pages.
#include "appcore/AppCore.h"

#include <QtTest>

// Holds the shared globals to fixed start values and checks the page rectangle computed from a
// client size, with no reset of the globals between the two slots.
class TestSharedState : public QObject {
    Q_OBJECT
private slots:
    void startValues() {
        QCOMPARE(QByteArray(g_categoryFolder), QByteArray("\\My Flash Disk\\MP3\\"));
        QVERIFY(!g_busy);
        QVERIFY(!g_deviceConnected);
        QVERIFY(!g_linkUp);
        QCOMPARE(g_pollTick, 0);
        QCOMPARE(g_pollEvery, 1);
    }

    void pageRectIsInsetFromClientArea() {
        // The insets are 60 left, 35 top, 675 - 625 = 50 right and 485 - 440 = 45 bottom.
        SetPageRectFromClient(675, 485);
        QCOMPARE(g_pageRect.left, 60);
        QCOMPARE(g_pageRect.top, 35);
        QCOMPARE(g_pageRect.right, 625);
        QCOMPARE(g_pageRect.bottom, 440);
        QCOMPARE(g_pageRect.Width(), 565);
        QCOMPARE(g_pageRect.Height(), 405);
    }
};

QTEST_GUILESS_MAIN(TestSharedState)
#include "TestSharedState.moc"

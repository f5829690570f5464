// Tests of the state the main window shares with its pages: its start values,
// the page area, and that listeners hear of real changes only.
#include "appcore/PageRect.h"
#include "appcore/WindowState.h"

#include <QSignalSpy>
#include <QtTest>

// Creates a state object in each slot that needs one and reads it back through its getters, so no
// slot depends on another. The page area is a plain value computed from a client size. Signal
// spies are attached before the setters run and count what listeners would hear.
class TestWindowState : public QObject {
    Q_OBJECT
private slots:
    void startValues() {
        const CWindowState state;
        QCOMPARE(QByteArray(state.CategoryFolder()), QByteArray("\\My Flash Disk\\MP3\\"));
        QVERIFY(!state.Busy());
        QVERIFY(!state.DeviceConnected());
        QVERIFY(!state.LinkUp());
        // Before any window exists, the area is already that of a 675 x 485 client.
        QCOMPARE(state.PageArea(), PageRect::OfClient(675, 485));
    }

    void pageAreaIsInsetFromClientArea() {
        const PageRect area = PageRect::OfClient(675, 485);
        QCOMPARE(area.left, 60);
        QCOMPARE(area.top, 35);
        QCOMPARE(area.right, 625);
        QCOMPARE(area.bottom, 440);
        QCOMPARE(area.Width(), 565);
        QCOMPARE(area.Height(), 405);
    }

    void listenersHearOfChangesOnly() {
        CWindowState state;
        QSignalSpy busy(&state, &CWindowState::BusyChanged);
        QSignalSpy connected(&state, &CWindowState::DeviceConnectedChanged);
        QSignalSpy folder(&state, &CWindowState::CategoryFolderChanged);
        // These three calls set the values the object starts with, so none may send a signal.
        state.SetBusy(false);
        state.SetDeviceConnected(false);
        state.SetCategoryFolder("\\My Flash Disk\\MP3\\");
        QCOMPARE(busy.count() + connected.count() + folder.count(), 0);

        state.SetBusy(true);
        // Repeats the value just set; the count of one below shows that the second call stayed
        // silent.
        state.SetBusy(true);
        state.SetDeviceConnected(true);
        state.SetCategoryFolder("\\");
        QCOMPARE(busy.count(), 1);
        // The signal carries the new value as its first argument, so a listener need not ask the
        // state for it.
        QCOMPARE(busy.first().first().toBool(), true);
        QCOMPARE(connected.count(), 1);
        QCOMPARE(folder.count(), 1);
        QVERIFY(state.Busy() && state.DeviceConnected());
        QCOMPARE(QByteArray(state.CategoryFolder()), QByteArray("\\"));
    }
};

QTEST_GUILESS_MAIN(TestWindowState)
#include "TestWindowState.moc"

// The main window with the program's device client against kivo-device: connected
// at start, and the tray icon and the page following the simulated device when
// it is unplugged and plugged back.
#include "DeviceProcess.h"
#include "PageControl.h"
#include "app/KivoApp.h"
#include "appcore/DeviceClient.h"
#include "appcore/WindowMessage.h"
#include "resources/Resources.h"
#include "skin/SkinButton.h"
#include "transfer/TransferFormView.h"

#include <QtTest>
#include <csignal>

namespace {

// A window that keeps the device client's messages it receives.
class CMessageLog : public QObject {
public:
    // Each message is kept as its number and the raw lParam, which for a progress message is the
    // percentage, such as 100 at the end.
    QList<QPair<UINT, LPARAM>> messages;
    QByteArrayList entries;
    QList<std::uintptr_t> indexes;

protected:
    bool event(QEvent* event) override {
        // Other events, timers and deferred deletes among them, must still reach QObject, so only
        // the client's own event type is taken here.
        if (event->type() != CWindowMessageEvent::EventType()) {
            return QObject::event(event);
        }
        const auto& message = static_cast<const CWindowMessageEvent&>(*event);
        messages.append({message.message, message.lParam});
        if (message.message == WM_COPYDATA) {
            // For WM_COPYDATA the lParam is a pointer to a record. The index and file name are
            // copied out during delivery, so later checks never have to follow that pointer.
            const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(message.lParam);
            indexes << record->dwData;
            entries << static_cast<const WIN32_FIND_DATAA*>(record->lpData)->cFileName;
        }
        return true;
    }
};

// True only if the file opens and every byte is written. An existing file is replaced, but the
// parent folder has to exist already.
bool WriteFile(const std::filesystem::path& path, qsizetype size) {
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'k')) == size;
}

} // namespace

// The slots run in the order declared and share the global g_deviceClient, so a connection can
// carry over from one test to the next.
class TestMainWindowDevice : public QObject {
    Q_OBJECT
private slots:
    void trayIconFollowsTheDevice() {
        // Held by pointer so that the process can be ended and a second one started while the same
        // window lives on.
        auto device = std::make_unique<DeviceProcess>();
        QVERIFY(device->Ready());
        CKivoTransferDlg window(g_deviceClient);
        window.OnInitDialog();
        QVERIFY(window.State().DeviceConnected());
        QCOMPARE(window.TrayIconId(), int(IDI_TRAY_CONNECTED));
        QCOMPARE(g_deviceClient.m_hTargetWnd.data(), window.TransferPage());
        window.OnPollTimer();
        QVERIFY(window.State().LinkUp());
        QVERIFY(PageControl<CSkinButton>(*window.TransferPage(), IDC_HDD).isEnabled());

        device->Stop();
        device.reset();
        window.OnPollTimer();
        QVERIFY(!window.State().LinkUp());
        QVERIFY(!window.State().DeviceConnected());
        QCOMPARE(window.TrayIconId(), int(IDI_TRAY_OFFLINE));
        QVERIFY(!PageControl<CSkinButton>(*window.TransferPage(), IDC_HDD).isEnabled());

        device = std::make_unique<DeviceProcess>();
        QVERIFY(device->Ready());
        // One tick has to be enough to reconnect: nothing else is called between the new device
        // being ready and the checks.
        window.OnPollTimer();
        QVERIFY(window.State().LinkUp());
        QCOMPARE(window.TrayIconId(), int(IDI_TRAY_CONNECTED));
        QVERIFY(PageControl<CSkinButton>(*window.TransferPage(), IDC_HDD).isEnabled());
        window.OnExit();
    }

    // The ping of a tick is answered while the window sleeps; a device that stops
    // answering without hanging up is let go of at the tick after the one whose
    // ping it left unanswered.
    void deviceThatStopsAnsweringIsLetGo() {
        DeviceProcess device;
        QVERIFY(device.Ready());
        // Drops whatever link the previous test left, so that OnInitDialog has to connect to this
        // device.
        g_deviceClient.Close();
        CKivoTransferDlg window(g_deviceClient);
        window.OnInitDialog();
        QVERIFY(window.State().DeviceConnected());
        window.OnPollTimer();
        window.OnPollTimer();
        // Waits with the event loop running until no ping is outstanding, so the ping left
        // unanswered below can only be one sent after the stop.
        QTRY_VERIFY(g_deviceClient.PingAnswered());

        // SIGSTOP freezes the process without closing its connections, so the client sees silence
        // and not a hang-up.
        QCOMPARE(kill(device.Pid(), SIGSTOP), 0);
        window.OnPollTimer();
        QVERIFY(window.State().DeviceConnected());
        QVERIFY(!g_deviceClient.PingAnswered());
        window.OnPollTimer();
        // Resumed before the checks below, because a failing QVERIFY returns at once and would
        // leave the process frozen.
        QCOMPARE(kill(device.Pid(), SIGCONT), 0);
        QVERIFY(!window.State().LinkUp());
        QVERIFY(!window.State().DeviceConnected());
        QCOMPARE(window.TrayIconId(), int(IDI_TRAY_OFFLINE));
        g_deviceClient.Close();
    }

    void listingAndProgressReachTheTargetWindow() {
        DeviceProcess device;
        QVERIFY(device.Ready());
        const auto folder = device.Folder() / "My Flash Disk" / "List";
        std::filesystem::create_directories(folder);
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
            QVERIFY(WriteFile(folder / name, 10));
        }
        CMessageLog window;
        g_deviceClient.SetTargetWindow(&window);
        // Forget the device of the test before, which is gone.
        g_deviceClient.Close();
        QVERIFY(g_deviceClient.Connect());

        // The call returns the count, while the entries come as messages to the window, hence the
        // wait on the next line.
        QCOMPARE(g_deviceClient.RemoteEnumFiles("\\My Flash Disk\\List\\*.*", false), 3);
        QTRY_COMPARE(window.entries.size(), 3);
        QCOMPARE(window.indexes, (QList<std::uintptr_t>{0, 1, 2}));
        QByteArrayList names = window.entries;
        // Sorted because a directory listing has no promised order; only the indexes must run 0,
        // 1, 2.
        std::ranges::sort(names);
        QCOMPARE(names, (QByteArrayList{"a.mp3", "b.mp3", "c.mp3"}));

        // Removes the listing's WM_COPYDATA messages, which would fail the loop below that accepts
        // progress only.
        window.messages.clear();
        const auto local = device.Scratch("local");
        QVERIFY(WriteFile(local / "song.mp3", 600000));
        QVERIFY(g_deviceClient.Upload((local / "song.mp3").c_str(), "\\My Flash Disk\\song.mp3",
                                      dtp::TRANSMIT_REPLACE));
        // The emptiness test comes first, as last() must not be called on an empty list.
        QTRY_VERIFY(!window.messages.isEmpty() && window.messages.last().second == 100);
        LPARAM previous = 0;
        for (const auto& [message, percent] : window.messages) {
            QCOMPARE(message, WM_TRANSFER_PROGRESS);
            // Repeated values pass and a drop fails: 0, 40, 40, 100 is accepted, 40 then 30 is
            // not.
            QVERIFY(percent >= previous);
            previous = percent;
        }
        QVERIFY(window.messages.size() >= 3);
        // The client outlives this local window, so it is detached before the window is destroyed.
        g_deviceClient.SetTargetWindow(nullptr);
    }
};

QTEST_MAIN(TestMainWindowDevice)
#include "TestMainWindowDevice.moc"

// The main window with the program's device client against kivo-device: connected
// at start, and the tray icon and the page following the simulated device when
// it is unplugged and plugged back.
#include "AppCore.h"
#include "DeviceClient.h"
#include "DeviceProcess.h"
#include "KivoApp.h"
#include "Resources.h"
#include "Transfer.h"

#include <QtTest>

class TestMainWindowDevice : public QObject {
    Q_OBJECT
private slots:
    void trayIconFollowsTheDevice() {
        auto device = std::make_unique<DeviceProcess>();
        QVERIFY(device->Ready());
        CKivoTransferDlg window(g_deviceClient);
        window.OnInitDialog();
        QVERIFY(g_deviceConnected);
        QCOMPARE(window.TrayIconId(), int(IDI_TRAY_CONNECTED));
        QCOMPARE(g_deviceClient.m_hTargetWnd.data(), window.TransferPage());
        window.OnPollTimer();
        QVERIFY(g_linkUp);
        QVERIFY(window.TransferPage()->copyToDeviceButton.isEnabled());

        device->Stop();
        device.reset();
        window.OnPollTimer();
        QVERIFY(!g_linkUp);
        QVERIFY(!g_deviceConnected);
        QCOMPARE(window.TrayIconId(), int(IDI_TRAY_OFFLINE));
        QVERIFY(!window.TransferPage()->copyToDeviceButton.isEnabled());

        device = std::make_unique<DeviceProcess>();
        QVERIFY(device->Ready());
        window.OnPollTimer();
        QVERIFY(g_linkUp);
        QCOMPARE(window.TrayIconId(), int(IDI_TRAY_CONNECTED));
        QVERIFY(window.TransferPage()->copyToDeviceButton.isEnabled());
        window.OnExit();
    }
};

QTEST_MAIN(TestMainWindowDevice)
#include "TestMainWindowDevice.moc"

// plug_bench: how soon the main window follows kivo-device coming and going. It
// prints the time from the device's registration to the tray icon showing
// "connected", and from the device leaving (stopped, so its entry goes; or killed,
// so only its link hangs up) to the page showing no device. Run it on the
// offscreen platform.
#include "app/KivoTransferDlg.h"
#include "appcore/DeviceClient.h"
#include "resources/Resources.h"
#include "transfer/TransferFormView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <time.h>
#include <vector>

namespace {

constexpr int kRounds = 10;
constexpr int kWaitMs = 20000;
// How often the bench looks for the device's registration and the window's state.
constexpr int kLookMs = 1;

// Waits, looking every kLookMs, until `done`; its time in milliseconds, -1 on time-out.
double TimeUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    QDeadlineTimer deadline(kWaitMs);
    QTimer look;
    look.start(kLookMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return -1;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, kLookMs);
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

// Milliseconds from the registration of the device in `devices` (its entry's
// time) to now, or -1 without an entry.
double MsSinceRegistration(const QString& devices) {
    const QStringList entries = QDir(devices).entryList(QDir::System);
    struct stat entry {};
    if (entries.isEmpty() ||
        lstat((devices + entries.first()).toLocal8Bit().constData(), &entry) != 0) {
        return -1;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec - entry.st_mtim.tv_sec) * 1e3 +
           double(now.tv_nsec - entry.st_mtim.tv_nsec) / 1e6;
}

bool PageShowsNoDevice(CKivoTransferDlg& window) {
    const CTransferFormView& page = *window.TransferPage();
    return !window.State().DeviceConnected() && page.Pane(PANE_DEVICE).RowCount() == 0 &&
           !page.Pane(PANE_DEVICE).isEnabled();
}

void Print(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%-52s median %7.1f ms   max %7.1f ms   (%zu rounds)\n", what,
                times[times.size() / 2], times.back(), times.size());
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QTemporaryDir work;
    if (!work.isValid()) {
        return 1;
    }
    const QString devices = work.filePath(QStringLiteral("devices")) + QLatin1Char('/');
    QDir().mkpath(devices);
    qputenv("KIVO_DEVICE_DIR", devices.toLocal8Bit());
    CKivoTransferDlg window(g_deviceClient);
    window.OnInitDialog();
    window.show();

    std::vector<double> plugged;
    std::vector<double> stopped;
    std::vector<double> killed;
    for (int round = 0; round < kRounds; ++round) {
        QProcess device;
        device.start(QStringLiteral(KIVO_DEVICE_BINARY), QStringList());
        const bool connected =
            TimeUntil([&window] { return window.TrayIconId() == int(IDI_TRAY_CONNECTED); }) >= 0;
        const double shown = MsSinceRegistration(devices);
        const bool listed = TimeUntil([&window] {
                                return window.TransferPage()->DeviceIdle() &&
                                       window.TransferPage()->Pane(PANE_DEVICE).RowCount() > 0;
                            }) >= 0;
        if (!connected || shown < 0 || !listed) {
            std::fprintf(stderr, "plug_bench: the window did not connect\n");
            return 1;
        }
        plugged.push_back(shown);
        const bool kill = round % 2 == 1;
        if (kill) {
            device.kill();
        } else {
            device.terminate();
        }
        const double gone = TimeUntil([&window] { return PageShowsNoDevice(window); });
        device.waitForFinished();
        if (gone < 0) {
            std::fprintf(stderr, "plug_bench: the window did not let the device go\n");
            return 1;
        }
        (kill ? killed : stopped).push_back(gone);
        // A killed device leaves its entry behind, pointing nowhere.
        for (const QString& entry : QDir(devices).entryList(QDir::System)) {
            QFile::remove(devices + entry);
        }
    }
    Print("registered -> tray icon \"connected\"", plugged);
    Print("stopped (entry goes) -> page without device", stopped);
    Print("killed (link hangs up) -> page without device", killed);
    window.OnExit();
    return 0;
}

// page_bench: the transfer page listing a device folder of 3,000 entries with long
// names through kivo-device, and a PC folder of 20,000 files. It prints the time
// from the request to the rows on screen and the longest time the window's event
// loop stood still meanwhile (what a user sees as a frozen window).
#include "StallMeter.h"
#include "appcore/DeviceClient.h"
#include "appcore/WindowState.h"
#include "tests/support/PageControl.h"
#include "transfer/FileListCtrl.h"
#include "transfer/TransferFormView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// Both benchmarks first fill a temporary folder with small files, then run five rounds on one
// shared page: empty the pane, start the stall meter and the clock, ask for a refresh and run the
// event loop until the rows are there. The medians over the rounds are printed. main runs the PC
// part before the device part, which alone starts and connects a device and decides the exit code.
constexpr int kDeviceEntries = 3000;
constexpr int kPcFiles = 20000;
constexpr int kRounds = 5;

// Gives up after 30 seconds. The condition is tested once more at the end, so one met during the
// last pass still counts.
bool WaitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return done();
}

// The pattern must hold one int conversion, which takes the index. Each file gets a single byte,
// since listing is measured and not reading.
void MakeFiles(const QString& folder, int count, const char* pattern) {
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        char name[128];
        std::snprintf(name, sizeof(name), pattern, i);
        std::ofstream(QDir(folder).filePath(QString::fromLatin1(name)).toStdString()) << "k";
    }
}

// Sorts its own copy, so the caller's round order stays. The list must not be empty; with five
// values index 2 is the middle one.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The two medians are taken separately and may come from different rounds.
void Print(const char* what, const std::vector<double>& shown, const std::vector<double>& stalls) {
    std::printf("%-44s %8.1f ms   longest stall %6.1f ms   (median of %d)\n", what, Median(shown),
                Median(stalls), kRounds);
}

bool BenchDevice(CTransferFormView& page, const QString& served) {
    MakeFiles(served + QStringLiteral("/My Flash Disk/MP3"), kDeviceEntries,
              "Long Artist Name - A Rather Long Title %04d.mp3");
    QProcess device;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KIVO_DEVICE_DIR"), served + QStringLiteral("/devices"));
    QDir().mkpath(served + QStringLiteral("/devices"));
    // The child gets the variable through its own environment, this process through qputenv, so
    // both name the same folder.
    qputenv("KIVO_DEVICE_DIR", (served + QStringLiteral("/devices")).toLocal8Bit());
    device.setProcessEnvironment(environment);
    device.start(QStringLiteral(KIVO_DEVICE_BINARY), {served});
    // The device's first output shows that it is up; Connect is tried only after that.
    if (!device.waitForReadyRead(10000) || !g_deviceClient.Connect()) {
        std::fprintf(stderr, "page_bench: no answer from kivo-device\n");
        return false;
    }
    std::vector<double> shown;
    std::vector<double> stalls;
    CStallMeter meter;
    for (int round = 0; round < kRounds; ++round) {
        PaneControl(page, PANE_DEVICE).clear();
        // With the pane empty and no device work pending, a row count above zero can only come
        // from this round's request.
        if (!WaitFor([&] { return page.DeviceIdle(); })) {
            return false;
        }
        QElapsedTimer clock;
        meter.Start();
        clock.start();
        page.RefreshDevicePane();
        if (!WaitFor([&] { return page.Pane(PANE_DEVICE).RowCount() > 0; })) {
            return false;
        }
        shown.push_back(double(clock.nsecsElapsed()) / 1e6);
        stalls.push_back(double(meter.Stop()));
    }
    std::printf("device folder: %d entries shown\n", page.Pane(PANE_DEVICE).RowCount());
    Print("device folder of 3,000 entries, request to rows", shown, stalls);
    g_deviceClient.Close();
    device.terminate();
    device.waitForFinished();
    return true;
}

void BenchPc(CTransferFormView& page, const QString& folder) {
    MakeFiles(folder, kPcFiles, "Holiday Photo %05d.jpg");
    std::vector<double> shown;
    std::vector<double> stalls;
    CStallMeter meter;
    PaneControl(page, PANE_PC).SetCurrentFolder(folder + QLatin1Char('/'));
    for (int round = 0; round < kRounds; ++round) {
        PaneControl(page, PANE_PC).clear();
        // Handles events left by the clearing before the clock starts.
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        meter.Start();
        clock.start();
        page.RefreshPcPane();
        // The folder is read off the window's thread and its rows follow in slices
        // while the window keeps repainting.
        WaitFor([&page] {
            return page.Pane(PANE_PC).RowCount() > kPcFiles && !page.Pane(PANE_PC).Filling();
        });
        // repaint draws at once, so painting the rows is part of the measured time.
        PaneControl(page, PANE_PC).repaint();
        shown.push_back(double(clock.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
        // Stop also counts the gap still open since the last tick.
        stalls.push_back(double(meter.Stop()));
    }
    std::printf("pc folder: %d rows shown\n", page.Pane(PANE_PC).RowCount());
    Print("PC folder of 20,000 files, read to rows", shown, stalls);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QTemporaryDir work;
    if (!work.isValid()) {
        return 1;
    }
    CWindowState state;
    CTransferFormView page(state);
    page.SetDeviceLink(&g_deviceClient);
    page.OnInitialUpdate();
    page.show();
    state.SetDeviceConnected(true);
    g_deviceClient.SetTargetWindow(&page);
    BenchPc(page, work.filePath(QStringLiteral("pc")));
    const bool ok = BenchDevice(page, work.filePath(QStringLiteral("device")));
    // The global client outlives the page, so it must drop its pointer before the page is
    // destroyed.
    g_deviceClient.SetTargetWindow(nullptr);
    return ok ? 0 : 1;
}

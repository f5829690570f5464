// copy_bench: one large file copied to kivo-device and back through the transfer
// page, beside `kivo put` and `kivo get` of the same file in the same run. It
// prints each copy's time and rate, the page's time against the command line's,
// and the longest time the window's event loop stood still during the page's
// copies (how often it could repaint and answer a click).
//
// copy_bench [MIB] [kivo-device options...]; MIB defaults to 1024.
#include "PageOnDevice.h"
#include "StallMeter.h"
#include "appcore/DeviceClient.h"
#include "appcore/WindowState.h"
#include "skin/SkinButton.h"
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
#include <random>
#include <vector>

namespace {

constexpr int kRounds = 3;
constexpr int kCopyLimitMs = 3600 * 1000;
constexpr char kPeerFile[] = "\\My Flash Disk\\MP3\\peer.bin";

void MakeFile(const QString& path, qint64 mib) {
    std::mt19937_64 random(1);
    std::vector<std::uint64_t> block(1 << 17);
    std::ofstream out(path.toStdString(), std::ios::binary);
    for (qint64 at = 0; at < mib; ++at) {
        for (auto& word : block) {
            word = random();
        }
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 8));
    }
}

// The device serves one client at a time: the page's lets go while kivo runs.
double Seconds(const QStringList& arguments) {
    g_deviceClient.Close();
    QProcess kivo;
    QElapsedTimer clock;
    clock.start();
    kivo.start(QStringLiteral(KIVO_CLI_BINARY), arguments);
    if (!kivo.waitForFinished(kCopyLimitMs) || kivo.exitCode() != 0) {
        std::fprintf(stderr, "copy_bench: kivo %s failed: %s\n", qPrintable(arguments.join(u' ')),
                     kivo.readAllStandardError().constData());
        return -1;
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    return g_deviceClient.Connect() ? seconds : -1;
}

struct PageCopy {
    double seconds = -1;
    qint64 longestStallMs = 0;
};

PageCopy CopyThroughPage(CTransferFormView& page, int from, int arrowId) {
    PageCopy result;
    page.SelectRows(from, {QStringLiteral("big.bin")});
    CBoxAnswerer boxes;
    CStallMeter meter;
    QElapsedTimer clock;
    // The copy's end clears the status it showed in the title.
    qint64 endedMs = -1;
    const QMetaObject::Connection ends = QObject::connect(
        &page, &CTransferFormView::CopyStatusChanged, &page, [&](const QString& status) {
            if (status.isEmpty()) {
                endedMs = clock.elapsed();
            }
        });
    meter.Start();
    clock.start();
    PageControl<CSkinButton>(page, arrowId).click();
    const bool ended = WaitFor([&] { return endedMs >= 0; }, kCopyLimitMs);
    result.longestStallMs = meter.Stop();
    QObject::disconnect(ends);
    WaitFor([&] { return !page.CopyRunning(); }, kCopyLimitMs);
    if (!ended || page.CopyStatusLine() != QLatin1String("Successful.")) {
        std::fprintf(stderr, "copy_bench: the page's copy ended with \"%s\"\n",
                     qPrintable(boxes.failure));
        return result;
    }
    result.seconds = double(endedMs) / 1e3;
    WaitFor([&] { return !page.CopyRunning() && page.DeviceIdle(); }, kCopyLimitMs);
    return result;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Results {
    std::vector<double> put, get, upload, download;
    qint64 uploadStallMs = 0;
    qint64 downloadStallMs = 0;
};

void Print(const char* what, double seconds, qint64 mib) {
    std::printf("%-14s %8.2f s  %8.1f MiB/s  (median of %d)\n", what, seconds,
                double(mib) / seconds, kRounds);
}

void PrintPage(const char* what, double seconds, double peer, qint64 stallMs, qint64 mib) {
    Print(what, seconds, mib);
    std::printf("%-14s %8.3f x the command line; longest stall %lld ms (%.0f answers/s)\n", "",
                seconds / peer, static_cast<long long>(stallMs),
                1000.0 / double(std::max<qint64>(stallMs, 1)));
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    const qint64 mib = arguments.isEmpty() ? 1024 : arguments.takeFirst().toLongLong();
    QTemporaryDir work;
    if (!work.isValid() || mib <= 0) {
        return 1;
    }
    const QString pc = work.filePath(QStringLiteral("pc/"));
    const QString served = work.filePath(QStringLiteral("device"));
    const QString devices = work.filePath(QStringLiteral("devices"));
    QDir().mkpath(pc);
    QDir().mkpath(served + QStringLiteral("/My Flash Disk/MP3"));
    QDir().mkpath(devices);
    MakeFile(pc + QStringLiteral("big.bin"), mib);

    qputenv("KIVO_DEVICE_DIR", devices.toLocal8Bit());
    QProcess device;
    device.start(QStringLiteral(KIVO_DEVICE_BINARY), arguments + QStringList{served});
    if (!device.waitForReadyRead(10000)) {
        std::fprintf(stderr, "copy_bench: kivo-device did not start\n");
        return 1;
    }
    std::printf("copy of %lld MiB through kivo-device %s\n", static_cast<long long>(mib),
                qPrintable(arguments.join(u' ')));
    CWindowState state;
    CTransferFormView page(state);
    if (!ConnectPage(page, state, pc, "copy_bench")) {
        return 1;
    }
    WaitFor([&] { return page.DeviceIdle(); }, 30000);

    // The command line and the page take turns, so that both meet the same load.
    // Both downloads replace a PC file of the same size, as freeing the old file's
    // blocks is part of the work.
    const QString peerFile = QString::fromLatin1(kPeerFile);
    if (!QFile::copy(pc + QStringLiteral("big.bin"), pc + QStringLiteral("peer.bin"))) {
        return 1;
    }
    Results results;
    for (int round = 0; round < kRounds; ++round) {
        results.put.push_back(
            Seconds({QStringLiteral("put"), pc + QStringLiteral("big.bin"), peerFile}));
        const PageCopy upload = CopyThroughPage(page, PANE_PC, IDC_COPY_TO_DEVICE);
        results.get.push_back(
            Seconds({QStringLiteral("get"), peerFile, pc + QStringLiteral("peer.bin")}));
        const PageCopy download = CopyThroughPage(page, PANE_DEVICE, IDC_COPY_TO_PC);
        if (results.put.back() < 0 || results.get.back() < 0 || upload.seconds < 0 ||
            download.seconds < 0) {
            return 1;
        }
        results.upload.push_back(upload.seconds);
        results.download.push_back(download.seconds);
        results.uploadStallMs = std::max(results.uploadStallMs, upload.longestStallMs);
        results.downloadStallMs = std::max(results.downloadStallMs, download.longestStallMs);
    }
    g_deviceClient.SetTargetWindow(nullptr);
    g_deviceClient.Close();
    device.terminate();
    device.waitForFinished();
    const double put = Median(results.put);
    const double get = Median(results.get);
    Print("kivo put", put, mib);
    PrintPage("page upload", Median(results.upload), put, results.uploadStallMs, mib);
    Print("kivo get", get, mib);
    PrintPage("page download", Median(results.download), get, results.downloadStallMs, mib);
    return 0;
}

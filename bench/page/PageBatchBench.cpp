// page_batch_bench: a folder of 1,000 small files copied to kivo-device through the
// transfer page. It prints how often the page repainted in each second of the
// copy while asked to repaint every 20 ms (the slowest second counts), the longest
// stall of the window's event loop, and then, in a second copy cancelled halfway
// with Yes, how many files still arrived after the Yes.
//
// page_batch_bench [FILES] [KIB] [kivo-device options...]; 1,000 files of 4 KiB by default.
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
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <vector>

namespace {

constexpr int kCopyLimitMs = 3600 * 1000;
constexpr int kRepaintAskMs = 20;

// Counts the page's paint events in each whole second.
class CPaintCounter : public QObject {
public:
    explicit CPaintCounter(QWidget& page) : m_page(page) { page.installEventFilter(this); }
    ~CPaintCounter() override { m_page.removeEventFilter(this); }
    void Start() {
        m_clock.start();
        m_perSecond.clear();
    }
    // The fewest paints of any whole second so far.
    int Slowest() const {
        if (m_perSecond.size() < 2) {
            return 0;
        }
        // The last second is not whole.
        return *std::min_element(m_perSecond.begin(), m_perSecond.end() - 1);
    }
    std::size_t Seconds() const { return m_perSecond.size(); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const auto second = std::size_t(m_clock.elapsed() / 1000);
            m_perSecond.resize(std::max(m_perSecond.size(), second + 1), 0);
            ++m_perSecond[second];
        }
        return false;
    }

private:
    QWidget& m_page;
    QElapsedTimer m_clock;
    std::vector<int> m_perSecond;
};

void MakeFolder(const QString& folder, int files, int kib) {
    QDir().mkpath(folder);
    const std::string bytes(std::size_t(kib) * 1024, 'k');
    for (int file = 0; file < files; ++file) {
        std::ofstream(QStringLiteral("%1/f%2.bin")
                          .arg(folder)
                          .arg(file, 4, 10, QLatin1Char('0'))
                          .toStdString(),
                      std::ios::binary)
            << bytes;
    }
}

int CountFiles(const QString& folder) {
    return int(QDir(folder).entryList(QDir::Files).size());
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    const int files = arguments.isEmpty() ? 1000 : arguments.takeFirst().toInt();
    const int kib = arguments.isEmpty() ? 4 : arguments.takeFirst().toInt();
    QTemporaryDir work;
    if (!work.isValid() || files <= 0 || kib < 0) {
        return 1;
    }
    const QString pc = work.filePath(QStringLiteral("pc/"));
    const QString served = work.filePath(QStringLiteral("device"));
    const QString devices = work.filePath(QStringLiteral("devices"));
    const QString music = served + QStringLiteral("/My Flash Disk/MP3/");
    QDir().mkpath(music);
    QDir().mkpath(devices);
    MakeFolder(pc + QStringLiteral("batch"), files, kib);

    qputenv("KIVO_DEVICE_DIR", devices.toLocal8Bit());
    QProcess device;
    device.start(QStringLiteral(KIVO_DEVICE_BINARY), arguments + QStringList{served});
    if (!device.waitForReadyRead(10000)) {
        std::fprintf(stderr, "page_batch_bench: kivo-device did not start\n");
        return 1;
    }
    CWindowState state;
    CTransferFormView page(state);
    if (!ConnectPage(page, state, pc, "page_batch_bench")) {
        return 1;
    }
    WaitFor([&] { return page.DeviceIdle() && page.Pane(PANE_PC).RowCount() > 1; }, 30000);

    // The whole batch, the page asked to repaint every 20 ms.
    CPaintCounter paints(page);
    CStallMeter meter;
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, &page, [&page] { page.update(); });
    CBoxAnswerer boxes;
    QElapsedTimer clock;
    page.SelectRows(PANE_PC, {QStringLiteral("batch")});
    paints.Start();
    meter.Start();
    repaint.start(kRepaintAskMs);
    clock.start();
    PageControl<CSkinButton>(page, IDC_COPY_TO_DEVICE).click();
    WaitFor([&] { return page.CopyRunning(); }, 10000);
    WaitFor([&] { return !page.CopyRunning(); }, kCopyLimitMs);
    const double seconds = double(clock.elapsed()) / 1e3;
    const qint64 stall = meter.Stop();
    repaint.stop();
    if (CountFiles(music + QStringLiteral("batch")) != files ||
        page.CopyStatusLine() != QLatin1String("Successful.")) {
        std::fprintf(stderr, "page_batch_bench: the batch ended with \"%s\"\n",
                     qPrintable(boxes.said.join(u' ')));
        return 1;
    }
    std::printf("%d files of %d KiB through kivo-device %s\n", files, kib,
                qPrintable(arguments.join(u' ')));
    std::printf("batch copy     %8.2f s  %8.1f files/s\n", seconds, files / seconds);
    std::printf("repaints       %8d per second at the slowest of %zu seconds (asked: %d)\n",
                paints.Slowest(), paints.Seconds(), 1000 / kRepaintAskMs);
    std::printf("longest stall  %8lld ms\n", static_cast<long long>(stall));

    // The same batch again into a new folder, cancelled halfway: the files that
    // arrive after the Yes are at most the one in flight.
    QDir(music + QStringLiteral("batch")).removeRecursively();
    WaitFor([&] { return page.DeviceIdle(); }, 30000);
    int atYes = -1;
    boxes.onQuestion = [&] { atYes = CountFiles(music + QStringLiteral("batch")); };
    page.SelectRows(PANE_PC, {QStringLiteral("batch")});
    PageControl<CSkinButton>(page, IDC_COPY_TO_DEVICE).click();
    WaitFor([&] { return CountFiles(music + QStringLiteral("batch")) >= files / 2; }, kCopyLimitMs);
    PageControl<CSkinButton>(page, IDC_CANCEL).click();
    WaitFor([&] { return !page.CopyRunning(); }, kCopyLimitMs);
    const int atEnd = CountFiles(music + QStringLiteral("batch"));
    std::printf("cancel         %8d files arrived after the Yes (%d at the Yes, %d at the end)\n",
                atEnd - atYes, atYes, atEnd);
    g_deviceClient.SetTargetWindow(nullptr);
    g_deviceClient.Close();
    device.terminate();
    device.waitForFinished();
    return 0;
}

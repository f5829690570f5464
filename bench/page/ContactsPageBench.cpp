// contacts_page_bench: the contacts page synchronising a vCard folder of 5,000
// contacts with kivo-device (USB 2.0 high-speed emulation): the first
// synchronisation onto an empty device, then one with both sides full. It
// prints the time from Start to the outcome box, the time the same transfers
// take alone, and the longest time the page went without a repaint while it
// was asked to repaint every 10 ms.
#include "appcore/AppSettings.h"
#include "appcore/DeviceClient.h"
#include "appcore/ResString.h"
#include "appcore/WindowState.h"
#include "contactspage/ContactsPage.h"
#include "resources/Resources.h"
#include "skin/SkinMessageBox.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

constexpr int kContacts = 5000;
// The page is asked for at most about 100 repaints a second, so gaps near 10 ms are normal and
// only longer ones tell of a busy event loop.
constexpr int kRepaintAskMs = 10;
constexpr int kSyncTimeoutMs = 600000;
constexpr int kIdleMs = 2000;

// The page's repaints and the box that ends a synchronisation, which it
// closes with OK.
class CPageWatch : public QObject {
public:
    explicit CPageWatch(QWidget& page) : m_page(page) {
        // The filter sits on the application, not on the page, because the message box is created
        // during the run and can't be given a filter beforehand.
        qApp->installEventFilter(this);
        m_repaint.setInterval(kRepaintAskMs);
        QObject::connect(&m_repaint, &QTimer::timeout, [this] { m_page.update(); });
    }

    // Must be called right before the work to be measured: both clocks start here, so the wait for
    // the first repaint counts as a gap too. The elapsed time and the message keep their old
    // values until the next box appears.
    void Start() {
        m_boxShown = false;
        m_longestGap = 0;
        m_paints = 0;
        m_sincePaint.start();
        m_clock.start();
        m_repaint.start();
    }
    // The longest time without a repaint while the page does nothing else.
    qint64 IdleGapMs(int forMs) {
        Start();
        QDeadlineTimer deadline(forMs);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        m_repaint.stop();
        // The gap still open at the end counts as well. If the longest closed gap was 12 ms but
        // the last paint was 40 ms ago, the result is 40.
        return std::max(m_longestGap, m_sincePaint.elapsed());
    }
    bool BoxShown() const { return m_boxShown; }
    double ElapsedMs() const { return m_elapsedMs; }
    qint64 LongestGapMs() const { return m_longestGap; }
    int Paints() const { return m_paints; }
    QString Message() const { return m_message; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Paints count only while the repaint timer runs, which leaves out those after the box has
        // appeared. restart returns the time since the previous paint and begins the next gap:
        // paints at 10, 22 and 90 ms give gaps of 10, 12 and 68, so 68 is kept.
        if (watched == &m_page && event->type() == QEvent::Paint && m_repaint.isActive()) {
            m_longestGap = std::max(m_longestGap, m_sincePaint.restart());
            ++m_paints;
        }
        auto* box = qobject_cast<CSkinMessageBox*>(watched);
        if (box != nullptr && event->type() == QEvent::Show) {
            // The time is taken when the box is about to show, so closing it is not part of the
            // result. The gap since the last paint is closed here too, or a stall right before the
            // box would be lost.
            m_elapsedMs = double(m_clock.nsecsElapsed()) / 1e6;
            m_repaint.stop();
            m_longestGap = std::max(m_longestGap, m_sincePaint.elapsed());
            m_message = box->m_message;
            m_boxShown = true;
            // The pointer turns null if the box is deleted before the timer fires.
            QPointer<CSkinMessageBox> open(box);
            // The filter runs before the box has handled its own show event. The click therefore
            // waits for the next turn of the event loop, when the box is up and can be closed like
            // one a user answers.
            QTimer::singleShot(0, this, [open] {
                if (open) {
                    open->Button(IDOK)->click();
                }
            });
        }
        // Events are only watched; returning true would keep them from the page and the box.
        return false;
    }

private:
    // Held by reference, so the page must outlive the watch. main declares the watch after the
    // page, which destroys it first.
    QWidget& m_page;
    QTimer m_repaint;
    QElapsedTimer m_clock;
    QElapsedTimer m_sincePaint;
    qint64 m_longestGap = 0;
    double m_elapsedMs = 0;
    int m_paints = 0;
    bool m_boxShown = false;
    QString m_message;
};

void MakeFolder(const QString& folder) {
    QDir().mkpath(folder);
    for (int i = 0; i < kContacts; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "contact-%05d.vcf", i);
        // The UID is different for each contact. 7919 shares no factor with 5000, so every surname
        // number occurs once but out of file order: contacts 0, 1 and 2 get 0, 2919 and 838. The
        // company repeats after 97 contacts. The stream is a temporary, so each file is closed
        // before the next one is begun.
        std::ofstream(QDir(folder).filePath(QString::fromLatin1(name)).toStdString())
            << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bench-" << i << "\r\nFN:Person " << i
            << "\r\nN:Surname" << (i * 7919) % kContacts << ";Given " << i
            << ";;;\r\nTEL;TYPE=CELL:+49 151 " << 1000000 + i << "\r\nTEL;TYPE=HOME:+49 30 "
            << 2000000 + i << "\r\nEMAIL:person" << i << "@example.org\r\nORG:Company " << i % 97
            << "\r\nADR;TYPE=HOME:;;Street " << i << ";Berlin;;10115;Germany\r\nEND:VCARD\r\n";
    }
}

// The four transfers of a synchronisation, alone: what the run spends on the link.
double TransferMs(const QString& temp) {
    const QByteArray store = (temp + QStringLiteral("/bench.pcd")).toLocal8Bit();
    const QByteArray log = (temp + QStringLiteral("/bench.dat")).toLocal8Bit();
    // The clock needs each transfer to end before its call returns. The page uses the same client,
    // so the mode is set back afterwards.
    g_deviceClient.SetBlocking(true);
    QElapsedTimer clock;
    clock.start();
    // The downloads come first because the uploads send the files they leave behind. This needs a
    // device that already holds both files, so it runs after the synchronisations.
    g_deviceClient.Download("\\My Flash Disk\\PIM\\Contacts.pcd", store.constData(),
                            dtp::TRANSMIT_REPLACE);
    g_deviceClient.Download("\\My Flash Disk\\PIM\\ConDeletedItems.dat", log.constData(),
                            dtp::TRANSMIT_REPLACE);
    g_deviceClient.Upload(store.constData(), "\\My Flash Disk\\PIM\\Contacts.pcd",
                          dtp::TRANSMIT_REPLACE);
    g_deviceClient.Upload(log.constData(), "\\My Flash Disk\\PIM\\ConDeletedItems.dat",
                          dtp::TRANSMIT_REPLACE);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    g_deviceClient.SetBlocking(false);
    return ms;
}

bool RunOnce(const CWindowState& state, CContactsFormView& page, CPageWatch& watch,
             const char* what) {
    // The watch starts before the click, so work done inside the click handler is timed too.
    watch.Start();
    page.startButton.click();
    QDeadlineTimer deadline(kSyncTimeoutMs);
    // The page works on this thread's event loop, so events must be processed here for the run to
    // go on. Leaving the loop doesn't prove success: without a box, after a timeout for instance,
    // the run counts as failed.
    while (state.Busy() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    if (!watch.BoxShown()) {
        std::fprintf(stderr, "contacts_page_bench: no outcome\n");
        return false;
    }
    // The outcome, then after an empty line what the run changed.
    const QString outcome = watch.Message().section(u'\n', 0, 0);
    // The rate is repaints over the time to the box: 450 in 5,000 ms give 90.0/s. Section 2 is the
    // third line of the message, the one after the empty line.
    std::printf("%-34s %8.1f ms  longest without repaint %5lld ms  (%d repaints, %.1f/s)  %s %s\n",
                what, watch.ElapsedMs(), static_cast<long long>(watch.LongestGapMs()),
                watch.Paints(), watch.Paints() * 1000.0 / watch.ElapsedMs(), qPrintable(outcome),
                qPrintable(watch.Message().section(u'\n', 2, 2)));
    if (outcome == LoadResString(IDS_SYNC_SUCCESSFUL)) {
        return true;
    }
    std::fprintf(stderr, "contacts_page_bench: %s\n", qPrintable(watch.Message()));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QTemporaryDir work;
    if (!work.isValid()) {
        return 1;
    }
    const QString devices = work.filePath(QStringLiteral("devices"));
    QDir().mkpath(devices);
    QDir().mkpath(work.filePath(QStringLiteral("tmp")));
    QDir().mkpath(work.filePath(QStringLiteral("served/My Flash Disk")));
    // The environment is set before the device process starts, as that inherits it, and before the
    // settings file is looked up and the client connects.
    qputenv("KIVO_DEVICE_DIR", devices.toLocal8Bit());
    qputenv("TMPDIR", work.filePath(QStringLiteral("tmp")).toLocal8Bit());
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toLocal8Bit());
    const QString folder = work.filePath(QStringLiteral("book"));
    MakeFolder(folder);
    // The settings object is a temporary, and its destruction writes the folder to disk before the
    // page is created.
    QSettings(CAppSettings::DefaultFile(), QSettings::IniFormat)
        .setValue(QStringLiteral("Contacts/VCardFolder"), folder);

    QProcess device;
    device.start(QStringLiteral(KIVO_DEVICE_BINARY),
                 {QStringLiteral("--usb2"), work.filePath(QStringLiteral("served"))});
    // The device's first output is taken as the sign that it is ready; connecting is tried only
    // after that.
    if (!device.waitForReadyRead(10000) || !g_deviceClient.Connect()) {
        std::fprintf(stderr, "contacts_page_bench: no answer from kivo-device\n");
        return 1;
    }
    CWindowState state;
    CContactsFormView page(state, &g_deviceClient);
    page.OnInitialUpdate();
    page.show();
    CPageWatch watch(page);
    std::printf("%d contacts, kivo-device --usb2\n", kContacts);
    // The idle figure is the baseline: a gap in a synchronisation means something only as far as
    // it exceeds this one.
    std::printf("%-34s %8d ms  longest without repaint %5lld ms  (the machine's own pauses)\n",
                "idle page", kIdleMs, static_cast<long long>(watch.IdleGapMs(kIdleMs)));
    bool ok = RunOnce(state, page, watch, "first synchronisation");
    // Builds on what the first run left on the device, so it is skipped if that run failed.
    ok = ok && RunOnce(state, page, watch, "synchronisation, both sides full");
    if (ok) {
        // Nothing restarts the watch after the second run, so its elapsed time is still that
        // run's: 3,000 ms less 1,200 ms of transfers leaves 1,800.
        const double transfer = TransferMs(work.filePath(QStringLiteral("tmp")));
        std::printf("%-34s %8.1f ms  (the run's two downloads and two uploads alone)\n",
                    "transfers", transfer);
        std::printf("%-34s %8.1f ms\n", "full run less its transfers",
                    watch.ElapsedMs() - transfer);
    }
    g_deviceClient.Close();
    device.terminate();
    device.waitForFinished();
    return ok ? 0 : 1;
}

// Screenshots of copying: the transfer page copies a file of its own to the demo
// device and meets each box of a copy on the way, by the page's own code paths.
#include "app/screenshots/CopyScreenshots.h"

#include "app/KivoTransferDlg.h"
#include "client/DtpClient.h"
#include "skin/ControlId.h"
#include "skin/SkinButton.h"
#include "skin/SkinMessageBox.h"
#include "transfer/FileListCtrl.h"
#include "transfer/TransferFormView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>

namespace {

constexpr int kCopyWaitMs = 30000;
constexpr std::size_t kSongBytes = 6 * 1024 * 1024;

// Grabs each skinned box as it opens under the next name and answers it.
class CBoxGrabber : public QObject {
public:
    struct Shot {
        QString name;
        int answer;
    };

    CBoxGrabber(const QDir& out, QStringList& written) : m_out(out), m_written(written) {
        qApp->installEventFilter(this);
    }
    ~CBoxGrabber() override { qApp->removeEventFilter(this); }

    void Expect(const QString& name, int answer) { m_shots.push_back({name, answer}); }
    bool AllTaken() const { return m_shots.empty() && m_failed == 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<CSkinMessageBox*>(watched);
        if (box == nullptr || event->type() != QEvent::Show) {
            return false;
        }
        Shot shot{QString(), IDNO};
        if (!m_shots.empty()) {
            shot = m_shots.front();
            m_shots.pop_front();
        }
        QPointer<CSkinMessageBox> open(box);
        QTimer::singleShot(0, box, [this, open, shot] {
            if (!open) {
                return;
            }
            if (!shot.name.isEmpty()) {
                const QString file = shot.name + QStringLiteral(".png");
                if (open->grab().save(m_out.filePath(file), "PNG")) {
                    m_written << file;
                } else {
                    ++m_failed;
                }
            }
            CSkinButton* button = open->Button(shot.answer);
            (button && button->isVisible() ? button : open->Button(IDOK))->click();
        });
        return false;
    }

private:
    const QDir& m_out;
    QStringList& m_written;
    std::deque<Shot> m_shots;
    int m_failed = 0;
};

bool WaitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(kCopyWaitMs);
    QTimer wake;
    wake.start(20);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return done();
}

bool CopyEnded(CKivoTransferDlg& window) {
    const CTransferFormView& page = *window.TransferPage();
    return !page.CopyRunning() && page.DeviceIdle() && !window.State().Busy();
}

// How far the copy has come, in percent, as its progress bar shows.
int CopyPercent(const CTransferFormView& page) {
    const auto* bar = qobject_cast<const QProgressBar*>(FindControl(page, IDC_PROGRESS));
    return bar ? bar->value() : 0;
}

void ShowPcFolder(CTransferFormView& page, const QString& folder) {
    page.OpenPcFolder(folder);
    page.UpdateControls(true);
}

// ">>" with the song: the window while it moves; it ends with a quiet status line.
bool CopyInProgress(CKivoTransferDlg& window, const QDir& out, QStringList& written) {
    CTransferFormView& page = *window.TransferPage();
    page.SelectRows(PANE_PC, {QStringLiteral("Holiday Song.mp3")});
    ClickPageButton(page, IDC_COPY_TO_DEVICE);
    if (!WaitFor([&page] { return CopyPercent(page) >= 30; })) {
        return false;
    }
    const QString file = QStringLiteral("copy-in-progress.png");
    if (!window.grab().save(out.filePath(file), "PNG")) {
        return false;
    }
    written << file;
    return WaitFor([&window] { return CopyEnded(window); });
}

// The same song again, and a cancel of it.
bool CopyQuestions(CKivoTransferDlg& window, CBoxGrabber& boxes) {
    CTransferFormView& page = *window.TransferPage();
    boxes.Expect(QStringLiteral("copy-overwrite-question"), IDNO);
    ClickPageButton(page, IDC_COPY_TO_DEVICE);
    if (!WaitFor([&window] { return CopyEnded(window); })) {
        return false;
    }
    boxes.Expect(QStringLiteral("copy-overwrite-question-2"), IDYES);
    boxes.Expect(QStringLiteral("copy-cancel-question"), IDYES);
    ClickPageButton(page, IDC_COPY_TO_DEVICE);
    if (!WaitFor([&page] { return page.CopyRunning() && CopyPercent(page) > 0; })) {
        return false;
    }
    ClickPageButton(page, IDC_CANCEL);
    return WaitFor([&window] { return CopyEnded(window); });
}

// The checks that stop a copy before it starts, the link errors, and a download
// that cannot be written.
bool CopyErrors(CKivoTransferDlg& window, const QString& folder, CBoxGrabber& boxes) {
    CTransferFormView& page = *window.TransferPage();
    boxes.Expect(QStringLiteral("copy-select-file-first"), IDOK);
    page.SelectRows(PANE_PC, {});
    ClickPageButton(page, IDC_COPY_TO_DEVICE);
    // A film one byte larger than the room the demo device has left; it takes no
    // room on the PC either, as it holds no data.
    const QString film = QStringLiteral("Holiday Film.mp4");
    std::ofstream((folder + film).toStdString()).close();
    std::error_code error;
    std::filesystem::resize_file((folder + film).toStdString(), page.FreeBytes() + 1, error);
    page.RefreshPcPane();
    if (error || !WaitFor([&page, &film] { return page.SelectRows(PANE_PC, {film}); })) {
        return false;
    }
    boxes.Expect(QStringLiteral("copy-not-enough-space"), IDOK);
    ClickPageButton(page, IDC_COPY_TO_DEVICE);
    const bool ended = WaitFor([&window] { return CopyEnded(window); });
    QFile::remove(folder + film);
    if (!ended) {
        return false;
    }
    boxes.Expect(QStringLiteral("copy-device-not-connected"), IDOK);
    page.OnDeviceError(dtp::DTP_RESULT_TransmitDisconnect);
    boxes.Expect(QStringLiteral("copy-check-storage-card"), IDOK);
    page.OnDeviceError(dtp::DTP_RESULT_TransmitPathNotExists | dtp::DTP_DEVICE_CODE);

    // A device name that would leave the PC folder is refused with its cause.
    ShowPcFolder(page, folder);
    WIN32_FIND_DATAA entry{};
    std::strcpy(entry.cFileName, "..");
    page.ShowDeviceListing({}, EntryArray{entry});
    page.SelectRows(PANE_DEVICE, {QStringLiteral("..")});
    boxes.Expect(QStringLiteral("copy-failed"), IDOK);
    ClickPageButton(page, IDC_COPY_TO_PC);
    page.RefreshDevicePane();
    return WaitFor([&window] { return CopyEnded(window); });
}

} // namespace

void ClickPageButton(QWidget& page, int id) {
    if (auto* button = qobject_cast<QAbstractButton*>(FindControl(page, id))) {
        button->click();
    }
}

bool SaveCopyScreenshots(CKivoTransferDlg& window, const QDir& out, QStringList& written) {
    CTransferFormView& page = *window.TransferPage();
    if (!window.State().DeviceConnected()) {
        return true;
    }
    if (!page.DeviceIdle()) {
        return false;
    }
    const QTemporaryDir pc;
    if (!pc.isValid()) {
        return false;
    }
    const QString folder = pc.path() + QLatin1Char('/');
    std::ofstream song((folder + QStringLiteral("Holiday Song.mp3")).toStdString(),
                       std::ios::binary);
    song << std::string(kSongBytes, 'k');
    song.close();
    const QString shown = page.PcFolder();
    ShowPcFolder(page, folder);
    CBoxGrabber boxes(out, written);
    const bool taken = CopyInProgress(window, out, written) && CopyQuestions(window, boxes) &&
                       CopyErrors(window, folder, boxes) && boxes.AllTaken();
    ShowPcFolder(page, shown);
    return taken;
}

// The screenshots: the main window is opened against a demo device of its own,
// the transfer page is shown at the drive list, in a folder and on the storage
// card, the window is grown to a desktop's size, switched through its pages by
// its own buttons and grabbed, then its tray menu as it would open, the page
// without a device, and the contacts page with the boxes of its outcome.
#include "app/screenshots/Screenshots.h"

#include "app/KivoTransferDlg.h"
#include "app/NoDeviceLink.h"
#include "app/screenshots/CopyScreenshots.h"
#include "app/screenshots/SkinGallery.h"
#include "appcore/ResString.h"
#include "contacts/Contacts.h"
#include "contactspage/ContactsPage.h"
#include "resources/Resources.h"
#include "skin/ControlId.h"
#include "skin/SkinMessageBox.h"
#include "transfer/FileListCtrl.h"
#include "transfer/TransferFormView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>

namespace {

constexpr int kDeviceWaitMs = 10000;

// kivo-device with its demo files, registered in a private device directory that
// this process then looks in, so that every run shows the same device.
class CDemoDevice {
public:
    CDemoDevice() {
        const QString program =
            QCoreApplication::applicationDirPath() + QStringLiteral("/kivo-device");
        if (!m_dir.isValid() || !QFileInfo(program).isExecutable()) {
            return;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KIVO_DEVICE_DIR"), m_dir.path());
        m_process.setProcessEnvironment(environment);
        // Slow enough that a copy can be seen moving, and with the same free space
        // whatever the PC's disk holds, small enough that a file can exceed it.
        m_process.start(program, {QStringLiteral("--speed"), QStringLiteral("3000000"),
                                  QStringLiteral("--free-hdd"), QStringLiteral("1610633216")});
        QDeadlineTimer deadline(kDeviceWaitMs);
        while (!m_process.readAllStandardOutput().contains("registered as") &&
               !deadline.hasExpired()) {
            if (!m_process.waitForReadyRead(int(deadline.remainingTime()))) {
                return;
            }
        }
        qputenv("KIVO_DEVICE_DIR", m_dir.path().toLocal8Bit());
    }
    ~CDemoDevice() {
        if (m_process.state() == QProcess::NotRunning) {
            return;
        }
        m_process.terminate();
        m_process.waitForFinished(kDeviceWaitMs);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

// Lets the page finish its device requests and their pauses.
void WaitForDevice(const CTransferFormView& page) {
    QDeadlineTimer deadline(kDeviceWaitMs);
    while (!page.DeviceIdle() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

bool Save(QWidget& widget, const QDir& dir, const QString& name, QStringList& written) {
    const QString file = name + QStringLiteral(".png");
    if (!widget.grab().save(dir.filePath(file), "PNG")) {
        return false;
    }
    written << file;
    return true;
}

// The transfer page at the drive list, in the home folder, and on the storage card.
bool SaveTransferPages(CKivoTransferDlg& window, const QDir& out, QStringList& written) {
    CTransferFormView& page = *window.TransferPage();
    WaitForDevice(page);
    if (!Save(window, out, QStringLiteral("transfer-drives"), written)) {
        return false;
    }
    auto* drives = qobject_cast<CFileListCtrl*>(FindControl(page, IDC_PC_LIST));
    if (drives->RowCount() > 1) {
        drives->setCurrentItem(drives->topLevelItem(1));
        page.OnPcListDblClk();
    }
    if (!Save(window, out, QStringLiteral("transfer-device"), written)) {
        return false;
    }
    ClickPageButton(page, IDC_SD_CARD);
    WaitForDevice(page);
    if (!Save(window, out, QStringLiteral("transfer-sd-card"), written)) {
        return false;
    }
    ClickPageButton(page, IDC_HDD);
    WaitForDevice(page);
    return SaveCopyScreenshots(window, out, written);
}

// The rename editor open over the name of the device pane's first file.
bool SaveRenameEditor(CKivoTransferDlg& window, const QDir& out, QStringList& written) {
    CTransferFormView& page = *window.TransferPage();
    auto* pane = qobject_cast<CFileListCtrl*>(FindControl(page, IDC_DEVICE_LIST));
    int row = 0;
    while (row < pane->RowCount() &&
           pane->RowText(row, COLUMN_KIND) != QLatin1String(ROW_KIND_FILE)) {
        ++row;
    }
    if (row == pane->RowCount()) {
        return true;
    }
    pane->setCurrentItem(pane->topLevelItem(row));
    page.OnListActivated(PANE_DEVICE, row);
    page.OnRename();
    WaitForDevice(page);
    const bool saved = Save(window, out, QStringLiteral("transfer-rename"), written);
    page.FinishRename(RENAME_DISCARD);
    WaitForDevice(page);
    return saved;
}

// The window grown to the size of a desktop, then back at the skin size.
bool SaveGrownWindow(CKivoTransferDlg& window, const QDir& out, QStringList& written) {
    window.resize(1280, 800);
    QCoreApplication::processEvents();
    const bool saved = Save(window, out, QStringLiteral("transfer-1280x800"), written);
    window.resize(SKIN_WINDOW_SIZE);
    QCoreApplication::processEvents();
    return saved;
}

// The main window with its Contacts button offered, on the contacts page, and
// the boxes that end a synchronisation.
bool SaveContactsPage(const QDir& out, QStringList& written) {
    CNoDeviceLink none;
    CKivoTransferDlg window(none);
    window.OfferContactsPage(true);
    window.OnInitDialog();
    window.show();
    window.Button(IDC_CONTACTS)->click();
    if (!Save(window, out, QStringLiteral("main-contacts"), written)) {
        return false;
    }
    window.resize(1280, 800);
    QCoreApplication::processEvents();
    if (!Save(window, out, QStringLiteral("main-contacts-1280x800"), written)) {
        return false;
    }
    const std::pair<const char*, QString> boxes[] = {
        {"contacts-success", CContactsFormView::OutcomeMessage(contacts::SyncResultOK, {})},
        {"contacts-failure",
         CContactsFormView::OutcomeMessage(
             contacts::SyncResultFailed,
             QStringLiteral("the device was synchronised with another address book, and "
                            "starting over was declined"))}};
    for (const auto& [name, message] : boxes) {
        CSkinMessageBox box;
        box.m_caption = LoadResString(IDS_APP_TITLE);
        box.m_message = message;
        box.InitDialog();
        box.show();
        if (!Save(box, out, QString::fromLatin1(name), written)) {
            return false;
        }
    }
    return true;
}

} // namespace

QStringList RenderScreenshots(const QString& dir, CDeviceLink& link) {
    const QDir out(dir);
    if (!out.mkpath(QStringLiteral("."))) {
        return {};
    }
    const CDemoDevice device;
    CKivoTransferDlg window(link);
    window.OnInitDialog();
    window.show();
    QStringList written;
    if (!SaveTransferPages(window, out, written) || !SaveRenameEditor(window, out, written) ||
        !SaveGrownWindow(window, out, written)) {
        return {};
    }
    const std::pair<int, const char*> pages[] = {{IDC_MP3, "main-mp3"},
                                                 {IDC_PICTURES, "main-pictures"},
                                                 {IDC_VIDEOS, "main-videos"},
                                                 {IDC_ABOUT, "main-about"}};
    for (auto [button, name] : pages) {
        window.Button(button)->click();
        WaitForDevice(*window.TransferPage());
        if (!Save(window, out, QString::fromLatin1(name), written)) {
            return {};
        }
    }
    window.PrepareTrayMenu();
    window.TrayMenu()->adjustSize();
    if (!Save(*window.TrayMenu(), out, QStringLiteral("tray-menu"), written)) {
        return {};
    }
    CNoDeviceLink none;
    CKivoTransferDlg offline(none);
    offline.OnInitDialog();
    offline.show();
    if (!Save(offline, out, QStringLiteral("transfer-no-device"), written)) {
        return {};
    }
    if (!SaveContactsPage(out, written)) {
        return {};
    }
    const QStringList gallery = RenderSkinGallery(dir);
    if (gallery.isEmpty()) {
        return {};
    }
    return written + gallery;
}

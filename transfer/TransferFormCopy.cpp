// The transfer page's copying: the checks of ">>" and "<<" (storage-card lock,
// selection, overwrite, free space), the batch copy of the selected files and
// folders run by the copy engine (CCopyRun), its progress in one line, the cancel
// question that holds the copy while it is open, link errors, and the end: a
// quiet status line when every file was copied, else one box that lists each
// file not copied and why.
#include "appcore/DeviceLink.h"
#include "appcore/WindowMessage.h"
#include "resources/Resources.h"
#include "skin/SkinFont.h"
#include "skin/SkinMessageBox.h"
#include "transfer/FailureText.h"
#include "transfer/TransferFormView.h"

#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <algorithm>

namespace {

constexpr char kNotConnected[] = "Device isn't connected!";
constexpr char kUpperCaseTitle[] = "dEvAr";
// The cancel question is found by this property, whatever its caption.
constexpr char kCancelQuestion[] = "kivoCancelQuestion";
// The answer of the overwrite question's third button, and its object name.
constexpr int kSkipExisting = 100;
constexpr char kSkipButtonName[] = "skipExisting";
constexpr qint64 kStatusEveryMs = 100;
constexpr QRect kSkipButtonRect(90, 100, 315, 24);

// The string, or a built-in text where it must not be empty.
QString StringOr(unsigned id, const char* fallback) {
    const QString text = LoadResString(id);
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

QString AppTitle() {
    return LoadResString(IDS_APP_TITLE);
}

QString Duration(double secondsLeft) {
    if (secondsLeft < 0) {
        return QStringLiteral("-:--");
    }
    const auto seconds = static_cast<std::uint64_t>(secondsLeft + 0.5);
    const auto minutes = seconds / 60;
    if (minutes < 60) {
        return QStringLiteral("%1:%2").arg(minutes).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2:%3")
        .arg(minutes / 60)
        .arg(minutes % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString Size(std::uint64_t bytes) {
    return QString::fromStdString(FormatSize(bytes));
}

// The last component of a PC or device path.
// The open cancel question, or nullptr.
CSkinMessageBox* OpenCancelQuestion() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<CSkinMessageBox*>(window);
        if (box && box->isVisible() && box->property(kCancelQuestion).toBool()) {
            return box;
        }
    }
    return nullptr;
}

QString BaseName(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    return QString::fromLocal8Bit(separator == std::string::npos ? path
                                                                 : path.substr(separator + 1));
}

} // namespace

void CTransferFormView::ConnectCopying() {
    connect(&copyToDeviceButton, &QAbstractButton::clicked, this, &CTransferFormView::OnUpload);
    connect(&copyToPcButton, &QAbstractButton::clicked, this, &CTransferFormView::OnDownload);
    connect(&cancelButton, &QAbstractButton::clicked, this, &CTransferFormView::OnCancelButton);
    connect(&devicePane, &CFileListCtrl::RowsDropped, this, &CTransferFormView::OnUpload);
    connect(&pcPane, &CFileListCtrl::RowsDropped, this, &CTransferFormView::OnDownload);
    connect(&devicePane, &CFileListCtrl::FilesDropped, this, &CTransferFormView::OnFilesDropped);
    connect(&m_copyRun, &CCopyRun::Planned, this, &CTransferFormView::OnCopyPlanned);
    connect(&m_copyRun, &CCopyRun::ProgressChanged, this, &CTransferFormView::OnCopyProgress);
    connect(&m_copyRun, &CCopyRun::Finished, this, &CTransferFormView::OnCopyFinished);
    // Each new connection removes what an upload killed or unplugged left behind.
    connect(&m_state, &CWindowState::DeviceConnectedChanged, this, [this](bool connected) {
        if (connected) {
            m_pacer.Run([this] { RemoveLeftoverTemporaries(); });
        }
    });
    m_copyStatusLine.setParent(this);
    m_copyStatusLine.setObjectName(QStringLiteral("copyStatus"));
    m_copyStatusLine.setStyleSheet(QStringLiteral("color: white"));
}

void CTransferFormView::RemoveLeftoverTemporaries() {
    if (copy::CopyClient* client = m_link ? m_link->CopyingClient() : nullptr;
        client && !m_copyRun.Active()) {
        CCopyRun::RemoveLeftoverTemporaries(*client);
    }
}

// Copies wait for device requests already on their way, such as a listing.
void CTransferFormView::OnUpload() {
    m_pacer.Run([this] { CopySelection(COPY_UPLOAD); });
}

void CTransferFormView::OnDownload() {
    m_pacer.Run([this] { CopySelection(COPY_DOWNLOAD); });
}

bool CTransferFormView::IsCardWriteProtected() {
    std::string probe = devicePane.RootFolder().toLocal8Bit().toStdString();
    AddTrailingBackslash(probe);
    probe += CARD_PROBE_FOLDER;
    if (probe.find(STORAGE_CARD_FOLDER) == std::string::npos || !m_link) {
        return false;
    }
    const bool created = m_link->RemoteCreateDirectory(probe.c_str());
    m_link->RemoteDeleteDirectory(probe.c_str());
    return !created;
}

bool CTransferFormView::CardRefusesCopy() {
    if (!cardChosen || cardFree <= CARD_LOCK_TEST_MIN_FREE || !IsCardWriteProtected()) {
        return false;
    }
    SkinMessageBox(StringOr(IDS_CARD_TRANSFER, CARD_READ_ONLY_TEXT),
                   QString::fromLatin1(CARD_LOCKED_CAPTION), 0);
    return true;
}

void CTransferFormView::GatherSelection(int side) {
    selFiles.clear();
    selFolders.clear();
    selFileIndexes.clear();
    selFolderIndexes.clear();
    const CFileListCtrl& pane = side == PANE_PC ? pcPane : devicePane;
    int above = 0;
    if (side == PANE_PC) {
        above = int(pcFolders.size()) + 1;
    } else {
        const bool belowRoot =
            pane.CurrentFolder().compare(pane.RootFolder(), Qt::CaseInsensitive) != 0;
        above = int(deviceFolders.size()) + (belowRoot ? 1 : 0);
    }
    for (int row = 0; row < pane.RowCount(); ++row) {
        if (!pane.RowSelected(row)) {
            continue;
        }
        const QString kind = pane.RowText(row, COLUMN_KIND);
        if (kind == QLatin1String(ROW_KIND_FILE)) {
            selFiles << pane.RowText(row, COLUMN_NAME);
            if (row - above >= 0) {
                selFileIndexes.push_back(row - above);
            }
        } else if (kind == QLatin1String(ROW_KIND_FOLDER)) {
            selFolders << pane.RowText(row, COLUMN_NAME);
            selFolderIndexes.push_back(row);
        }
    }
}

void CTransferFormView::BeginCopyCheck(int direction) {
    m_state.SetBusy(true);
    UpdateControls(false);
    if (direction == COPY_UPLOAD) {
        copyToPcButton.setEnabled(false);
    }
}

void CTransferFormView::EndCopyCheck() {
    m_copying = false;
    m_state.SetBusy(false);
    UpdateControls(true);
}

// Rows and entries disagree only while a listing is incomplete.
bool CTransferFormView::SelectionListed(int direction) const {
    const EntryArray& sources = direction == COPY_UPLOAD ? pcFiles : deviceFiles;
    for (std::size_t at = 0; at < selFileIndexes.size(); ++at) {
        const std::size_t index = std::size_t(selFileIndexes[at]);
        if (index >= sources.size() ||
            QString::fromLocal8Bit(sources[index].cFileName) != selFiles[at]) {
            return false;
        }
    }
    return true;
}

void CTransferFormView::CopySelection(int direction) {
    const bool upload = direction == COPY_UPLOAD;
    if (renameIndex != -1 || (upload && CardRefusesCopy()) || pcFolder.isEmpty() || CopyRunning()) {
        return;
    }
    BeginCopyCheck(direction);
    GatherSelection(upload ? PANE_PC : PANE_DEVICE);
    if (!SelectionListed(direction)) {
        EndCopyCheck();
        return;
    }
    if (selFiles.isEmpty() && selFolders.isEmpty()) {
        SkinMessageBox(LoadResString(IDS_SELECT_FILE_FIRST), QString(), 0);
        EndCopyCheck();
        return;
    }
    const std::string folder = upload ? pcPane.CurrentFolder().toLocal8Bit().toStdString()
                                      : DeviceFolderOf(devicePane).toLocal8Bit().toStdString();
    std::vector<std::string> sources;
    for (const QStringList* names : {&selFolders, &selFiles}) {
        for (const QString& name : *names) {
            sources.push_back(folder + name.toLocal8Bit().toStdString());
        }
    }
    m_copyFrom = folder;
    PlanCopy(direction, std::move(sources));
}

// Files and folders dropped from the desktop go to the device pane's folder.
void CTransferFormView::OnFilesDropped(const QList<QUrl>& urls) {
    m_pacer.Run([this, urls] {
        if (renameIndex != -1 || CopyRunning() || CardRefusesCopy()) {
            return;
        }
        BeginCopyCheck(COPY_UPLOAD);
        std::vector<std::string> sources;
        for (const QUrl& url : urls) {
            const QFileInfo file(url.toLocalFile());
            if (url.isLocalFile() && file.exists()) {
                sources.push_back(file.absoluteFilePath().toLocal8Bit().toStdString());
            }
        }
        if (sources.empty()) {
            SkinMessageBox(LoadResString(IDS_SELECT_FILE_FIRST), QString(), 0);
            EndCopyCheck();
            return;
        }
        m_copyFrom.clear();
        PlanCopy(COPY_UPLOAD, std::move(sources));
    });
}

// The plan walks the folders and looks at the other side, which may take a while:
// it is made on the copy's worker, and OnCopyPlanned goes on.
void CTransferFormView::PlanCopy(int direction, std::vector<std::string> sources) {
    copy::CopyClient* client = m_link ? m_link->CopyingClient() : nullptr;
    if (!client) {
        SkinMessageBox(StringOr(IDS_NOT_CONNECTED, kNotConnected), AppTitle(), 0);
        EndCopyCheck();
        return;
    }
    m_copying = true;
    m_copyDirection = direction;
    m_copyStatusLine.clear();
    // Nothing else may ask the device anything while the copy plans and runs.
    m_pacer.Hold();
    copy::CopyOptions options;
    options.recursive = true;
    options.verify = verifyCopies;
    const bool upload = direction == COPY_UPLOAD;
    const std::string target = upload ? DeviceFolderOf(devicePane).toLocal8Bit().toStdString()
                                      : pcPane.CurrentFolder().toLocal8Bit().toStdString();
    m_copyRun.Plan(*client, upload ? copy::CopyDirection::ToDevice : copy::CopyDirection::ToPc,
                   std::move(sources), target, options);
}

void CTransferFormView::OnCopyPlanned(bool planned) {
    if (!planned) {
        SkinMessageBox(QString::fromLocal8Bit(m_copyRun.PlanProblem()), AppTitle(), 0);
        EndCopy();
        return;
    }
    const CopyConflicts conflicts = FindConflicts();
    const int answer = AskOverwrite(conflicts);
    if (!HasEnoughSpace(m_copyDirection, answer, conflicts)) {
        SkinMessageBox(LoadResString(IDS_NOT_ENOUGH_SPACE), QString(), 0);
        EndCopy();
        return;
    }
    if (answer == IDNO) {
        DropConflicts();
    } else if (answer == kSkipExisting) {
        m_copyRun.CurrentPlan().options.skipExisting = true;
    }
    const copy::CopyPlan& plan = m_copyRun.CurrentPlan();
    if (plan.items.empty() && plan.passedOver.empty()) {
        EndCopy();
        return;
    }
    StartCopy();
}

// Only files count: a folder of the same name is merged into.
CTransferFormView::CopyConflicts CTransferFormView::FindConflicts() const {
    CopyConflicts conflicts;
    const copy::CopyPlan& plan = m_copyRun.CurrentPlan();
    for (const copy::CopyItem& item : plan.items) {
        if (item.folder || !item.targetStamp.exists || item.targetStamp.folder) {
            continue;
        }
        if (conflicts.count++ == 0) {
            conflicts.firstName = BaseName(item.target);
        }
        conflicts.sourceBytes += item.sourceStamp.size;
        conflicts.targetBytes += item.targetStamp.size;
        if (copy::CopyEngine::SameFile(item.sourceStamp, item.targetStamp, plan.direction)) {
            ++conflicts.identical;
        }
    }
    return conflicts;
}

// Yes, No, or when some files are there already with the same size and time, a
// third answer that skips just those. The name and the counts go into the texts
// by replacement, never as a format.
int CTransferFormView::AskOverwrite(const CopyConflicts& conflicts) const {
    if (conflicts.count == 0) {
        return IDYES;
    }
    CSkinMessageBox box;
    box.m_flags = MB_YESNO;
    box.m_message =
        conflicts.count == 1
            ? LoadResString(IDS_OVERWRITE_ONE).replace(QLatin1String("%s"), conflicts.firstName)
            : LoadResString(IDS_OVERWRITE_MANY)
                  .replace(QLatin1String("%d"), QString::number(conflicts.count));
    if (conflicts.identical > 0) {
        auto* skip =
            new QPushButton(LoadResString(IDS_SKIP_EXISTING)
                                .replace(QLatin1String("%1"), QString::number(conflicts.identical)),
                            &box);
        skip->setObjectName(QString::fromLatin1(kSkipButtonName));
        skip->setGeometry(kSkipButtonRect);
        skip->setAutoDefault(false);
        connect(skip, &QPushButton::clicked, &box, [&box] { box.done(kSkipExisting); });
    }
    return box.DoModal();
}

// The credit is what the answer leaves in place or frees: the replaced files on
// Yes, the files not copied on No. The third answer comes to the same as Yes: a
// file skipped has the size of the one that stays.
bool CTransferFormView::HasEnoughSpace(int direction, int answer,
                                       const CopyConflicts& conflicts) const {
    const std::uint64_t free =
        direction == COPY_UPLOAD
            ? (hddChosen ? hddFree : cardFree)
            : GetLocalFreeSpace(pcPane.CurrentFolder().toLocal8Bit().toStdString());
    const std::uint64_t credit = answer == IDNO ? conflicts.sourceBytes : conflicts.targetBytes;
    return free + credit >= m_copyRun.CurrentPlan().totalBytes + FREE_SPACE_RESERVE;
}

void CTransferFormView::DropConflicts() {
    copy::CopyPlan& plan = m_copyRun.CurrentPlan();
    std::erase_if(plan.items, [](const copy::CopyItem& item) {
        return !item.folder && item.targetStamp.exists && !item.targetStamp.folder;
    });
    plan.totalBytes = 0;
    plan.totalFiles = 0;
    plan.conflicts = 0;
    for (const copy::CopyItem& item : plan.items) {
        if (!item.folder) {
            ++plan.totalFiles;
            plan.totalBytes += item.sourceStamp.size;
        }
    }
}

// A page titled "dEvAr" puts the names it copies to the device in upper case.
void CTransferFormView::UpperCaseTopNames() {
    const std::string folder = DeviceFolderOf(devicePane).toLocal8Bit().toStdString();
    for (copy::CopyItem& item : m_copyRun.CurrentPlan().items) {
        if (item.target.size() > folder.size() &&
            item.target.compare(0, folder.size(), folder) == 0 &&
            item.target.find('\\', folder.size()) == std::string::npos) {
            item.target = folder + QString::fromLocal8Bit(item.target.substr(folder.size()))
                                       .toUpper()
                                       .toLocal8Bit()
                                       .toStdString();
        }
    }
}

void CTransferFormView::StartCopy() {
    const bool upload = m_copyDirection == COPY_UPLOAD;
    if (upload &&
        pageTitle.Text().compare(QLatin1String(kUpperCaseTitle), Qt::CaseInsensitive) == 0) {
        UpperCaseTopNames();
    }
    refreshSide = upload ? PANE_DEVICE : PANE_PC;
    progress.setValue(0);
    m_statusClock.invalidate();
    m_copyRun.Run();
}

// The bar shows the batch's bytes; the status line, the title and the tray tip
// say which file of how many, the bytes, the rate and the time left.
void CTransferFormView::OnCopyProgress() {
    if (!m_copying) {
        return;
    }
    const copy::CopyProgress now = m_copyRun.LatestProgress();
    if (now.bytesTotal > 0) {
        progress.setValue(int(now.bytesDone * 100 / now.bytesTotal));
    }
    if (m_statusClock.isValid() && m_statusClock.elapsed() < kStatusEveryMs) {
        return;
    }
    m_statusClock.start();
    const std::size_t file = std::min(now.filesDone + 1, std::max<std::size_t>(now.filesTotal, 1));
    const QString status =
        LoadResString(IDS_COPY_STATUS)
            .arg(QString::number(file), QString::number(now.filesTotal), BaseName(now.current),
                 Size(now.bytesDone), Size(now.bytesTotal), Size(std::uint64_t(now.bytesPerSecond)),
                 Duration(now.secondsLeft));
    m_copyStatusLine.setText(status);
    emit CopyStatusChanged(status);
}

void CTransferFormView::OnCopyFinished() {
    if (CSkinMessageBox* question = OpenCancelQuestion()) {
        question->done(IDNO);
    }
    const bool cancelled = m_copyRun.Cancelled();
    const bool connected = m_link && m_link->Connected();
    progress.setValue(0);
    emit CopyStatusChanged(QString());
    ReportCopy(cancelled);
    EndCopy();
    if (!connected) {
        return;
    }
    if (cancelled) {
        m_pacer.Pause(COPY_CANCEL_PAUSE_MS);
    }
    if (refreshSide == PANE_DEVICE) {
        RefreshDevicePane();
        copyToPcButton.setEnabled(true);
    } else {
        m_pacer.Run([this] { RefreshPcPane(); });
        copyToDeviceButton.setEnabled(true);
    }
}

// Every file copied: a quiet line. Anything skipped or not copied: one box that
// lists each with its cause; a single failed file gets a sentence of its own.
void CTransferFormView::ReportCopy(bool cancelled) {
    std::size_t copied = 0;
    QStringList skipped;
    QStringList failed;
    QString single;
    bool cardTried = false;
    bool cardLocked = false;
    for (const copy::FileOutcome& outcome : m_copyRun.Outcomes()) {
        if (outcome.kind == copy::OutcomeKind::Copied) {
            ++copied;
            continue;
        }
        const bool stopped = outcome.reason.rfind("cancelled", 0) == 0;
        // What the user cancelled needs no word; what a lost device left undone does.
        if (cancelled && stopped) {
            continue;
        }
        QString cause = stopped ? LoadResString(IDS_CAUSE_DEVICE_GONE) : CauseOfOutcome(outcome);
        const bool onCard = outcome.target.find(STORAGE_CARD_FOLDER) != std::string::npos;
        if (onCard && (outcome.code & dtp::DTP_DEVICE_CODE) != 0) {
            if (!cardTried) {
                cardTried = true;
                cardLocked = IsCardWriteProtected();
            }
            if (cardLocked) {
                cause = LoadResString(IDS_CAUSE_CARD_LOCKED);
            }
        }
        const QString name = ShortName(outcome.source);
        const QString line = FailureLine(name, cause, outcome.code);
        if (outcome.kind == copy::OutcomeKind::Skipped && !stopped) {
            skipped << line;
        } else {
            failed << line;
            single = FailureSentence(IDS_COPY_FAILED_ONE, name, cause, outcome.code);
        }
    }
    if (failed.isEmpty() && skipped.isEmpty()) {
        const QString text =
            cancelled ? LoadResString(IDS_COPY_CANCELLED) : LoadResString(IDS_SUCCESSFUL);
        m_copyStatusLine.setText(text);
        if (!cancelled) {
            emit CopySucceeded(text);
        }
        return;
    }
    m_copyStatusLine.clear();
    if (failed.size() == 1 && skipped.isEmpty()) {
        SkinMessageBox(single, AppTitle(), MB_ICONHAND);
        return;
    }
    ShowFailureList(LoadResString(IDS_COPY_REPORT)
                        .arg(QString::number(copied), QString::number(skipped.size()),
                             QString::number(failed.size())),
                    failed + skipped, !failed.isEmpty());
}

void CTransferFormView::EndCopy() {
    m_copying = false;
    m_copyRun.Abandon();
    UpdateControls(true);
    m_state.SetBusy(false);
    m_pacer.Release(0);
}

// The name a report shows: the path below the folder the copy came from.
QString CTransferFormView::ShortName(const std::string& path) const {
    if (!m_copyFrom.empty() && path.size() > m_copyFrom.size() &&
        path.compare(0, m_copyFrom.size(), m_copyFrom) == 0) {
        return QString::fromLocal8Bit(path.substr(m_copyFrom.size()));
    }
    return BaseName(path);
}

QString CTransferFormView::DeviceFolderOf(const CFileListCtrl& pane) const {
    std::string folder = pane.CurrentFolder().toLocal8Bit().toStdString();
    AddTrailingBackslash(folder);
    return QString::fromLocal8Bit(folder);
}

// During a copy the engine reports every failure with its file; a link error
// ends in the copy's own box. Otherwise the device's word stands alone.
void CTransferFormView::OnDeviceError(WPARAM code) {
    if (CopyRunning()) {
        return;
    }
    QString text;
    if (code == dtp::DTP_RESULT_TransmitDisconnect) {
        text = StringOr(IDS_NOT_CONNECTED, kNotConnected);
    } else if (code == (dtp::DTP_RESULT_TransmitPathNotExists | dtp::DTP_DEVICE_CODE)) {
        text = StringOr(IDS_CARD_TRANSFER,
                        "Can't transfer the file(s)- please check the Storage card.");
    }
    if (!text.isEmpty()) {
        SkinMessageBox(text, AppTitle(), 0);
    }
    progress.setValue(0);
}

// The question holds the copy until it is answered; the copy goes on only on No.
void CTransferFormView::OnCancelButton() {
    if (!CopyRunning()) {
        m_pacer.Run([this] { CancelNothingRunning(); });
        return;
    }
    if (!m_copyRun.Active()) {
        return;
    }
    m_copyRun.Hold();
    CSkinMessageBox box;
    box.m_caption = AppTitle();
    box.m_message = LoadResString(IDS_CONFIRM_CANCEL);
    box.m_flags = MB_YESNO;
    box.setProperty(kCancelQuestion, true);
    const int answer = box.DoModal();
    if (answer == IDYES && m_copyRun.Active()) {
        m_copyRun.Cancel();
    } else {
        m_copyRun.Release();
    }
}

// Even with nothing running the device is told, and no copy starts until it has
// been.
void CTransferFormView::CancelNothingRunning() {
    m_pacer.Hold();
    m_cancelThread = std::jthread([this] {
        if (m_link) {
            m_link->Cancel(true);
        }
        QMetaObject::invokeMethod(this, [this] {
            if (m_link && m_link->Connected()) {
                UpdateControls(true);
            }
            m_pacer.Release(0);
        });
    });
}

// The status line lies under the progress bar, as wide as it.
void CTransferFormView::StyleCopyStatus() {
    m_copyStatusLine.setFont(CreateSkinFont(SkinFont(FW_NORMAL, 13, 13)));
}

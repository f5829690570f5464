// The transfer page's copying: the checks of ">>" and "<<" (storage-card lock,
// selection, overwrite, free space), the file-by-file sequence driven by the
// device client's progress, cancelling, link errors, and the downloads that
// replace a PC file only once the whole new file has arrived.
#include "client/DtpClient.h"
#include "resources/Resources.h"
#include "transfer/TransferFormView.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QToolTip>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kCancelCaption[] = "Cancel title";
constexpr char kErrorCaption[] = "Error operation";
constexpr char kNotConnected[] = "Device isn't connected!";
constexpr char kCreateFileFailure[] = "Create file failure. Maybe File(s) not exist!";
constexpr char kPercentTooBig[] = "return percent big than 100.";
constexpr char kUpperCaseTitle[] = "dEvAr";
constexpr char kCopiesDiffer[] =
    "The copy differs from the original (SHA-256 check); it was not kept as copied.";
constexpr char kFoldersNotCopied[] = "Folders are not copied: select files only.";
constexpr int kFolderTipMs = 5000;
constexpr qint64 kStatusEveryMs = 500;

// The string, or a built-in text where it must not be empty.
QString StringOr(unsigned id, const char* fallback) {
    const QString text = LoadResString(id);
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

std::uint64_t FileSize(const WIN32_FIND_DATAA& entry) {
    return entry.nFileSizeLow;
}

QString EntryName(const WIN32_FIND_DATAA& entry) {
    return QString::fromLocal8Bit(entry.cFileName, qsizetype(strnlen(entry.cFileName, MAX_PATH)));
}

QString Duration(std::uint64_t seconds) {
    const auto minutes = seconds / 60;
    if (minutes < 60) {
        return QStringLiteral("%1:%2").arg(minutes).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2:%3")
        .arg(minutes / 60)
        .arg(minutes % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A new empty file with a hidden name in `folder`, made with the permissions the
// finished file should have: those of `target` when it exists. Empty on failure.
// Whether the PC file and the device file have the same SHA-256.
bool SameOnBothSides(CDeviceLink* link, const QByteArray& local, const QByteArray& remote) {
    dtp::CSha256::Digest here{};
    dtp::CSha256::Digest there{};
    return link && dtp::CSha256::OfFile(local.constData(), here) &&
           link->RemoteFileDigest(remote.constData(), there) && here == there;
}

QByteArray CreatePartialFile(const QByteArray& folder, const QByteArray& target) {
    struct stat existing {};
    const bool replaces = stat(target.constData(), &existing) == 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray path = folder + ".kivo-" +
                                QByteArray::number(QRandomGenerator::global()->generate(), 16) +
                                ".part";
        const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return {};
        }
        if (replaces) {
            fchmod(fd, existing.st_mode & 07777);
        }
        close(fd);
        return path;
    }
    return {};
}

} // namespace

void CTransferFormView::ConnectCopying() {
    connect(&copyToDeviceButton, &QAbstractButton::clicked, this, &CTransferFormView::OnUpload);
    connect(&copyToPcButton, &QAbstractButton::clicked, this, &CTransferFormView::OnDownload);
    connect(&cancelButton, &QAbstractButton::clicked, this, &CTransferFormView::OnCancelButton);
    connect(&devicePane, &CFileListCtrl::RowsDropped, this, &CTransferFormView::OnUpload);
    connect(&pcPane, &CFileListCtrl::RowsDropped, this, &CTransferFormView::OnDownload);
    connect(&devicePane, &CFileListCtrl::FilesDropped, this, &CTransferFormView::OnFilesDropped);
    m_fileHeld.setSingleShot(true);
    m_fileHeld.setInterval(COPY_FILE_DONE_MS);
    connect(&m_fileHeld, &QTimer::timeout, this, &CTransferFormView::AfterFileHeld);
    m_giveUp.setSingleShot(true);
    m_giveUp.setInterval(COPY_GIVE_UP_MS);
    connect(&m_giveUp, &QTimer::timeout, this, &CTransferFormView::StartNextFile);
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
    m_state.SetBusy(false);
    UpdateControls(true);
}

void CTransferFormView::ExplainFolders(QWidget& where) {
    const QPoint centre(where.width() / 2, where.height() / 2);
    QToolTip::showText(where.mapToGlobal(centre), QString::fromLatin1(kFoldersNotCopied), &where,
                       QRect(), kFolderTipMs);
}

void CTransferFormView::CopySelection(int direction) {
    const bool upload = direction == COPY_UPLOAD;
    if (renameIndex != -1 || (upload && CardRefusesCopy()) || pcFolder.isEmpty()) {
        return;
    }
    BeginCopyCheck(direction);
    GatherSelection(upload ? PANE_PC : PANE_DEVICE);
    if (!selFolders.isEmpty()) {
        EndCopyCheck();
        ExplainFolders(upload ? copyToDeviceButton : copyToPcButton);
        return;
    }
    const EntryArray& sources = upload ? pcFiles : deviceFiles;
    // Rows and entries disagree only while a listing is incomplete: copy nothing.
    for (std::size_t at = 0; at < selFileIndexes.size(); ++at) {
        const int index = selFileIndexes[at];
        if (index >= int(sources.size()) ||
            EntryName(sources[std::size_t(index)]) != selFiles[at]) {
            EndCopyCheck();
            return;
        }
    }
    if (selFiles.isEmpty()) {
        SkinMessageBox(LoadResString(IDS_SELECT_FILE_FIRST), QString(), 0);
        EndCopyCheck();
        return;
    }
    m_copyIndexes = selFileIndexes;
    const QString folder = upload ? pcPane.CurrentFolder() : DeviceFolderOf(devicePane);
    CopyFiles(direction, sources, QStringList(folder));
}

void CTransferFormView::OnFilesDropped(const QList<QUrl>& urls) {
    m_pacer.Run([this, urls] {
        if (renameIndex != -1 || CardRefusesCopy()) {
            return;
        }
        BeginCopyCheck(COPY_UPLOAD);
        EntryArray sources;
        QStringList folders;
        for (const QUrl& url : urls) {
            const QFileInfo file(url.toLocalFile());
            if (!url.isLocalFile() || !file.exists()) {
                continue;
            }
            if (file.isDir()) {
                EndCopyCheck();
                ExplainFolders(devicePane);
                return;
            }
            WIN32_FIND_DATAA entry{};
            const QByteArray name = file.fileName().toLocal8Bit();
            if (name.size() >= qsizetype(sizeof(entry.cFileName))) {
                continue;
            }
            std::copy(name.begin(), name.end(), entry.cFileName);
            entry.nFileSizeLow = static_cast<DWORD>(file.size());
            sources.push_back(entry);
            folders << file.absolutePath() + QLatin1Char('/');
        }
        if (sources.empty()) {
            SkinMessageBox(LoadResString(IDS_SELECT_FILE_FIRST), QString(), 0);
            EndCopyCheck();
            return;
        }
        m_copyIndexes.clear();
        for (std::size_t index = 0; index < sources.size(); ++index) {
            m_copyIndexes.push_back(int(index));
        }
        CopyFiles(COPY_UPLOAD, sources, folders);
    });
}

// The overwrite question, the space check and the start: `folders` holds the
// folder of each source, or one folder for all.
void CTransferFormView::CopyFiles(int direction, const EntryArray& sources,
                                  const QStringList& folders) {
    FindConflicts(direction, sources);
    const int answer = AskOverwrite();
    if (!HasEnoughSpace(direction, answer)) {
        SkinMessageBox(LoadResString(IDS_NOT_ENOUGH_SPACE), QString(), 0);
        EndCopyCheck();
        return;
    }
    if (answer == IDNO) {
        m_copyIndexes = DropConflicts();
        if (m_copyIndexes.empty()) {
            EndCopyCheck();
            return;
        }
    }
    StartCopy(direction, sources, folders, m_copyIndexes);
}

void CTransferFormView::FindConflicts(int direction, const EntryArray& sources) {
    m_conflicts = CopyConflicts{};
    const EntryArray& targets = direction == COPY_UPLOAD ? deviceFiles : pcFiles;
    for (const int index : m_copyIndexes) {
        const WIN32_FIND_DATAA& source = sources[std::size_t(index)];
        m_conflicts.total += FileSize(source);
        const auto target =
            std::find_if(targets.begin(), targets.end(), [&source](const WIN32_FIND_DATAA& file) {
                return CompareNoCase(file.cFileName, source.cFileName) == 0;
            });
        if (target == targets.end()) {
            continue;
        }
        m_conflicts.sourceBytes += FileSize(source);
        m_conflicts.targetBytes += FileSize(*target);
        if (m_conflicts.indexes.empty()) {
            m_conflicts.firstName = EntryName(source);
        }
        m_conflicts.indexes.push_back(index);
    }
}

// The name and the count go into the text by replacement, never as a format.
int CTransferFormView::AskOverwrite() const {
    const auto conflicts = m_conflicts.indexes.size();
    if (conflicts == 0) {
        return IDYES;
    }
    const QString text =
        conflicts == 1
            ? LoadResString(IDS_OVERWRITE_ONE).replace(QLatin1String("%s"), m_conflicts.firstName)
            : LoadResString(IDS_OVERWRITE_MANY)
                  .replace(QLatin1String("%d"), QString::number(conflicts));
    return SkinMessageBox(text, QString(), MB_YESNO);
}

bool CTransferFormView::HasEnoughSpace(int direction, int answer) const {
    const std::uint64_t free =
        direction == COPY_UPLOAD
            ? (hddChosen ? hddFree : cardFree)
            : GetLocalFreeSpace(pcPane.CurrentFolder().toLocal8Bit().toStdString());
    const std::uint64_t credit =
        answer == IDYES ? m_conflicts.targetBytes : m_conflicts.sourceBytes;
    return free + credit >= m_conflicts.total + FREE_SPACE_RESERVE;
}

std::vector<int> CTransferFormView::DropConflicts() const {
    std::vector<int> kept;
    for (const int index : m_copyIndexes) {
        if (std::find(m_conflicts.indexes.begin(), m_conflicts.indexes.end(), index) ==
            m_conflicts.indexes.end()) {
            kept.push_back(index);
        }
    }
    return kept;
}

QString CTransferFormView::DeviceFolderOf(const CFileListCtrl& pane) const {
    std::string folder = pane.CurrentFolder().toLocal8Bit().toStdString();
    AddTrailingBackslash(folder);
    return QString::fromLocal8Bit(folder);
}

void CTransferFormView::StartCopy(int direction, const EntryArray& sources,
                                  const QStringList& folders, const std::vector<int>& indexes) {
    const bool upload = direction == COPY_UPLOAD;
    const QString deviceFolder = DeviceFolderOf(devicePane);
    const std::string pcTarget = pcPane.CurrentFolder().toLocal8Bit().toStdString();
    const bool upperCase =
        pageTitle.Text().compare(QLatin1String(kUpperCaseTitle), Qt::CaseInsensitive) == 0;
    m_copy = CopyRun{};
    m_copy.upload = upload;
    for (const int index : indexes) {
        const WIN32_FIND_DATAA& entry = sources[std::size_t(index)];
        CopyFile file;
        file.name = EntryName(entry);
        file.size = entry.nFileSizeLow;
        const QString& folder = folders.size() == 1 ? folders.front() : folders[index];
        file.source = (folder + file.name).toLocal8Bit();
        if (upload) {
            file.target =
                (deviceFolder + (upperCase ? file.name.toUpper() : file.name)).toLocal8Bit();
        } else {
            // A device name that would leave the PC folder gets no target at all.
            std::string target;
            if (dtp::MakeLocalPath(pcTarget, entry.cFileName, target, sizeof(entry.cFileName))) {
                file.target = QByteArray::fromStdString(target);
            }
        }
        m_copy.bytesTotal += file.size;
        m_copy.files.push_back(file);
    }
    refreshSide = upload ? PANE_DEVICE : PANE_PC;
    filesTotal = int(m_copy.files.size());
    filesDone = 0;
    m_copy.running = true;
    m_copy.clock.start();
    // Nothing else may ask the device anything while a file moves.
    m_pacer.Hold();
    StartNextFile();
}

// Starts file `next`; the give-up timer starts it too when the running file has
// not moved for a long time.
void CTransferFormView::StartNextFile() {
    if (!m_copy.running || m_copy.stopped || m_copy.next >= int(m_copy.files.size())) {
        return;
    }
    const CopyFile& file = m_copy.files[std::size_t(m_copy.next)];
    m_copy.bytesBefore = 0;
    for (int at = 0; at < m_copy.next; ++at) {
        m_copy.bytesBefore += m_copy.files[std::size_t(at)].size;
    }
    ++m_copy.next;
    m_copy.lastStatus.invalidate();
    ShowCopyStatus(0);
    const bool upload = m_copy.upload;
    const std::uint32_t failure = upload ? 0 : PrepareDownload(file);
    if (failure != 0 || !m_link) {
        CopyFailed(upload, failure != 0 ? failure : dtp::RESULT_SEND_FAILED);
        return;
    }
    // The request waits for the device's answer, which can take a while (a large
    // file it replaces): it is made on another thread, so the window goes on.
    const QByteArray source = file.source;
    const QByteArray target = upload ? file.target : m_copy.partial;
    m_copy.starting = true;
    m_startThread = std::jthread([this, link = m_link, upload, source, target] {
        const bool started = upload ? link->Upload(source.constData(), target.constData(), 1)
                                    : link->Download(source.constData(), target.constData(), 1);
        const std::uint32_t result = started ? 0 : link->GetResult();
        QMetaObject::invokeMethod(this, [this, started, result] { FileStarted(started, result); });
    });
}

void CTransferFormView::FileStarted(bool started, std::uint32_t result) {
    m_copy.starting = false;
    if (!m_copy.running || m_copy.stopped) {
        return;
    }
    if (!started) {
        DropPartial();
        CopyFailed(m_copy.upload, result != 0 ? result : dtp::RESULT_SEND_FAILED);
        return;
    }
    m_giveUp.start();
}

// The temporary file the download writes; answers 0, else why there is none.
std::uint32_t CTransferFormView::PrepareDownload(const CopyFile& file) {
    if (file.target.isEmpty()) {
        return dtp::RESULT_LOCAL_FILE_FAILED;
    }
    m_copy.partial = CreatePartialFile(pcPane.CurrentFolder().toLocal8Bit(), file.target);
    return m_copy.partial.isEmpty() ? dtp::RESULT_LOCAL_FILE_FAILED : 0;
}

void CTransferFormView::DropPartial() {
    if (m_copy.partial.isEmpty()) {
        return;
    }
    unlink(m_copy.partial.constData());
    m_copy.partial.clear();
}

// The bar is set once per message: every change repaints it at once.
void CTransferFormView::OnTransferProgress(WPARAM bytesDone, LPARAM percent) {
    if (percent > 100) {
        progress.setValue(0);
        QMessageBox::warning(this, QString(), QString::fromLatin1(kPercentTooBig));
        copyToPcButton.setEnabled(true);
        copyToDeviceButton.setEnabled(true);
        UpdateControls(true);
        m_state.SetBusy(false);
        EndCopy();
        return;
    }
    if (m_copy.running && !m_copy.stopped) {
        m_giveUp.start();
        ShowCopyStatus(bytesDone);
    }
    if (percent != 100) {
        progress.setValue(m_state.Busy() ? int(percent) : 0);
        return;
    }
    progress.setValue(100);
    ++filesDone;
    if (m_copy.running && !m_copy.stopped) {
        FileArrived(bytesDone);
    }
    m_fileHeld.start();
}

// A download is whole: it takes the target's place. One of another size is not
// the file the device announced and replaces nothing.
void CTransferFormView::FileArrived(WPARAM bytesDone) {
    const bool download = !m_copy.upload && !m_copy.partial.isEmpty();
    if (!download && !verifyCopies) {
        return;
    }
    const CopyFile& file = m_copy.files[std::size_t(m_copy.next - 1)];
    struct stat written {};
    if (download && (stat(m_copy.partial.constData(), &written) != 0 ||
                     std::uint64_t(written.st_size) != std::uint64_t(bytesDone))) {
        m_fileHeld.stop();
        CopyFailed(false, dtp::RESULT_LOCAL_FILE_FAILED);
        return;
    }
    // Reading both copies back, and replacing a large file (the file system writes
    // the new one out and frees the old one), take a while: they happen on another
    // thread.
    m_copy.renaming = true;
    const QByteArray local = download ? m_copy.partial : file.source;
    const QByteArray remote = download ? file.source : file.target;
    m_renameThread = std::jthread([this, link = m_link, verify = verifyCopies, download, local,
                                   remote, target = file.target] {
        FileCheck outcome = FileCheck::Done;
        if (verify && !SameOnBothSides(link, local, remote)) {
            outcome = FileCheck::Differs;
        } else if (download && rename(local.constData(), target.constData()) != 0) {
            outcome = FileCheck::NotRenamed;
        }
        QMetaObject::invokeMethod(this, [this, outcome] { FileChecked(outcome); });
    });
}

void CTransferFormView::FileChecked(FileCheck outcome) {
    m_copy.renaming = false;
    if (!m_copy.running || m_copy.stopped) {
        return;
    }
    if (outcome != FileCheck::Done) {
        m_fileHeld.stop();
        DropPartial();
        if (outcome == FileCheck::Differs) {
            EndFailedCopy(QString::fromLatin1(kCopiesDiffer), false);
        } else {
            CopyFailed(false, dtp::RESULT_LOCAL_FILE_FAILED);
        }
        return;
    }
    m_copy.partial.clear();
    if (!m_fileHeld.isActive()) {
        AfterFileHeld();
    }
}

void CTransferFormView::AfterFileHeld() {
    progress.setValue(0);
    if (!m_copy.running || m_copy.stopped || m_copy.renaming) {
        return;
    }
    if (filesDone == filesTotal && m_state.Busy()) {
        CompleteCopy();
    } else if (filesDone >= m_copy.next) {
        StartNextFile();
    }
}

void CTransferFormView::CompleteCopy() {
    if (CSkinMessageBox* question =
            CSkinMessageBox::FindByCaption(QString::fromLatin1(kCancelCaption))) {
        question->done(IDNO);
    }
    SkinMessageBox(LoadResString(IDS_SUCCESSFUL), LoadResString(IDS_APP_TITLE), 0);
    filesTotal = 0;
    filesDone = 0;
    UpdateControls(true);
    m_state.SetBusy(false);
    EndCopy();
    if (refreshSide == PANE_DEVICE) {
        RefreshDevicePane();
        copyToPcButton.setEnabled(true);
    } else {
        RefreshPcPane();
        copyToDeviceButton.setEnabled(true);
    }
}

void CTransferFormView::CopyFailed(bool upload, std::uint32_t result) {
    const char* reason = m_link ? m_link->GetStringResult(result) : "";
    EndFailedCopy(QString::fromLocal8Bit(reason),
                  !upload && result == dtp::RESULT_LOCAL_FILE_FAILED);
}

void CTransferFormView::EndFailedCopy(const QString& reason, bool createFileFailure) {
    SkinMessageBox(LoadResString(IDS_SYNC_FAILED), QString(), 0);
    SkinMessageBox(reason, QString(), 0);
    if (createFileFailure) {
        SkinMessageBox(QString::fromLatin1(kCreateFileFailure), QString(), 0);
        RefreshPcPane();
    }
    UpdateControls(true);
    m_state.SetBusy(false);
    EndCopy();
}

void CTransferFormView::OnDeviceError(WPARAM code) {
    QString text;
    if (code == dtp::DTP_RESULT_TransmitDisconnect) {
        text = StringOr(IDS_NOT_CONNECTED, kNotConnected);
    } else if (code == (dtp::DTP_RESULT_TransmitPathNotExists | dtp::DTP_DEVICE_CODE)) {
        text = StringOr(IDS_CARD_TRANSFER,
                        "Can't transfer the file(s)- please check the Storage card.");
    }
    if (!text.isEmpty()) {
        SkinMessageBox(text, QString::fromLatin1(kErrorCaption), 0);
    }
    m_state.SetBusy(false);
    progress.setValue(0);
    if (!m_copy.running) {
        return;
    }
    UpdateControls(true);
    EndCopy();
}

void CTransferFormView::EndCopy() {
    if (!m_copy.running) {
        return;
    }
    DropPartial();
    m_giveUp.stop();
    m_copy = CopyRun{};
    emit CopyStatusChanged(QString());
    m_pacer.Release(0);
}

void CTransferFormView::OnCancelButton() {
    if (!m_copy.running) {
        // Even with nothing running the device is told, and no copy starts until
        // it has been.
        m_pacer.Run([this] {
            m_pacer.Hold();
            m_cancelThread = std::jthread([this] {
                if (m_startThread.joinable()) {
                    m_startThread.join();
                }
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
        });
        return;
    }
    const int answer = SkinMessageBox(LoadResString(IDS_CONFIRM_CANCEL),
                                      QString::fromLatin1(kCancelCaption), MB_YESNO);
    if (answer != IDYES || !m_copy.running || m_copy.stopped) {
        return;
    }
    filesTotal = 0;
    filesDone = 0;
    m_copy.stopped = true;
    m_giveUp.stop();
    // A file being started is cancelled once its request has been answered.
    m_cancelThread = std::jthread([this] {
        if (m_startThread.joinable()) {
            m_startThread.join();
        }
        if (m_link) {
            m_link->Cancel(true);
        }
        QMetaObject::invokeMethod(this, [this] { FinishCancel(); });
    });
}

// The client has stopped the transfer: the steps the user sees after a Yes.
void CTransferFormView::FinishCancel() {
    progress.setValue(0);
    const bool connected = m_link && m_link->Connected();
    UpdateControls(true);
    m_state.SetBusy(false);
    EndCopy();
    if (!connected) {
        return;
    }
    m_pacer.Pause(COPY_CANCEL_PAUSE_MS);
    if (refreshSide == PANE_DEVICE) {
        RefreshDevicePane();
    } else {
        m_pacer.Run([this] { RefreshPcPane(); });
    }
}

// "file 2 of 3: song.mp3, 1.50MB/s, 0:42 left", at most twice a second.
void CTransferFormView::ShowCopyStatus(WPARAM bytesDone) {
    if (m_copy.lastStatus.isValid() && m_copy.lastStatus.elapsed() < kStatusEveryMs) {
        return;
    }
    m_copy.lastStatus.start();
    const CopyFile& file = m_copy.files[std::size_t(m_copy.next - 1)];
    QString status = QStringLiteral("file %1 of %2: %3")
                         .arg(m_copy.next)
                         .arg(m_copy.files.size())
                         .arg(file.name);
    const std::uint64_t done = m_copy.bytesBefore + std::min<std::uint64_t>(bytesDone, file.size);
    const qint64 elapsedMs = m_copy.clock.elapsed();
    if (done > 0 && elapsedMs >= kStatusEveryMs) {
        const std::uint64_t rate = done * 1000 / std::uint64_t(elapsedMs);
        const std::uint64_t left = rate > 0 ? (m_copy.bytesTotal - done) / rate : 0;
        status += QStringLiteral(", %1/s, %2 left")
                      .arg(QString::fromStdString(FormatSize(rate)), Duration(left));
    }
    emit CopyStatusChanged(status);
}

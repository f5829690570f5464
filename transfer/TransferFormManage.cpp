// The transfer page's file management: Rename with its in-place editor, Delete of
// the selected files and folders, New Folder, the storage card's lock test before
// each of them, and the page's keyboard shortcuts. Each acts on the active pane:
// on the PC through the local file helpers, on the device through the pacer, so
// that its requests never cut into a listing that is arriving.
#include "appcore/DeviceLink.h"
#include "client/DtpClient.h"
#include "resources/Resources.h"
#include "skin/ControlId.h"
#include "skin/SkinMessageBox.h"
#include "transfer/FailureText.h"
#include "transfer/TransferFormView.h"

#include <QApplication>
#include <QKeyEvent>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// "New Folder", then "New Folder(2)" up to this number.
constexpr int kNewFolderLastNumber = 999;
constexpr int kEditorId = 1;

// A folder of either side with exactly one trailing separator, in the form the
// file system or the device takes.
std::string FolderPath(const QString& folder, int side) {
    // Paths go to the file helpers and the device as bytes in the local 8-bit encoding, not as
    // UTF-8 or UTF-16 by rule.
    std::string path = folder.toLocal8Bit().toStdString();
    if (side == PANE_PC) {
        AddTrailingSlash(path);
    } else {
        AddTrailingBackslash(path);
    }
    return path;
}

// On the PC, "/home/a" and "b.txt" give "/home/a/b.txt"; on the device, "\Music" and "b.txt" give
// "\Music\b.txt". The side must be the one the folder came from, since it alone picks the
// separator.
std::string EntryPath(const QString& folder, const QString& name, int side) {
    return FolderPath(folder, side) + name.toLocal8Bit().toStdString();
}

// FinishRename uses this to decide that nothing was changed, so "Song" retyped as "SONG" ends the
// rename without a move.
bool SameNameNoCase(const QString& left, const QString& right) {
    return CompareNoCase(left.toLocal8Bit().constData(), right.toLocal8Bit().constData()) == 0;
}

void ShowCardLocked(unsigned message) {
    // The string resource may be absent; the built-in English text then stands in, so the box is
    // never shown empty.
    const QString text = LoadResString(message);
    SkinMessageBox(text.isEmpty() ? QString::fromLatin1(CARD_READ_ONLY_TEXT) : text,
                   QString::fromLatin1(CARD_LOCKED_CAPTION), 0);
}

void ShowSelectFileFirst() {
    SkinMessageBox(LoadResString(IDS_SELECT_FILE_FIRST), QString(), 0);
}

bool NameTaken(const QString& name, const EntryArray& folders, const EntryArray& files) {
    const QByteArray text = name.toLocal8Bit();
    return NameExists(text.constData(), folders) || NameExists(text.constData(), files);
}

// "New Folder", "New Folder(2)", ... the first that no entry of the folder holds;
// empty when all up to (999) are taken. Files count too: a folder can never be
// created over one, and its editor would then rename the file.
QString FreeFolderName(const QString& base, const EntryArray& folders, const EntryArray& files) {
    if (!NameTaken(base, folders, files)) {
        return base;
    }
    // Numbering starts at 2 because the bare name counts as the first. With "New Folder" and "New
    // Folder(2)" taken, the loop returns "New Folder(3)".
    for (int number = 2; number <= kNewFolderLastNumber; ++number) {
        const QString name = base + QStringLiteral("(%1)").arg(number);
        if (!NameTaken(name, folders, files)) {
            return name;
        }
    }
    return {};
}

} // namespace

// To be called once: a second call would connect each button again, and one click would then run
// its handler twice.
void CTransferFormView::ConnectFileManagement() {
    connect(&renameButton, &QAbstractButton::clicked, this, &CTransferFormView::OnRename);
    connect(&deleteButton, &QAbstractButton::clicked, this, &CTransferFormView::OnDelete);
    connect(&newFolderButton, &QAbstractButton::clicked, this, &CTransferFormView::OnNewFolder);
    for (CFileListCtrl* pane : {&pcPane, &devicePane}) {
        connect(pane, &CFileListCtrl::RowStateChanged, this, &CTransferFormView::OnListItemChanged);
    }
    // The filter sits on the application because the panes and the editor are widgets of their own
    // and would otherwise receive the keys first. It therefore sees every event of the program's
    // widgets, and eventFilter has to sort out the foreign ones.
    qApp->installEventFilter(this);
}

CFileListCtrl& CTransferFormView::ActivePane() {
    return activePane == PANE_DEVICE ? devicePane : pcPane;
}

void CTransferFormView::OnRename() {
    // The selection, the active pane and the card state are read when RenameNow runs, not at the
    // moment of the click.
    m_pacer.Run([this] { RenameNow(); });
}

void CTransferFormView::RenameNow() {
    // An index of -1 means that no rename is open. Starting another one over it would overwrite
    // the recorded row and name and leave the first editor without an owner to close it.
    if (renameIndex != -1) {
        return;
    }
    // The order of the tests matters: the card is probed only when the device pane is active and
    // the free space is above the threshold.
    if (activePane == PANE_DEVICE && cardFree > CARD_LOCK_TEST_MIN_FREE && IsCardWriteProtected()) {
        ShowCardLocked(IDS_CARD_MODIFY);
        return;
    }
    CFileListCtrl& pane = ActivePane();
    const int row = pane.SelectionMark();
    if (row < 0) {
        ShowSelectFileFirst();
        return;
    }
    // Drives are not renamed.
    if (activePane == PANE_PC && pane.CurrentFolder().isEmpty()) {
        return;
    }
    const QString name = pane.RowText(row, COLUMN_NAME);
    if (name == QLatin1String("..")) {
        return;
    }
    // The side, folder and old name are recorded now because the active pane can change while the
    // user types. FinishRename builds its paths from these and never from the active pane.
    renameIndex = row;
    refreshSide = activePane;
    renameFolder = pane.RowText(row, COLUMN_FOLDER);
    oldName = name;
    ShowRenameEdit(row, name, activePane);
}

void CTransferFormView::ShowRenameEdit(int row, const QString& text, int pane) {
    CFileListCtrl& list = pane == PANE_DEVICE ? devicePane : pcPane;
    // Scroll first: the label's rectangle is measured below, and scrolling afterwards would leave
    // the editor beside its row.
    list.scrollToItem(list.topLevelItem(row));
    auto* edit = new QLineEdit(list.viewport());
    SetControlId(*edit, kEditorId);
    QRect place = list.LabelRect(row);
    // Only the left edge moves, so the editor gets one pixel narrower: a label from 20 to 119
    // becomes 21 to 119, with the right edge kept.
    place.setLeft(place.left() + 1);
    edit->setGeometry(place);
    edit->setText(text);
    edit->selectAll();
    edit->show();
    edit->setFocus(Qt::OtherFocusReason);
    renameEdit = edit;
    renameEditOpen = true;
}

std::optional<CTransferFormView::RenameTarget> CTransferFormView::Renaming() const {
    if (renameIndex == -1) {
        return std::nullopt;
    }
    return RenameTarget{refreshSide, renameIndex, renameFolder, oldName};
}

// RENAME_DISCARD is compared with the whole of flags, while RENAME_QUIET and RENAME_NO_REFRESH are
// tested as bits: the first silences the messages, the second leaves the pane as it is.
void CTransferFormView::FinishRename(int flags) {
    if (renameIndex == -1) {
        return;
    }
    // Cleared before anything else, so that a second call for the same rename, such as a commit
    // queued by OnListItemChanged before Enter was pressed, returns at the top instead of moving
    // the file twice.
    renameIndex = -1;
    renameEditOpen = false;
    newName.clear();
    if (renameEdit) {
        newName = renameEdit->text();
        // The focus goes back to the pane only if the editor still holds it; a user who has
        // already clicked elsewhere keeps the focus there.
        if (renameEdit->hasFocus()) {
            (refreshSide == PANE_DEVICE ? devicePane : pcPane).setFocus(Qt::OtherFocusReason);
        }
        // The editor may be the receiver of the key that ends the rename.
        renameEdit->hide();
        renameEdit->deleteLater();
        renameEdit = nullptr;
    }
    const int side = refreshSide;
    // A refresh follows even when nothing is renamed, unless the caller forbids it.
    if (flags == RENAME_DISCARD || newName.isEmpty() || SameNameNoCase(newName, oldName)) {
        if (!(flags & RENAME_NO_REFRESH)) {
            RefreshSide(side);
        }
        return;
    }
    // The name is checked before any path is built from it, so a rejected name never reaches the
    // file system or the device.
    if (ValidateFileName(newName.toLocal8Bit().toStdString()) != FILE_NAME_VALID) {
        if (!(flags & RENAME_QUIET)) {
            ShowFailure(IDS_RENAME_FAILED_CAUSE, oldName,
                        LoadResString(side == PANE_PC ? IDS_CAUSE_NAME_PC : IDS_CAUSE_NAME_DEVICE),
                        0);
        }
        if (!(flags & RENAME_NO_REFRESH)) {
            RefreshSide(side);
        }
        return;
    }
    const std::string from = EntryPath(renameFolder, oldName, side);
    const std::string to = EntryPath(renameFolder, newName, side);
    if (side == PANE_PC) {
        MoveRenamed(side, from, to, flags);
    } else {
        // The device move may run after this method has returned, so the lambda holds its own
        // copies of the paths, side and flags.
        m_pacer.Run([this, side, from, to, flags] { MoveRenamed(side, from, to, flags); });
    }
}

void CTransferFormView::MoveRenamed(int side, const std::string& from, const std::string& to,
                                    int flags) {
    // A helper can fail without setting errno. Zeroing it keeps an older error from being reported
    // as the cause; FailureCause then falls back to its general text.
    errno = 0;
    const bool moved = side == PANE_PC ? MoveLocalEntry(from, to)
                                       : m_link && m_link->RemoteMoveFile(from.c_str(), to.c_str());
    if (!moved && !(flags & RENAME_QUIET)) {
        // Both codes are saved before the cause is looked up, because that lookup can itself make
        // calls that change them.
        const int error = errno;
        const DWORD code = DeviceCode(side);
        ShowFailure(IDS_RENAME_FAILED_CAUSE, oldName, FailureCause(side, to, error, code), code);
    }
    // The pane is read again after a failure too, so it shows what really exists.
    if (!(flags & RENAME_NO_REFRESH)) {
        RefreshSide(side);
    }
}

void CTransferFormView::RefreshSide(int side) {
    if (side == PANE_PC) {
        RefreshPcPane();
    } else {
        RefreshDevicePane();
    }
}

// A click on another row commits the typed name once the click has been handled,
// so that the rows are not rebuilt under the click.
void CTransferFormView::OnListItemChanged() {
    if (renameIndex != -1) {
        // Several row changes can queue several commits; the first does the work and the rest find
        // no rename open.
        QMetaObject::invokeMethod(
            this, [this] { FinishRename(RENAME_COMMIT); }, Qt::QueuedConnection);
    }
}

void CTransferFormView::OnDelete() {
    m_pacer.Run([this] { DeleteNow(); });
}

void CTransferFormView::DeleteNow() {
    if (renameIndex != -1) {
        return;
    }
    // Emitted before the lock test and the confirmation, so a receiver also hears of deletes that
    // go no further.
    emit DeleteStarted();
    if (activePane == PANE_DEVICE && cardFree > CARD_LOCK_TEST_MIN_FREE && IsCardWriteProtected()) {
        ShowCardLocked(IDS_CARD_DELETE);
        return;
    }
    // From here on each way out has to pass through EndDelete, or the page would stay busy with
    // its controls disabled.
    m_deleting = true;
    UpdateBusy();
    UpdateControls(false);
    // An empty PC folder stands for the list of drives, where there is nothing to delete.
    if (activePane == PANE_PC && pcFolder.isEmpty()) {
        return EndDelete();
    }
    GatherSelection(activePane);
    // Local copies fix the set that the user is asked about, whatever happens to the members while
    // the question is open.
    const QStringList folders = selFolders;
    const QStringList files = selFiles;
    if (folders.isEmpty() && files.isEmpty()) {
        ShowSelectFileFirst();
        return EndDelete();
    }
    if (SkinMessageBox(LoadResString(IDS_CONFIRM_DELETE), QString(), MB_YESNO) != IDYES) {
        return EndDelete();
    }
    // A failure does not stop the loop: the remaining entries are still tried and one report
    // follows at the end.
    m_deleteFailures.clear();
    for (const QString& folder : folders) {
        DeleteSelectedFolder(folder);
    }
    for (const QString& file : files) {
        DeleteSelectedFile(file);
    }
    ReportDeleteFailures();
    if (activePane == PANE_PC) {
        RefreshPcPane();
        return EndDelete();
    }
    m_pacer.Pause(DEVICE_PAUSE_MS);
    RefreshDevicePane();
    // EndDelete is queued behind the refresh, so the controls come back after the device's work
    // and not in the middle of it.
    m_pacer.Run([this] { EndDelete(); });
}

void CTransferFormView::DeleteSelectedFolder(const QString& name) {
    const std::string path = EntryPath(ActivePane().CurrentFolder(), name, activePane);
    errno = 0;
    const bool deleted =
        activePane == PANE_PC ? DeleteTree(path) : m_link && m_link->RemoteDeleteTree(path.c_str());
    if (!deleted) {
        NoteDeleteFailure(name, path);
    }
}

void CTransferFormView::DeleteSelectedFile(const QString& name) {
    const std::string path = EntryPath(ActivePane().CurrentFolder(), name, activePane);
    errno = 0;
    const bool deleted = activePane == PANE_PC ? DeleteLocalFile(path)
                                               : m_link && m_link->RemoteDeleteFile(path.c_str());
    if (!deleted) {
        NoteDeleteFailure(name, path);
    }
}

void CTransferFormView::NoteDeleteFailure(const QString& name, const std::string& path) {
    // Must stay the first statement: the calls below, lstat among them, can overwrite errno.
    const int error = errno;
    const DWORD code = DeviceCode(activePane);
    struct stat info {};
    // The PC's own refusal of a read-only file sets no error of the system.
    const bool readOnly = activePane == PANE_PC && lstat(path.c_str(), &info) == 0 &&
                          !S_ISDIR(info.st_mode) && (info.st_mode & S_IWUSR) == 0;
    // Read-only means the owner's write bit is clear: mode 0444 qualifies, 0644 does not. lstat
    // looks at a link itself rather than its target, and folders are left out of the test.
    const QString cause =
        readOnly ? LoadResString(IDS_CAUSE_READ_ONLY) : FailureCause(activePane, path, error, code);
    m_deleteFailures.push_back({name, cause, code});
}

void CTransferFormView::ReportDeleteFailures() {
    // One failure gets a full sentence of its own, several share a list, and none shows nothing.
    if (m_deleteFailures.size() == 1) {
        const DeleteFailure& failure = m_deleteFailures.front();
        ShowFailure(IDS_DELETE_FAILED_CAUSE, failure.name, failure.cause, failure.code);
    } else if (!m_deleteFailures.empty()) {
        QStringList lines;
        for (const DeleteFailure& failure : m_deleteFailures) {
            lines << FailureLine(failure.name, failure.cause, failure.code);
        }
        ShowFailureList(LoadResString(IDS_DELETE_FAILED_MANY), lines, true);
    }
    m_deleteFailures.clear();
}

// Why a request on `side` failed: the device's code, or the PC's error number. A
// refusal on the storage card is looked into: a locked card is said so.
QString CTransferFormView::FailureCause(int side, const std::string& path, int error, DWORD code) {
    QString cause;
    if (side == PANE_PC) {
        // The page's own wording comes first, then the system's. An error of 0 names no cause and
        // can end in the general text below.
        cause = CauseOfErrno(error);
        if (cause.isEmpty() && error != 0) {
            cause = QString::fromLocal8Bit(std::strerror(error));
        }
    } else if (m_link) {
        cause = CauseOfCode(code);
        if (cause.isEmpty()) {
            cause = QString::fromLocal8Bit(m_link->GetStringResult(code));
        }
        // The card is probed last and only for codes carrying the device bit on a path that
        // contains the card's folder. If it is locked, that replaces the cause found so far.
        if ((code & dtp::DTP_DEVICE_CODE) != 0 &&
            path.find(STORAGE_CARD_FOLDER) != std::string::npos && IsCardWriteProtected()) {
            cause = LoadResString(IDS_CAUSE_CARD_LOCKED);
        }
    }
    // A device request made without a link also ends here, since no code was there to look up.
    return cause.isEmpty() ? LoadResString(IDS_CAUSE_DEVICE_REFUSED) : cause;
}

DWORD CTransferFormView::DeviceCode(int side) const {
    return side == PANE_DEVICE && m_link ? m_link->GetResult() : 0;
}

void CTransferFormView::ShowFailure(unsigned textId, const QString& name, const QString& cause,
                                    DWORD code) {
    SkinMessageBox(FailureSentence(textId, name, cause, code), LoadResString(IDS_APP_TITLE),
                   MB_ICONHAND);
}

void CTransferFormView::EndDelete() {
    m_deleting = false;
    UpdateBusy();
    UpdateControls(true);
}

void CTransferFormView::OnNewFolder() {
    m_pacer.Run([this] { NewFolderNow(); });
}

void CTransferFormView::NewFolderNow() {
    if (renameIndex != -1) {
        return;
    }
    if (activePane == PANE_DEVICE) {
        // The space test uses the storage that is chosen: the card's free space if it is the card,
        // otherwise the hard disk's.
        if ((cardChosen ? cardFree : hddFree) < FREE_SPACE_RESERVE) {
            SkinMessageBox(LoadResString(IDS_NOT_ENOUGH_SPACE), LoadResString(IDS_APP_TITLE), 0);
            return;
        }
        if (cardFree > FREE_SPACE_RESERVE && IsCardWriteProtected()) {
            ShowCardLocked(IDS_CARD_NEW_FOLDER);
            return;
        }
    }
    CFileListCtrl& pane = ActivePane();
    const int side = activePane;
    // Setting these before the early returns does no harm: while renameIndex is -1, neither
    // Renaming nor FinishRename reads them.
    refreshSide = side;
    renameFolder = pane.CurrentFolder();
    if (side == PANE_PC && renameFolder.isEmpty()) {
        return;
    }
    const QString name =
        side == PANE_PC
            ? FreeFolderName(LoadResString(IDS_NEW_FOLDER_NAME), pcFolders, pcFiles)
            : FreeFolderName(LoadResString(IDS_NEW_FOLDER_NAME), deviceFolders, deviceFiles);
    if (name.isEmpty()) {
        return;
    }
    // The row is added before the folder exists; if creation fails, the refresh below rebuilds the
    // pane from what is really there.
    const int row = pane.AppendFolderRow(name);
    const std::string path = EntryPath(renameFolder, name, side);
    errno = 0;
    const bool created = side == PANE_PC ? CreateLocalFolder(path)
                                         : m_link && m_link->RemoteCreateDirectory(path.c_str());
    // Without the folder the editor would rename whatever else holds that name.
    if (!created) {
        const int error = errno;
        const DWORD code = DeviceCode(side);
        ShowFailure(IDS_NEW_FOLDER_FAILED_CAUSE, name, FailureCause(side, path, error, code), code);
        return RefreshSide(side);
    }
    // The folder now exists under its default name. Enter renames it from that name, while Escape
    // merely closes the editor and leaves the folder in place.
    renameIndex = row;
    oldName = name;
    ShowRenameEdit(row, name, side);
}

// Returning true consumes the key; false lets it travel on to the widget it was meant for.
// Modifiers are not examined, so Shift+Delete acts like Delete.
bool CTransferFormView::PreTranslateMessage(const QKeyEvent& key) {
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (renameIndex == -1) {
            return false;
        }
        FinishRename(RENAME_COMMIT);
        return true;
    case Qt::Key_Escape:
        if (renameIndex == -1) {
            return false;
        }
        FinishRename(RENAME_DISCARD);
        return true;
    case Qt::Key_F2:
        if (renameEditOpen) {
            return false;
        }
        // While a copy or a listing runs the page takes no action from the keyboard.
        if (!m_state.Busy() && ActivePane().SelectionMark() >= 0) {
            OnRename();
        }
        return true;
    case Qt::Key_Delete:
        // While the editor is open, Delete belongs to its text and must not remove files.
        if (renameIndex != -1) {
            return false;
        }
        if (!m_state.Busy()) {
            OnDelete();
        }
        // Consumed even when the page is busy, so the pane below does not act on it either.
        return true;
    default:
        return false;
    }
}

// Keys meant for the page or any window inside it reach the shortcuts before they
// are handled.
bool CTransferFormView::eventFilter(QObject* watched, QEvent* event) {
    // A key press also passes through the window object before it reaches a widget; skipping what
    // is not a widget keeps one press from being handled twice.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return QWidget::eventFilter(watched, event);
    }
    auto* widget = static_cast<QWidget*>(watched);
    // isAncestorOf counts only widgets within the same window, so Enter or Escape in a message box
    // is left to that box.
    if (widget != this && !isAncestorOf(widget)) {
        return QWidget::eventFilter(watched, event);
    }
    return PreTranslateMessage(static_cast<const QKeyEvent&>(*event));
}

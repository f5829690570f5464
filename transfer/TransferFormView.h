// CTransferFormView: the transfer page. A folder of the PC in the left pane, a
// folder of the device (its flash storage or its storage card) in the right pane,
// the free space of the chosen storage, and the operations the main window drives
// it by. Device requests go through a pacer that keeps their order and the pauses
// the device needs between them without stopping the window.
#pragma once

#include "appcore/DeviceLink.h"
#include "appcore/ResString.h"
#include "appcore/WindowMessage.h"
#include "appcore/WindowState.h"
#include "skin/BmpStatic.h"
#include "skin/SkinButton.h"
#include "transfer/CopyRun.h"
#include "transfer/DevicePacer.h"
#include "transfer/FileListCtrl.h"
#include "transfer/LocalFiles.h"
#include "transfer/PathLine.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QKeyEvent;

// Control ids of the page (dialog template 105).
inline constexpr int IDC_RENAME = 1011;
inline constexpr int IDC_DELETE = 1012;
inline constexpr int IDC_CANCEL = 1013;
inline constexpr int IDC_NEW_FOLDER = 1014;
inline constexpr int IDC_HDD = 1015;
inline constexpr int IDC_SD_CARD = 1016;
inline constexpr int IDC_COPY_TO_DEVICE = 1017;
inline constexpr int IDC_COPY_TO_PC = 1018;
inline constexpr int IDC_DEVICE_LIST = 1019;
inline constexpr int IDC_PC_LIST = 1020;
inline constexpr int IDC_PROGRESS = 1021;
inline constexpr int IDC_FREE_SPACE_LABEL = 1022;
inline constexpr int IDC_FREE_SPACE_VALUE = 1023;

// The device folder of the storage card, whatever the category.
inline constexpr char STORAGE_CARD_FOLDER[] = "\\Storage Card\\";
// The folder whose creation on the storage card tests the card's lock; it is
// removed again at once.
inline constexpr char CARD_PROBE_FOLDER[] = ".~1~2~3~2~1~";
// The box of a write-protected card, where the language library lacks its text.
inline constexpr char CARD_LOCKED_CAPTION[] = "SD Card Locked";
inline constexpr char CARD_READ_ONLY_TEXT[] = "SD card Read Only.";
// Free bytes the device always keeps back; less than this shows as "N/A".
inline constexpr std::uint64_t FREE_SPACE_RESERVE = 20480;
// Pauses the device needs after a listing or a storage switch, and after a failed
// query of the storage card.
inline constexpr int DEVICE_PAUSE_MS = 300;
inline constexpr int CARD_LOST_PAUSE_MS = 500;
// A listing whose next entry takes longer than this is given up.
inline constexpr int LISTING_STALL_MS = 3000;
// How long the window waits for a PC folder to be read before it shows it later,
// and how often it then looks whether the reading has ended.
inline constexpr std::chrono::milliseconds PC_LISTING_WAIT{50};
inline constexpr int PC_LISTING_LOOK_MS = 20;

// File management: the flags of FinishRename. RENAME_DISCARD (0) throws the typed
// name away; any other value commits it. RENAME_NO_REFRESH leaves the pane as it
// is afterwards, RENAME_QUIET shows no failure message; either alone commits too.
inline constexpr int RENAME_DISCARD = 0;
inline constexpr int RENAME_COMMIT = 1;
inline constexpr int RENAME_NO_REFRESH = 2;
inline constexpr int RENAME_QUIET = 4;
// Copying: what crosses from one pane to the other.
inline constexpr int COPY_UPLOAD = 0;
inline constexpr int COPY_DOWNLOAD = 1;
// After a cancel the device needs this long before the target pane is listed.
inline constexpr int COPY_CANCEL_PAUSE_MS = 1000;
// The storage card counts as locked only with more than this free: a full card
// would refuse the probe folder too.
inline constexpr std::uint64_t CARD_LOCK_TEST_MIN_FREE = 2048;

class CTransferFormView : public QWidget {
    Q_OBJECT
public:
    // The rename in progress: the pane (PANE_PC or PANE_DEVICE), the row under the
    // editor, the folder it lies in and the name it had.
    struct RenameTarget {
        int side = PANE_PC;
        int row = -1;
        QString folder;
        QString name;
    };

    // The page asks `state` what the main window shares with it; the state must
    // outlive the page.
    explicit CTransferFormView(CWindowState& state, QWidget* parent = nullptr);
    ~CTransferFormView() override;

    // The device the page talks to; without one every device request fails.
    void SetDeviceLink(CDeviceLink* link) { m_link = link; }
    // The settings file where the page keeps the PC folder last shown with each
    // file category, and from which it reopens it; set before OnInitialUpdate.
    // Without one nothing is kept.
    void KeepPcFoldersIn(const QString& settingsFile) { m_settingsFile = settingsFile; }
    // Each copied file's SHA-256 is compared on both sides before it counts as
    // copied; a download replaces its target only when they agree.
    void SetVerifyCopies(bool verify) { verifyCopies = verify; }
    // Places the page in the state's page area, hides it and lays out its controls.
    void OnInitialUpdate();

    // The title over the panes: the name of the file category shown.
    void SetTitle(const QString& title);
    const QString& Title() const { return pageTitle; }
    // The main window turned to the file category titled `title`, whose device
    // folder the state holds now: the device pane follows it while the flash
    // storage is chosen, and the storage card stays where it is. With
    // `cardOffered` a present card may be chosen again.
    void ShowCategory(const QString& title, bool cardOffered);

    void RefreshAll();
    void RefreshPcPane();
    void RefreshDevicePane();
    // Shows `folder` of the PC ("/" at its end) in the PC pane, or the places
    // for an empty one, as opening it from the pane does, and keeps it for the
    // category.
    void OpenPcFolder(const QString& folder);
    // The PC folder the PC pane shows; empty while it shows the drive list.
    const QString& PcFolder() const { return pcFolder; }
    // The PC folder asked for last has been read and its rows given to the pane,
    // which may still be adding them (CFileListCtrl::Filling).
    bool PcListed() const { return !m_pcListing.valid(); }
    // Shows a listing of the device pane's folder with its entries as they are;
    // a listing from the device passes here once it is whole.
    void ShowDeviceListing(EntryArray folders, EntryArray files);
    // What a pane (PANE_PC or PANE_DEVICE) shows: its folders, rows and selection.
    const CFileListCtrl& Pane(int side) const { return side == PANE_DEVICE ? devicePane : pcPane; }
    // Selects the rows of `side` that bear these names and no other, as the user
    // does with the Ctrl key; false when one of the names is not shown.
    bool SelectRows(int side, const QStringList& names);
    // The pane the user last worked in (PANE_PC or PANE_DEVICE).
    int ActiveSide() const { return activePane; }
    // While there is no device to list, the device pane says why in `why` (and
    // what to do); empty once the device answers.
    void ShowDeviceAbsent(const QString& why) { devicePane.SetEmptyText(why); }

    // The device has a storage card, as its last free-space answer said.
    bool CardPresent() const { return cardPresent; }
    // The device pane shows the storage card, not the flash storage.
    bool CardChosen() const { return cardChosen; }
    void QueryFreeSpace();
    // The storage card alone: whether it is there, and its free space.
    void QueryCardSpace();
    // Shows the free space of the chosen storage, "N/A" at or below the reserve.
    void ShowFreeSpace();
    // The free bytes of the chosen storage as last asked, the reserve included.
    std::uint64_t FreeBytes() const { return cardChosen ? cardFree : hddFree; }
    // The free space as the page shows it: "1.50GB", or "N/A".
    QString FreeSpaceShown() const { return freeSpaceValue.text(); }
    // The device is gone: no storage has room until it is asked again.
    void ForgetFreeSpace();
    void UpdateControls(bool enable);

    // File management: Rename acts on the active pane's current row.
    void OnRename();
    void FinishRename(int flags);
    // The rename in progress, none while no editor is open.
    std::optional<RenameTarget> Renaming() const;
    // The in-place editor of the rename in progress, or nullptr.
    QLineEdit* RenameEditor() const { return renameEdit; }
    // The page's keyboard shortcuts (Enter, Escape, F2, Delete); true when the key
    // is consumed.
    bool PreTranslateMessage(const QKeyEvent& key);

    void OnPcListDblClk();
    void OnDeviceListDblClk();
    void OnListActivated(int paneType, LPARAM selectionMark);
    // Nothing waits to be sent to the device and no listing is arriving.
    bool DeviceIdle() const { return m_pacer.Idle(); }

    // Copying: a device error reported by the link while a copy runs.
    void OnDeviceError(WPARAM code);
    // A copy has started and has not ended yet.
    bool CopyRunning() const { return m_copying || m_copyRun.Active(); }
    // The page's one-line status of the last copy.
    QString CopyStatusLine() const { return m_copyStatusLine.text(); }
    // The line over a pane (PANE_PC or PANE_DEVICE) that shows its folder.
    const CPathLine& PathLine(int side) const;

signals:
    // The running copy in one line: "file 2 of 3: song.mp3, 1.50MB/s, 0:42 left";
    // empty when it has ended.
    void CopyStatusChanged(const QString& status);
    // A copy ended with every file copied: `text` says so, quietly.
    void CopySucceeded(const QString& text);
    // A delete begins: the device is slow to answer while it tidies up afterwards.
    void DeleteStarted();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // File management: keys meant for the page reach PreTranslateMessage first.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The page's controls and what they show.
    CResString pageTitle;
    CResString pcLabel;
    CResString deviceLabel;
    QString pcFolder;
    bool cardPresent = false;
    bool hddChosen = true;
    bool cardChosen = false;
    std::uint64_t cardFree = 0;
    std::uint64_t hddFree = 0;
    int activePane = PANE_PC;
    int expectedEntries = 0;
    EntryArray pcFolders;
    EntryArray pcFiles;
    EntryArray deviceFolders;
    EntryArray deviceFiles;
    CFileListCtrl pcPane;
    CFileListCtrl devicePane;
    CSkinButton hddButton;
    CSkinButton sdCardButton;
    CSkinButton copyToDeviceButton;
    CSkinButton copyToPcButton;
    CSkinButton renameButton;
    CSkinButton deleteButton;
    CSkinButton cancelButton;
    CSkinButton newFolderButton;
    QProgressBar progress;
    CBmpStatic freeSpaceLabel;
    CBmpStatic freeSpaceValue;

    // Copying
    QStringList selFiles;
    QStringList selFolders;
    std::vector<int> selFileIndexes;
    std::vector<int> selFolderIndexes;
    // The pane rebuilt when a copy ends (PANE_DEVICE after an upload), or the pane
    // of a rename.
    int refreshSide = PANE_PC;
    // The row being renamed, -1 while no rename is open; copying waits for none.
    int renameIndex = -1;
    bool verifyCopies = false;

    // File management: the rename in progress (renameIndex, among the Copying
    // fields, is -1 when none).
    QString oldName;
    QString newName;
    QString renameFolder;
    QPointer<QLineEdit> renameEdit;
    bool renameEditOpen = false;

    void AssignControlIds();
    void ConnectControls();
    void PlaceControl(QWidget& control, int left, int top, int width, int height);
    void LayOutPage();
    void LoadActionCaptions();
    void LayOutActionRow(int rowRight);
    // The path lines follow the folders the panes show.
    void ShowPanePaths();
    CPathLine m_pcPath;
    CPathLine m_devicePath;
    int m_deviceLabelLeft = 364;
    void EnableActions(bool enable);
    void OnHddButton();
    void OnSdCardButton();
    // One entry of a device listing with its whole name; answers its index.
    LPARAM OnRemoteEntry(int index, const WIN32_FIND_DATAA& entry, const std::string& name);

    // Device requests, run as steps of the pacer.
    void ListDeviceFolder();
    void OpenDeviceRow(const QString& rowFolder, const QString& name, bool up);
    void ChooseStorage(bool hdd);
    void QueryCardFree();
    void QueryHddFree();
    void ShowFreeSpaceNow();
    // Asks for the listing of `folder`; on a count above 0 the pane shows `folder`
    // under `root` once the last entry has arrived.
    int RequestListing(const QString& folder, const QString& root);
    void FinishListing();
    void AbandonListing();
    void EndListing();
    void UpdateBusy();

    void NavigatePc(const QString& kind, const QString& name);
    // The PC folder kept for the current category, when it still exists.
    QString KeptPcFolder() const;
    void ReopenPcFolder();
    QString m_settingsFile;
    // A PC folder is read off the window's thread: shown at once when it is read
    // within PC_LISTING_WAIT, else as soon as it is, unless the pane moved on.
    struct PcListing {
        EntryArray folders;
        EntryArray files;
    };
    void ListPcFolder(const std::string& folder);
    void CheckPcListing();
    void ShowPcListing();
    void DropPcListing();
    std::future<PcListing> m_pcListing;
    std::string m_pcListingFolder;
    // Listings the pane no longer waits for, kept until their reading ends.
    std::vector<std::future<PcListing>> m_droppedListings;
    QTimer m_pcListingWatch;
    void GoUp(CFileListCtrl& pane);
    void RefreshPane(CFileListCtrl& pane);

    // File management: Delete and New Folder act on the active pane.
    void ConnectFileManagement();
    void OnDelete();
    void OnNewFolder();
    // Scrolls `row` of `pane` (PANE_PC or PANE_DEVICE) into view and opens the
    // in-place editor over its name, holding `text`, all of it selected.
    void ShowRenameEdit(int row, const QString& text, int pane);
    // Whether the storage card refuses a probe folder beside the device pane's root;
    // false when the pane is not on the card.
    bool IsCardWriteProtected();
    CFileListCtrl& ActivePane();
    void RenameNow();
    void MoveRenamed(int side, const std::string& from, const std::string& to, int flags);
    void RefreshSide(int side);
    void DeleteNow();
    void DeleteSelectedFolder(const QString& name);
    void DeleteSelectedFile(const QString& name);
    void EndDelete();
    // Failures of file management, each told in one box.
    struct DeleteFailure {
        QString name;
        QString cause;
        DWORD code = 0;
    };
    void NoteDeleteFailure(const QString& name, const std::string& path);
    void ReportDeleteFailures();
    QString FailureCause(int side, const std::string& path, int error, DWORD code);
    DWORD DeviceCode(int side) const;
    static void ShowFailure(unsigned textId, const QString& name, const QString& cause, DWORD code);
    std::vector<DeleteFailure> m_deleteFailures;
    void NewFolderNow();
    void OnListItemChanged();
    bool m_deleting = false;

    CWindowState& m_state;
    int m_titleRight = 0;
    CDeviceLink* m_link = nullptr;
    CDevicePacer m_pacer;
    QTimer m_listingWatch;
    bool m_listing = false;
    bool m_switchingStorage = false;
    QString m_listingFolder;
    QString m_listingRoot;
    // The entries of the listing on its way; the pane's arrays take them only
    // once it is whole, so a listing that breaks off leaves no trace.
    EntryArray m_listedFolders;
    EntryArray m_listedFiles;

    // Copying (TransferFormCopy.cpp): the checks, the questions and the end of a
    // batch copy run by m_copyRun.
    struct CopyConflicts {
        std::size_t count = 0;
        // Conflicts whose two sides have the same size and time.
        std::size_t identical = 0;
        QString firstName;
        std::uint64_t sourceBytes = 0;
        std::uint64_t targetBytes = 0;
    };
    void ConnectCopying();
    void OnUpload();
    void OnDownload();
    void OnCancelButton();
    // Files dropped from the desktop onto the device pane go to its folder, with
    // the checks of ">>".
    void OnFilesDropped(const QList<QUrl>& urls);
    // Fills selFiles, selFolders, selFileIndexes and selFolderIndexes with the
    // selected rows of a pane (PANE_PC or PANE_DEVICE), ".." left out.
    void GatherSelection(int side);
    void CopySelection(int direction);
    void BeginCopyCheck(int direction);
    void EndCopyCheck();
    bool CardRefusesCopy();
    bool SelectionListed(int direction) const;
    void PlanCopy(int direction, std::vector<std::string> sources);
    void OnCopyPlanned(bool planned);
    CopyConflicts FindConflicts() const;
    int AskOverwrite(const CopyConflicts& conflicts) const;
    bool HasEnoughSpace(int direction, int answer, const CopyConflicts& conflicts) const;
    void DropConflicts();
    void UpperCaseTopNames();
    void StartCopy();
    void StyleCopyStatus();
    void OnCopyProgress();
    void OnCopyFinished();
    void ReportCopy(bool cancelled);
    void EndCopy();
    void CancelNothingRunning();
    void RemoveLeftoverTemporaries();
    QString ShortName(const std::string& path) const;
    QString DeviceFolderOf(const CFileListCtrl& pane) const;

    CCopyRun m_copyRun;
    QLabel m_copyStatusLine;
    // From the plan's end to the copy's: the questions and the run.
    bool m_copying = false;
    int m_copyDirection = COPY_UPLOAD;
    // The folder the copied names are shown relative to.
    std::string m_copyFrom;
    QElapsedTimer m_statusClock;
    // Joined on destruction: the cancel sent with nothing running.
    std::jthread m_cancelThread;
};

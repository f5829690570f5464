// The transfer page: layout and painting, filling and navigating both panes, the
// choice of storage, the free space and the state of the controls. Positions are
// main-window client coordinates; the page subtracts its own corner.
#include "transfer/TransferFormView.h"

#include "appcore/AppSettings.h"
#include "appcore/DeviceBridge.h"
#include "client/DtpClient.h"
#include "resources/Resources.h"
#include "skin/ControlId.h"
#include "skin/PageBackground.h"
#include "skin/SkinFont.h"
#include "transfer/PcPlaces.h"

#include <QFileInfo>
#include <QPainter>
#include <algorithm>
#include <cstring>

namespace {

// Positions and sizes in client pixels for a window of the skin size. The action row runs
// leftwards from x 592, and the title may reach x 150 unless the row's buttons come further left.
constexpr int kActionRowTop = 120;
constexpr int kActionRowHeight = 32;
constexpr int kActionRowRight = 592;
constexpr int kTitleRightLimit = 150;
// The size of the page in a window of the skin size; what the window has more
// goes to the panes, half to each, and moves what lies right of and below them.
// The path line over each pane takes the pane's top.
constexpr int kPathLineHeight = 16;
// The path line takes 16 of these 193 pixels, so at the skin size a pane begins at 215 and is 177
// high.
constexpr int kPaneTop = 199;
constexpr int kPaneHeight = 193;
constexpr int kFreeSpaceWidth = 75;

constexpr char kAllFiles[] = "*.*";

// Paths go to the device as bytes in the local 8-bit encoding; DeviceFolder turns them back with
// the matching fromLocal8Bit.
QByteArray DevicePath(const QString& path) {
    return path.toLocal8Bit();
}

// A device folder with exactly one trailing backslash.
QString DeviceFolder(const QString& folder) {
    std::string path = DevicePath(folder).toStdString();
    AddTrailingBackslash(path);
    return QString::fromLocal8Bit(path);
}

// The device pane's root for a category folder on the flash storage. The program
// starts in the MP3 folder, whose category has the device's root as its root at
// every later visit: so the way up is open from the start as well.
QString FlashRoot(const char* category) {
    return std::strcmp(category, CWindowState::kStartCategoryFolder) == 0
               ? QStringLiteral("\\")
               : QString::fromLatin1(category);
}

// A device name that may become part of a path: one entry of its folder, never a
// way into another one ("." and ".." included).
bool UsableDeviceName(const std::string& name) {
    // The size passed on includes the terminating null. The backslash is tested here as well
    // because it separates the parts of a device path, so a name holding one would reach beyond
    // its folder.
    return dtp::IsSafeLocalName(name.c_str(), name.size() + 1) &&
           name.find('\\') == std::string::npos;
}

// The key of a file category in the settings: MP3 is the one of the device's
// root and of the folder the program starts in.
QString CategoryKey(const char* folder) {
    // Both spellings of the MP3 category must give one key, or the PC folder kept in the first
    // session view would not be found once the category's folder is the root.
    if (std::strcmp(folder, "\\") == 0 ||
        std::strcmp(folder, CWindowState::kStartCategoryFolder) == 0) {
        return QStringLiteral("MP3");
    }
    QString name = QString::fromLatin1(folder);
    // The last part of the path is the key: `\A\B\` loses its trailing backslash and gives `B`. A
    // name without any backslash is taken whole, since lastIndexOf then returns -1 and the cut
    // starts at 0.
    while (name.endsWith(u'\\')) {
        name.chop(1);
    }
    return name.mid(name.lastIndexOf(u'\\') + 1);
}

// Compares names and their order, nothing else; a changed size or date still counts as the same
// list. Arrays of different length are unequal.
bool SameNames(const EntryArray& left, const EntryArray& right) {
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](const WIN32_FIND_DATAA& one, const WIN32_FIND_DATAA& other) {
                          return std::strcmp(one.cFileName, other.cFileName) == 0;
                      });
}

} // namespace

// The constructor builds and connects the controls; texts, pictures and first folders follow in
// OnInitialUpdate. Both watch timers are single-shot, so the code that still waits for something
// has to start them again.
CTransferFormView::CTransferFormView(CWindowState& state, QWidget* parent)
    : QWidget(parent), pcPane(this), devicePane(this), hddButton(this), sdCardButton(this),
      copyToDeviceButton(this), copyToPcButton(this), renameButton(this), deleteButton(this),
      cancelButton(this), newFolderButton(this), progress(this), freeSpaceLabel(this),
      freeSpaceValue(this), m_pcPath(this), m_devicePath(this), m_state(state), m_pacer(this) {
    AssignControlIds();
    m_listingWatch.setSingleShot(true);
    m_listingWatch.setInterval(LISTING_STALL_MS);
    connect(&m_listingWatch, &QTimer::timeout, this, &CTransferFormView::AbandonListing);
    m_pcListingWatch.setSingleShot(true);
    m_pcListingWatch.setInterval(PC_LISTING_LOOK_MS);
    connect(&m_pcListingWatch, &QTimer::timeout, this, &CTransferFormView::CheckPcListing);
    ConnectControls();
    ConnectFileManagement();
    ConnectCopying();
}

// A future made by std::async waits for its thread when it is destroyed, so closing the page while
// a PC folder is still being read takes as long as that read.
CTransferFormView::~CTransferFormView() = default;

void CTransferFormView::AssignControlIds() {
    const std::pair<QWidget*, int> ids[] = {{&renameButton, IDC_RENAME},
                                            {&deleteButton, IDC_DELETE},
                                            {&cancelButton, IDC_CANCEL},
                                            {&newFolderButton, IDC_NEW_FOLDER},
                                            {&hddButton, IDC_HDD},
                                            {&sdCardButton, IDC_SD_CARD},
                                            {&copyToDeviceButton, IDC_COPY_TO_DEVICE},
                                            {&copyToPcButton, IDC_COPY_TO_PC},
                                            {&devicePane, IDC_DEVICE_LIST},
                                            {&pcPane, IDC_PC_LIST},
                                            {&progress, IDC_PROGRESS},
                                            {&freeSpaceLabel, IDC_FREE_SPACE_LABEL},
                                            {&freeSpaceValue, IDC_FREE_SPACE_VALUE}};
    for (auto [control, id] : ids) {
        SetControlId(*control, id);
    }
}

void CTransferFormView::ConnectControls() {
    connect(&pcPane, &CFileListCtrl::OpenRequested, this, &CTransferFormView::OnPcListDblClk);
    connect(&devicePane, &CFileListCtrl::OpenRequested, this,
            &CTransferFormView::OnDeviceListDblClk);
    // The lambdas copy the pane pointer, because the loop variable is gone when the signals
    // arrive. The panes are members of the page, so the pointers stay good as long as the page
    // does.
    for (CFileListCtrl* pane : {&pcPane, &devicePane}) {
        connect(pane, &CFileListCtrl::UpRequested, this, [this, pane] { GoUp(*pane); });
        connect(pane, &CFileListCtrl::RefreshRequested, this, [this, pane] { RefreshPane(*pane); });
        // Refilled drives the path lines: code that changes a pane's folder and then calls Refill
        // need not update the line itself.
        connect(pane, &CFileListCtrl::Refilled, this, &CTransferFormView::ShowPanePaths);
    }
    connect(&m_state, &CWindowState::DeviceConnectedChanged, this,
            &CTransferFormView::ShowPanePaths);
    connect(&m_state, &CWindowState::CategoryFolderChanged, this,
            &CTransferFormView::ReopenPcFolder);
    connect(&hddButton, &QAbstractButton::clicked, this, &CTransferFormView::OnHddButton);
    connect(&sdCardButton, &QAbstractButton::clicked, this, &CTransferFormView::OnSdCardButton);
}

void CTransferFormView::PlaceControl(QWidget& control, int left, int top, int width, int height) {
    // Turns client coordinates into page coordinates. If the page area began at (60, 100), a
    // control meant for (96, 199) would be put at (36, 99).
    const PageRect& page = m_state.PageArea();
    control.setGeometry(left - page.left, top - page.top, width, height);
}

// Sets up the page once its controls exist. The captions and the free space label must have their
// texts before LayOutPage, which picks button widths and the label's height by text length.
void CTransferFormView::OnInitialUpdate() {
    PlacePageWindow(*this, m_state.PageArea());
    hide();
    pcLabel = QStringLiteral(": : ") + LoadResString(IDS_PC);
    deviceLabel = QStringLiteral(": : ") + LoadResString(IDS_KIVO_DEVICE);

    freeSpaceLabel.setText(LoadResString(IDS_FREE_SPACE));
    freeSpaceLabel.SetFaceName(QStringLiteral("Ms Sans Serif"));
    freeSpaceValue.setText(QStringLiteral("N/A"));
    for (CBmpStatic* text : {&freeSpaceLabel, &freeSpaceValue}) {
        text->SetBold(false);
        text->SetTextColor(Qt::white);
    }

    progress.setRange(0, 100);
    progress.setValue(0);
    progress.setTextVisible(false);
    StyleCopyStatus();

    for (CSkinButton* arrow : {&copyToDeviceButton, &copyToPcButton}) {
        arrow->SetStyle(SKIN_PUSH);
        // The second picture is the checked state; -1 stands for none, as these push buttons have
        // no such state.
        arrow->SetBitmaps(IDB_ARROW_NORMAL, -1, IDB_ARROW_DISABLED);
        arrow->m_bmpPressed = IDB_ARROW_PRESSED;
    }
    copyToDeviceButton.m_caption = QStringLiteral(">>");
    copyToPcButton.m_caption = QStringLiteral("<<");
    LoadActionCaptions();

    hddButton.SetStyle(SKIN_TOGGLE);
    hddButton.SetBitmaps(IDB_HDD_NORMAL, IDB_HDD_CHECKED, IDB_HDD_DISABLED);
    sdCardButton.SetStyle(SKIN_TOGGLE);
    sdCardButton.SetBitmaps(IDB_CARD_NORMAL, IDB_CARD_CHECKED, IDB_CARD_DISABLED);
    // The picture buttons tell assistive technology what they do.
    copyToDeviceButton.setAccessibleName(QStringLiteral("Copy to the device"));
    copyToPcButton.setAccessibleName(QStringLiteral("Copy to the PC"));
    hddButton.setAccessibleName(QStringLiteral("HDD"));
    sdCardButton.setAccessibleName(QStringLiteral("SD Card"));
    LayOutPage();
    // The flash storage is chosen at the start. The two flags are kept opposite to each other, and
    // each button's m_checked has to agree with its flag.
    cardChosen = false;
    hddChosen = true;
    hddButton.m_checked = true;
    sdCardButton.m_checked = false;

    cardFree = 0;
    hddFree = 0;
    activePane = PANE_PC;
    // An empty folder stands for the list of drives and places, which is also what the pane opens
    // with when no folder was kept or the kept one is gone.
    pcFolder = KeptPcFolder();
    pcPane.Init(PANE_PC, QString(), pcFolder);
    // The page goes on changing these arrays and then calls Refill without another SetData, so the
    // arrays must stay the same members for the life of the pane.
    pcPane.SetData(pcFolders, pcFiles);
    const QString category = QString::fromLatin1(m_state.CategoryFolder());
    devicePane.Init(PANE_DEVICE, FlashRoot(m_state.CategoryFolder()), category);
    devicePane.SetData(deviceFolders, deviceFiles);
    // The card counts as absent until QueryCardFree has had an answer for it; UpdateControls keeps
    // its button disabled until then.
    cardPresent = false;
}

// Positions are those of a window of the skin size, grown by what the page has
// more: the panes share the width and take the height; the controls between and
// below them move along; the action row and the storage buttons keep to the
// right edge.
void CTransferFormView::LayOutPage() {
    // Clamped at zero in each direction, so a page smaller than the skin size keeps the skin
    // layout instead of shrinking the panes.
    const QSize grown = (size() - SKIN_PAGE_SIZE).expandedTo(QSize(0, 0));
    const int pcGrowth = grown.width() / 2;
    // The device pane gets the odd pixel. With 101 pixels more, the PC pane grows by 50 and the
    // device pane by 51; the latter starts at 414, is 243 wide and ends at 657, which is its old
    // right edge 556 plus 101.
    const int deviceGrowth = grown.width() - pcGrowth;
    const int middle = grown.height() / 2;
    const int paneTop = kPaneTop + kPathLineHeight;
    const int paneHeight = kPaneHeight - kPathLineHeight + grown.height();
    PlaceControl(m_pcPath, 96, kPaneTop, 192 + pcGrowth, kPathLineHeight);
    PlaceControl(pcPane, 96, paneTop, 192 + pcGrowth, paneHeight);
    PlaceControl(m_devicePath, 364 + pcGrowth, kPaneTop, 192 + deviceGrowth, kPathLineHeight);
    PlaceControl(devicePane, 364 + pcGrowth, paneTop, 192 + deviceGrowth, paneHeight);
    PlaceControl(copyToDeviceButton, 300 + pcGrowth, 214 + middle, 53, 40);
    PlaceControl(copyToPcButton, 300 + pcGrowth, 280 + middle, 53, 40);
    // The label is as wide as the value: 80 would reach 5 pixels into the device
    // pane and be painted over by it.
    if (freeSpaceLabel.text().size() > 10) {
        PlaceControl(freeSpaceLabel, 289 + pcGrowth, 325 + middle, kFreeSpaceWidth, 32);
    } else {
        PlaceControl(freeSpaceLabel, 289 + pcGrowth, 334 + middle, kFreeSpaceWidth, 16);
    }
    PlaceControl(freeSpaceValue, 289 + pcGrowth, 358 + middle, kFreeSpaceWidth, 16);
    PlaceControl(progress, 138, 403 + grown.height(), 381 + grown.width(), 10);
    PlaceControl(m_copyStatusLine, 138, 415 + grown.height(), 381 + grown.width(), 16);
    PlaceControl(hddButton, 512 + grown.width(), 162, 33, 33);
    PlaceControl(sdCardButton, 557 + grown.width(), 162, 33, 33);
    LayOutActionRow(kActionRowRight + grown.width());
    // paintEvent draws the device heading at this x, so the heading moves along with the pane
    // under it.
    m_deviceLabelLeft = 364 + pcGrowth;
}

void CTransferFormView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOutPage();
}

void CTransferFormView::ShowPanePaths() {
    m_pcPath.SetPath(pcPane.CurrentFolder());
    // Without a device the path is shown only while the pane still has rows, so that listed rows
    // are never left without their folder.
    m_devicePath.SetPath(m_state.DeviceConnected() || devicePane.RowCount() > 0
                             ? devicePane.CurrentFolder()
                             : QString());
}

const CPathLine& CTransferFormView::PathLine(int side) const {
    return side == PANE_PC ? m_pcPath : m_devicePath;
}

void CTransferFormView::LoadActionCaptions() {
    const std::pair<CSkinButton*, unsigned> row[] = {{&newFolderButton, IDS_NEW_FOLDER_BUTTON},
                                                     {&cancelButton, IDS_CANCEL},
                                                     {&deleteButton, IDS_DELETE},
                                                     {&renameButton, IDS_RENAME}};
    for (auto [button, caption] : row) {
        button->m_caption = LoadResString(caption);
    }
}

// Right to left from `rowRight` (x 592 in a window of the skin size): New Folder,
// Cancel, Delete, Rename. A caption of 12 or more characters takes the wide button.
void CTransferFormView::LayOutActionRow(int rowRight) {
    // The order matters: each button is placed against the left edge of the one before it, and
    // `right` carries that edge along.
    CSkinButton* const row[] = {&newFolderButton, &cancelButton, &deleteButton, &renameButton};
    int right = rowRight;
    for (CSkinButton* button : row) {
        const bool wide = button->m_caption.size() >= 12;
        const int width = wide ? 113 : 98;
        // A wide New Folder button starts one pixel further right. Four wide buttons then have
        // their left edges at 480, 367, 254 and 141; four narrow ones at 494, 396, 298 and 200.
        if (wide && button == &newFolderButton) {
            right = rowRight + 1;
        }
        button->SetStyle(SKIN_PUSH);
        if (wide) {
            button->SetBitmaps(IDB_WIDE_PUSH_NORMAL, -1, IDB_WIDE_PUSH_DISABLED);
            button->m_bmpPressed = IDB_WIDE_PUSH_PRESSED;
        } else {
            button->SetBitmaps(IDB_PUSH_NORMAL, -1, IDB_PUSH_DISABLED);
            button->m_bmpPressed = IDB_PUSH_PRESSED;
        }
        PlaceControl(*button, right - width, kActionRowTop, width, kActionRowHeight);
        right -= width;
    }
    // The title ends where the leftmost button begins, but never beyond 150: four wide buttons
    // give 141, four narrow ones leave it at 150.
    m_titleRight = std::min(right, kTitleRightLimit);
}

// The free space is asked for before the device listing, because a listing holds the pacer until
// its last entry and would keep these steps waiting.
void CTransferFormView::RefreshAll() {
    RefreshPcPane();
    QueryFreeSpace();
    ShowFreeSpace();
    m_pacer.Pause(DEVICE_PAUSE_MS);
    RefreshDevicePane();
}

// Fills the PC pane by one of two ways: a folder is read on another thread through ListPcFolder,
// while the empty path lists drives and places right here.
void CTransferFormView::RefreshPcPane() {
    const QString folder = pcPane.CurrentFolder();
    if (!folder.isEmpty()) {
        return ListPcFolder(folder.toLocal8Bit().toStdString());
    }
    // A folder still being read is set aside first, so its late result cannot replace the drive
    // list.
    DropPcListing();
    EntryArray folders;
    EntryArray files;
    std::vector<std::string> places;
    for (const QString& place : ListPcPlaces()) {
        places.push_back(place.toLocal8Bit().toStdString());
    }
    ListDrives(places, folders, files);
    // The main window asks for the drive list on every tick: an unchanged list is
    // not redrawn, so an idle window stays asleep.
    if (SameNames(folders, pcFolders) && SameNames(files, pcFiles)) {
        return;
    }
    pcFolders = std::move(folders);
    pcFiles = std::move(files);
    pcPane.Refill();
}

// Reads the folder on its own thread, waits a short time for it and shows it at once if it is
// ready. A slow folder is left to CheckPcListing, so the window stays responsive.
void CTransferFormView::ListPcFolder(const std::string& folder) {
    // Must come before the new future is assigned: assigning over a running std::async future
    // would block until its thread has ended.
    DropPcListing();
    m_pcListingFolder = folder;
    try {
        // The thread works on its own copy of the path and its own arrays, and hands them over
        // through the future. It touches no member, so no lock is needed.
        m_pcListing = std::async(std::launch::async, [folder] {
            PcListing listing;
            ListLocalFolder(folder, listing.folders, listing.files);
            return listing;
        });
    } catch (const std::system_error&) {
        // Without a thread the folder is read here, as it would be quickly.
        ListLocalFolder(folder, pcFolders, pcFiles);
        pcPane.Refill();
        return;
    }
    if (m_pcListing.wait_for(PC_LISTING_WAIT) == std::future_status::ready) {
        ShowPcListing();
    } else {
        m_pcListingWatch.start();
    }
}

void CTransferFormView::CheckPcListing() {
    // Set-aside reads are destroyed only once they are ready, since destroying one earlier would
    // stop the window until the read is over.
    std::erase_if(m_droppedListings, [](const std::future<PcListing>& listing) {
        return listing.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    if (m_pcListing.valid() &&
        m_pcListing.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        ShowPcListing();
    }
    // The timer fires once, so it is started again as long as the current read or any set-aside
    // one is unfinished.
    if (m_pcListing.valid() || !m_droppedListings.empty()) {
        m_pcListingWatch.start();
    }
}

void CTransferFormView::ShowPcListing() {
    // get() empties the future, so valid() is false from here on and neither CheckPcListing nor
    // DropPcListing handles this read a second time.
    PcListing listing = m_pcListing.get();
    // The user may have moved on while the folder was read. A result for another folder than the
    // one now shown is thrown away.
    if (pcPane.CurrentFolder().toLocal8Bit().toStdString() != m_pcListingFolder) {
        return;
    }
    pcFolders = std::move(listing.folders);
    pcFiles = std::move(listing.files);
    pcPane.Refill();
}

void CTransferFormView::DropPcListing() {
    // The thread cannot be stopped, so its future is parked in m_droppedListings and the timer is
    // started to clear it away when it is done.
    if (m_pcListing.valid()) {
        m_droppedListings.push_back(std::move(m_pcListing));
        m_pcListingWatch.start();
    }
}

void CTransferFormView::RefreshDevicePane() {
    m_pacer.Run([this] { ListDeviceFolder(); });
}

// An empty or missing folder is created: that is how a category folder comes into
// being on first use.
void CTransferFormView::ListDeviceFolder() {
    const QString folder = devicePane.CurrentFolder();
    // A positive count means that entries will follow as messages and FinishListing fills the
    // pane. Zero is an empty folder, a negative count a failed request or no link.
    expectedEntries = RequestListing(folder, devicePane.RootFolder());
    if (expectedEntries > 0) {
        return;
    }
    deviceFolders.clear();
    deviceFiles.clear();
    m_pacer.Pause(DEVICE_PAUSE_MS);
    // The folder is copied into the step, because the pane may show another one by the time the
    // step runs. The link is tested again for the same reason: it may be gone by then.
    m_pacer.Run([this, folder] {
        if (m_link) {
            m_link->RemoteCreateDirectory(DevicePath(folder).constData());
        }
        devicePane.Refill();
    });
}

// Starts a device listing and returns the number of entries to come. The caller has to store it in
// expectedEntries, since OnRemoteEntry recognises the last entry by it. The pane's own folder is
// left alone until the listing is complete.
int CTransferFormView::RequestListing(const QString& folder, const QString& root) {
    // The folder is closed with one backslash before the pattern is added: `\A` becomes `\A\*.*`.
    const QByteArray pattern = DevicePath(DeviceFolder(folder)) + kAllFiles;
    const int count = m_link ? m_link->RemoteEnumFiles(pattern.constData()) : -1;
    if (count > 0) {
        // Entries gather in separate arrays, so the rows on show remain intact if the listing is
        // abandoned. Hold makes later device steps wait until FinishListing or AbandonListing
        // releases them.
        m_listing = true;
        m_listedFolders.clear();
        m_listedFiles.clear();
        m_listingFolder = folder;
        m_listingRoot = root;
        m_pacer.Hold();
        m_listingWatch.start();
        UpdateBusy();
    }
    return count;
}

LPARAM CTransferFormView::OnRemoteEntry(int index, const WIN32_FIND_DATAA& entry,
                                        const std::string& name) {
    // Entries that belong to no listing asked for, or to one given up, are dropped.
    if (!m_listing || index < 0) {
        return index;
    }
    // Started again at each entry, so the time limit applies to the silence between two entries
    // and not to the whole listing, however long that is.
    m_listingWatch.start();
    // An unusable name is left out of the pane but still counts towards the end, which goes by the
    // index: of 3 entries, the one with index 2 ends the listing even if its own name is dropped.
    if (UsableDeviceName(name)) {
        (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? m_listedFolders : m_listedFiles)
            .emplace_back(entry, name);
    }
    if (index + 1 == expectedEntries) {
        FinishListing();
    }
    return index;
}

// The arrays are sorted once the listing is whole: the same order as inserting each
// entry in its place, without moving the array for every entry.
void CTransferFormView::FinishListing() {
    expectedEntries = 0;
    SortByName(m_listedFolders);
    SortByName(m_listedFiles);
    // Root and folder change together with the rows, so pane and path line never show a folder
    // whose entries have not arrived.
    devicePane.SetRootFolder(m_listingRoot);
    devicePane.SetCurrentFolder(m_listingFolder);
    ShowDeviceListing(std::move(m_listedFolders), std::move(m_listedFiles));
    // The busy state has to end before the pacer goes on, because a waiting ChooseStorage does
    // nothing while the page is busy.
    EndListing();
    m_pacer.Release(DEVICE_PAUSE_MS);
}

void CTransferFormView::ShowDeviceListing(EntryArray folders, EntryArray files) {
    deviceFolders = std::move(folders);
    deviceFiles = std::move(files);
    devicePane.Refill();
}

// The last entry did not come: the pane keeps the folder and the rows it shows.
void CTransferFormView::AbandonListing() {
    if (!m_listing) {
        return;
    }
    // With m_listing cleared, entries that still trickle in are ignored by OnRemoteEntry.
    EndListing();
    m_pacer.Release(0);
}

void CTransferFormView::EndListing() {
    m_listing = false;
    m_listingWatch.stop();
    UpdateBusy();
}

// While a listing arrives the main window must not ping the device: the link's
// receiver thread waits for the page until the last entry is handled.
void CTransferFormView::UpdateBusy() {
    // Worked out from all three flags each time, so that the end of one activity does not clear
    // the busy state of another. A storage switch can end while its listing is still arriving, and
    // the page then stays busy.
    m_state.SetBusy(m_listing || m_switchingStorage || m_deleting);
}

void CTransferFormView::OnPcListDblClk() {
    const int mark = pcPane.SelectionMark();
    if (mark < 0) {
        return;
    }
    NavigatePc(pcPane.RowText(mark, COLUMN_KIND), pcPane.RowText(mark, COLUMN_NAME));
}

void CTransferFormView::NavigatePc(const QString& kind, const QString& name) {
    if (kind == QLatin1String(ROW_KIND_FILE)) {
        return;
    }
    // The name is joined directly to the current folder, which works because every folder opened
    // here ends in a separator. In the drive list the current folder is empty and the row's name
    // becomes the whole path.
    std::string folder;
    if (kind == QLatin1String(ROW_KIND_UP)) {
        folder = LocalParentFolder(pcPane.CurrentFolder().toLocal8Bit().toStdString());
    } else {
        folder = (pcPane.CurrentFolder() + name).toLocal8Bit().toStdString();
        AddTrailingSlash(folder);
    }
    OpenPcFolder(QString::fromLocal8Bit(folder));
}

// The one place where the PC pane changes its folder after the start. The pane must have the new
// folder before RefreshPcPane, which reads it from there. The choice is then kept under the key of
// the current category.
void CTransferFormView::OpenPcFolder(const QString& folder) {
    pcFolder = folder;
    // The drive list is no folder to rename, delete or copy in, so the actions are off while it is
    // shown.
    EnableActions(!folder.isEmpty());
    pcPane.SetCurrentFolder(pcFolder);
    RefreshPcPane();
    if (!m_settingsFile.isEmpty()) {
        CAppSettings(m_settingsFile).SetPcFolder(CategoryKey(m_state.CategoryFolder()), pcFolder);
    }
}

QString CTransferFormView::KeptPcFolder() const {
    if (m_settingsFile.isEmpty()) {
        return {};
    }
    const QString folder =
        CAppSettings(m_settingsFile).PcFolder(CategoryKey(m_state.CategoryFolder()));
    // The folder is checked on disk at each call, as a drive may have been removed since it was
    // stored.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

// Each category opens the PC folder last shown with it; one that is gone leaves
// the pane where it is.
void CTransferFormView::ReopenPcFolder() {
    const QString folder = KeptPcFolder();
    // A folder already open is not read or stored again.
    if (!folder.isEmpty() && folder != pcFolder) {
        OpenPcFolder(folder);
    }
}

void CTransferFormView::OnDeviceListDblClk() {
    const int mark = devicePane.SelectionMark();
    // The mark can rest on a row that is no longer selected; such a row is not opened.
    if (mark < 0 || !devicePane.RowSelected(mark)) {
        return;
    }
    const QString kind = devicePane.RowText(mark, COLUMN_KIND);
    if (kind == QLatin1String(ROW_KIND_FILE)) {
        return;
    }
    // The row names its own folder, so a request that waits behind a listing still
    // opens what was clicked.
    const QString rowFolder = devicePane.RowText(mark, COLUMN_FOLDER);
    const QString name = devicePane.RowText(mark, COLUMN_NAME);
    const bool up = kind == QLatin1String(ROW_KIND_UP);
    m_pacer.Run([this, rowFolder, name, up] { OpenDeviceRow(rowFolder, name, up); });
}

void CTransferFormView::OpenDeviceRow(const QString& rowFolder, const QString& name, bool up) {
    const QString folder =
        up ? DeviceFolder(QString::fromLocal8Bit(ParentFolder(DevicePath(rowFolder).toStdString())))
           : DeviceFolder(rowFolder + name);
    // With a positive count nothing is changed here, as FinishListing moves the pane. An empty
    // folder sends no entries, so the pane is moved at once.
    const int count = RequestListing(folder, devicePane.RootFolder());
    expectedEntries = count;
    if (count == 0) {
        devicePane.SetCurrentFolder(folder);
        deviceFolders.clear();
        deviceFiles.clear();
        devicePane.Refill();
    } else if (count < 0) {
        // The folder could not be listed: the one still shown is requested again, which brings the
        // rows up to date without moving the pane.
        expectedEntries = RequestListing(devicePane.CurrentFolder(), devicePane.RootFolder());
    }
}

void CTransferFormView::GoUp(CFileListCtrl& pane) {
    // The first row tells whether there is a way up. At the root, or in an empty pane, there is no
    // such row and nothing happens.
    if (pane.RowCount() == 0 || pane.RowText(0, COLUMN_KIND) != QLatin1String(ROW_KIND_UP)) {
        return;
    }
    if (&pane == &pcPane) {
        NavigatePc(QLatin1String(ROW_KIND_UP), QString());
        return;
    }
    const QString rowFolder = pane.RowText(0, COLUMN_FOLDER);
    m_pacer.Run([this, rowFolder] { OpenDeviceRow(rowFolder, QString(), true); });
}

bool CTransferFormView::SelectRows(int side, const QStringList& names) {
    CFileListCtrl& pane = side == PANE_DEVICE ? devicePane : pcPane;
    pane.clearSelection();
    int selected = 0;
    for (int row = 0; row < pane.RowCount(); ++row) {
        if (names.contains(pane.RowText(row, COLUMN_NAME))) {
            pane.topLevelItem(row)->setSelected(true);
            ++selected;
        }
    }
    // True when as many rows were selected as names were given: for two names of which one is in
    // the pane, the count is 1 and the result false.
    return selected == names.size();
}

void CTransferFormView::RefreshPane(CFileListCtrl& pane) {
    if (&pane == &pcPane) {
        RefreshPcPane();
    } else if (m_state.DeviceConnected()) {
        RefreshDevicePane();
    }
}

void CTransferFormView::OnHddButton() {
    // An open rename is finished before the switch is handed over, while the rows it belongs to
    // are still there. It need not refresh the pane, which the switch fills anew.
    FinishRename(RENAME_QUIET | RENAME_NO_REFRESH);
    m_pacer.Run([this] { ChooseStorage(true); });
}

void CTransferFormView::OnSdCardButton() {
    FinishRename(RENAME_QUIET | RENAME_NO_REFRESH);
    m_pacer.Run([this] { ChooseStorage(false); });
}

// Switches the device pane between flash storage and card. Choosing the current storage again, or
// any storage while the page is busy, changes nothing.
void CTransferFormView::ChooseStorage(bool hdd) {
    if ((hdd ? hddChosen : cardChosen) || m_state.Busy()) {
        return;
    }
    m_switchingStorage = true;
    UpdateBusy();
    UpdateControls(false);
    hddChosen = hdd;
    cardChosen = !hdd;
    hddButton.m_checked = hdd;
    sdCardButton.m_checked = !hdd;
    hddButton.update();
    sdCardButton.update();
    const QString folder = QString::fromLatin1(hdd ? m_state.CategoryFolder()
                                                   : static_cast<const char*>(STORAGE_CARD_FOLDER));
    const QString root = hdd ? FlashRoot(m_state.CategoryFolder()) : folder;
    expectedEntries = RequestListing(folder, root);
    // No entries will come for an empty or unreadable storage, so the pane is moved and emptied
    // here instead of in FinishListing.
    if (expectedEntries <= 0) {
        devicePane.SetRootFolder(root);
        devicePane.SetCurrentFolder(folder);
        deviceFolders.clear();
        deviceFiles.clear();
        devicePane.Refill();
    }
    // Called directly: ShowFreeSpace would hand it to the pacer, which the listing just requested
    // may be holding, and the old storage's figure would stay until the last entry.
    ShowFreeSpaceNow();
    UpdateControls(true);
    m_switchingStorage = false;
    UpdateBusy();
    if (hdd) {
        m_pacer.Pause(DEVICE_PAUSE_MS);
    }
}

void CTransferFormView::SetTitle(const QString& title) {
    pageTitle = title;
    update();
}

void CTransferFormView::ShowCategory(const QString& title, bool cardOffered) {
    SetTitle(title);
    if (cardOffered && cardPresent) {
        sdCardButton.setEnabled(true);
    }
    // While the card is chosen the pane stays on it; ChooseStorage picks up the new category
    // folder when the user returns to the flash storage.
    if (hddChosen) {
        const QString folder = QString::fromLatin1(m_state.CategoryFolder());
        devicePane.SetRootFolder(folder);
        devicePane.SetCurrentFolder(folder);
    }
}

void CTransferFormView::QueryFreeSpace() {
    m_pacer.Run([this] {
        QueryCardFree();
        // Handed over from within the card query, so that steps which a lost card sets off are
        // handed over before it.
        m_pacer.Run([this] { QueryHddFree(); });
    });
}

void CTransferFormView::QueryCardSpace() {
    m_pacer.Run([this] { QueryCardFree(); });
}

void CTransferFormView::QueryCardFree() {
    std::uint64_t bytes = 0;
    if (m_link && m_link->RemoteGetDiskFreeSpace(STORAGE_CARD_FOLDER, bytes)) {
        cardFree = bytes;
        cardPresent = true;
    } else {
        cardFree = 0;
        cardPresent = false;
        // When the card on show has gone, the pane returns to the flash storage after a pause. The
        // button is disabled in a later step, after that switch has set the controls.
        if (cardChosen) {
            m_pacer.Pause(CARD_LOST_PAUSE_MS);
            m_pacer.Run([this] { ChooseStorage(true); });
        }
        m_pacer.Run([this] { sdCardButton.setEnabled(false); });
    }
}

// A failed query of the flash storage keeps the last figure.
void CTransferFormView::QueryHddFree() {
    std::uint64_t bytes = 0;
    if (m_link && m_link->RemoteGetDiskFreeSpace(m_state.CategoryFolder(), bytes)) {
        hddFree = bytes;
    }
    m_pacer.Pause(DEVICE_PAUSE_MS);
}

void CTransferFormView::ForgetFreeSpace() {
    cardFree = 0;
    hddFree = 0;
    ShowFreeSpace();
}

void CTransferFormView::ShowFreeSpace() {
    m_pacer.Run([this] { ShowFreeSpaceNow(); });
}

void CTransferFormView::ShowFreeSpaceNow() {
    const std::uint64_t bytes = hddChosen ? hddFree : cardFree;
    // The reserve is taken off what is shown. The comparison also keeps the unsigned subtraction
    // from wrapping: bytes equal to the reserve give N/A, one byte more gives the text for 1.
    const QString text = bytes > FREE_SPACE_RESERVE
                             ? QString::fromStdString(FormatSize(bytes - FREE_SPACE_RESERVE))
                             : QStringLiteral("N/A");
    // Shown on every tick: the same figure is not repainted.
    if (text == freeSpaceValue.text()) {
        return;
    }
    freeSpaceValue.setText(text);
    freeSpaceValue.update();
    update(freeSpaceValue.geometry());
}

// The PC pane stays usable without a device; only the device side follows `enable`.
void CTransferFormView::UpdateControls(bool enable) {
    if (!enable && !m_state.DeviceConnected()) {
        devicePane.clear();
        cardFree = 0;
        hddFree = 0;
        // Comes after the rows are cleared, since the device path is emptied only when there is
        // neither a device nor a row.
        ShowPanePaths();
    }
    devicePane.setEnabled(enable);
    hddButton.setEnabled(enable);
    sdCardButton.setEnabled(enable && m_state.DeviceConnected() && cardPresent);
    if (activePane == PANE_PC && pcFolder.isEmpty()) {
        EnableActions(false);
    } else if (pcFolder.isEmpty()) {
        EnableActions(true);
        copyToDeviceButton.setEnabled(false);
        copyToPcButton.setEnabled(false);
    } else {
        EnableActions(enable);
    }
    // Cancel must stay within reach during any running activity, whatever the cases above decided.
    if (m_state.Busy()) {
        cancelButton.setEnabled(true);
    }
}

void CTransferFormView::EnableActions(bool enable) {
    for (CSkinButton* button : {&renameButton, &deleteButton, &cancelButton, &newFolderButton,
                                &copyToDeviceButton, &copyToPcButton}) {
        button->setEnabled(enable);
    }
}

void CTransferFormView::OnListActivated(int paneType, LPARAM selectionMark) {
    // Stored first, as UpdateControls later decides by the active pane which actions make sense.
    activePane = paneType;
    if (paneType == PANE_DEVICE && !m_state.Busy()) {
        EnableActions(true);
        copyToDeviceButton.setEnabled(!pcFolder.isEmpty());
        copyToPcButton.setEnabled(!pcFolder.isEmpty());
    }
    if (activePane == PANE_PC) {
        EnableActions(!pcFolder.isEmpty());
    }
    // A mark of -1 means that no row was hit, so a name being edited is accepted as it stands.
    if (selectionMark == -1) {
        FinishRename(RENAME_COMMIT);
    }
}

// Receives window messages wrapped as Qt events; other events go to QWidget. Each wrapped message
// counts as handled, including those with no case here.
bool CTransferFormView::event(QEvent* event) {
    if (event->type() != CWindowMessageEvent::EventType()) {
        return QWidget::event(event);
    }
    const auto& message = static_cast<const CWindowMessageEvent&>(*event);
    switch (message.message) {
    case WM_COPYDATA: {
        const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(message.lParam);
        // The size is checked before the cast, so a record too short for the whole structure is
        // ignored. The record belongs to the sender and is used within this call only; dwData
        // carries the entry's index.
        if (record && record->cbData >= sizeof(WIN32_FIND_DATAA) && record->lpData) {
            OnRemoteEntry(static_cast<int>(record->dwData),
                          *static_cast<const WIN32_FIND_DATAA*>(record->lpData),
                          DirectoryEntryName(*record));
        }
        return true;
    }
    case WM_LIST_ACTIVATED:
        OnListActivated(static_cast<int>(message.wParam), message.lParam);
        return true;
    case WM_LIST_SCROLLED:
        FinishRename(RENAME_COMMIT);
        return true;
    case WM_DEVICE_ERROR:
        OnDeviceError(message.wParam);
        return true;
    default:
        return true;
    }
}

// Draws what is not a control: background, page title and the two pane headings. All positions are
// client coordinates, hence the subtracted corner.
void CTransferFormView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintPageBackground(painter);
    const QPoint corner(m_state.PageArea().left, m_state.PageArea().top);

    painter.setPen(Qt::black);
    painter.setFont(CreateSkinFont(SkinFont(FW_BOLD, 16, 14)));
    // The title is centred between x 65 and the limit set by LayOutActionRow, so the layout must
    // have run before the first painting.
    const QRect title(QPoint(65, 130) - corner, QPoint(m_titleRight, 152) - corner);
    painter.drawText(title, Qt::AlignCenter | Qt::TextSingleLine, pageTitle);

    painter.setPen(Qt::white);
    painter.setFont(CreateSkinFont(SkinFont(FW_BOLD, 15, 15)));
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    // The headings end at y 199, where the path lines begin.
    painter.drawText(QRect(QPoint(96, 179) - corner, QPoint(246, 199) - corner), flags, pcLabel);
    painter.drawText(QRect(QPoint(m_deviceLabelLeft, 179) - corner,
                           QPoint(m_deviceLabelLeft + 150, 199) - corner),
                     flags, deviceLabel);
}

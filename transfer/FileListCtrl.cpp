// The pane list: rows built from the page's entry arrays, the two hidden columns
// that keep each row's folder and kind, and the notifications to the page.
#include "transfer/FileListCtrl.h"

#include "appcore/ResString.h"
#include "resources/Resources.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <cstring>

namespace {

// Indexes into the row pictures, in the order the icons are loaded.
enum RowPicture { PICTURE_UP = 0, PICTURE_DRIVE = 1, PICTURE_FOLDER = 2, PICTURE_FILE = 3 };
// An icon cannot be turned back into its index, so each row also keeps the number here for
// RowPicture to read.
constexpr int kPictureRole = Qt::UserRole;
// The size and time columns' least width, and the least name column beside them.
constexpr int kDetailColumnWidth = 100;
constexpr int kLeastNameWidth = 170;
// The widest time and size the columns show, and the room a cell keeps around its text.
constexpr char kWidestTime[] = "28-12-2008 23:58";
constexpr char kWidestSize[] = "1023.99MB";
constexpr int kCellMargins = 14;

// The long name wins when there is one. Otherwise the fixed array is read up to its terminator, or
// to MAX_PATH bytes if it has none.
QString EntryName(const FileEntry& entry) {
    if (!entry.longName.empty()) {
        return QString::fromLocal8Bit(entry.longName.data(), qsizetype(entry.longName.size()));
    }
    return QString::fromLocal8Bit(entry.cFileName,
                                  static_cast<qsizetype>(strnlen(entry.cFileName, MAX_PATH)));
}

QString EntrySize(const WIN32_FIND_DATAA& entry) {
    // The high half is widened before the shift, which would otherwise be lost in 32 bits: high 1
    // and low 0 make 4294967296 bytes.
    const std::uint64_t size = (std::uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
    return QString::fromStdString(FormatSize(size));
}

} // namespace

CFileListCtrl::CFileListCtrl(QWidget* parent) : QTreeWidget(parent) {
    m_sliceTimer.setSingleShot(true);
    // With no delay the timer fires on a later turn of the event loop, which leaves room for input
    // and painting between two slices.
    m_sliceTimer.setInterval(0);
    connect(&m_sliceTimer, &QTimer::timeout, this, &CFileListCtrl::AddSlice);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    setIconSize(QSize(16, 16));
    // Rows are only ever copied to the other pane, never moved.
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setDropIndicatorShown(false);
    // Presses on the header go to its own viewport and never reach this list's mouse handlers, so
    // they are watched from outside.
    header()->viewport()->installEventFilter(this);
    // actionTriggered comes from the user's handling of the bar, not from setValue, so a scroll
    // made by code sends no notification here.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            &CFileListCtrl::OnScrollBarAction);
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            &CFileListCtrl::OnScrollBarAction);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        // While focus arrives Qt may make a row current by itself; the mark then keeps its old
        // value. When no row is current the mark becomes -1.
        if (!m_focusing) {
            m_selectionMark = current ? indexOfTopLevelItem(current) : -1;
        }
    });
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        // Clearing the rows also drops their selection, which must not look like a choice of the
        // user's.
        if (!m_refilling) {
            emit RowStateChanged();
        }
    });
}

// Sets up the columns but adds no rows; SetData or Refill does that. The labels go first because
// they create the columns whose widths and visibility are set after them.
void CFileListCtrl::Init(int paneType, const QString& root, const QString& current) {
    m_paneType = paneType;
    m_rootFolder = root;
    m_currentFolder = current.isEmpty() ? root : current;
    setHeaderLabels({LoadResString(IDS_COLUMN_NAME), LoadResString(IDS_COLUMN_SIZE),
                     LoadResString(IDS_COLUMN_MODIFY_TIME), QStringLiteral("directory"),
                     QStringLiteral("FileorDirectory")});
    FitColumns();
    setColumnWidth(COLUMN_FOLDER, 0);
    setColumnWidth(COLUMN_KIND, 0);
    setColumnHidden(COLUMN_FOLDER, true);
    setColumnHidden(COLUMN_KIND, true);
    m_pictures.clear();
    // The order must match RowPicture, whose values index this list.
    for (int icon : {IDI_ROW_UP, IDI_ROW_DRIVE, IDI_ROW_FOLDER, IDI_ROW_FILE}) {
        m_pictures.append(LoadIconResource(icon));
    }
}

void CFileListCtrl::SetData(const EntryArray& folderEntries, const EntryArray& fileEntries) {
    m_folderEntries = &folderEntries;
    m_fileEntries = &fileEntries;
    Refill();
}

QChar CFileListCtrl::Separator() const {
    return m_paneType == PANE_PC ? QLatin1Char('/') : QLatin1Char('\\');
}

bool CFileListCtrl::AtRoot() const {
    // The paths are compared as text: apart from case they must be spelled alike, a trailing
    // separator included, to count as the same folder.
    return m_currentFolder.compare(m_rootFolder, Qt::CaseInsensitive) == 0;
}

QTreeWidgetItem* CFileListCtrl::MakeRow(const QString& name, int picture, const QString& kind,
                                        const QString& folder) const {
    auto* row = new QTreeWidgetItem;
    row->setText(COLUMN_NAME, name);
    row->setText(COLUMN_FOLDER, folder);
    row->setText(COLUMN_KIND, kind);
    // Before Init has loaded the pictures a row simply gets no icon; its picture number is stored
    // all the same.
    if (picture < m_pictures.size()) {
        row->setIcon(COLUMN_NAME, m_pictures[picture]);
    }
    row->setData(COLUMN_NAME, kPictureRole, picture);
    return row;
}

QString CFileListCtrl::RowFolder() const {
    QString folder = m_currentFolder;
    // Every trailing separator goes before one is put back, so a root of "/" becomes empty and
    // then "/" again instead of "//".
    while (folder.endsWith(Separator())) {
        folder.chop(1);
    }
    return folder + Separator();
}

QTreeWidgetItem* CFileListCtrl::MakeFileRow(const FileEntry& entry, const QString& folder) const {
    QTreeWidgetItem* row =
        MakeRow(EntryName(entry), PICTURE_FILE, QLatin1String(ROW_KIND_FILE), folder);
    row->setText(COLUMN_SIZE, EntrySize(entry));
    // PC times are kept in UTC and shown in local time; the device keeps its times
    // as its own clock showed them.
    SYSTEMTIME time{};
    const bool known = m_paneType == PANE_PC ? LocalFileTime(entry.ftLastWriteTime, time)
                                             : StoredFileTime(entry.ftLastWriteTime, time);
    // A time that cannot be converted leaves the cell blank.
    if (known) {
        row->setText(COLUMN_TIME, QString::fromStdString(FormatFileTime(time)));
    }
    return row;
}

void CFileListCtrl::Refill() {
    // A slice still due belongs to the old listing and must not add its rows to the new one.
    m_sliceTimer.stop();
    setUpdatesEnabled(false);
    m_refilling = true;
    clear();
    m_refilling = false;
    m_pending = {};
    // Folder and picture are fixed now, so later slices match the first even if the current folder
    // is changed meanwhile.
    m_pending.folder = RowFolder();
    const bool atRoot = AtRoot();
    if (!atRoot) {
        addTopLevelItem(MakeRow(QStringLiteral(".."), PICTURE_UP, QLatin1String(ROW_KIND_UP),
                                m_pending.folder));
    }
    // The folders at the PC pane's root are shown as drives.
    m_pending.folderPicture = m_paneType == PANE_PC && atRoot ? PICTURE_DRIVE : PICTURE_FOLDER;
    if (m_folderEntries) {
        // Copied, not referenced: the page may change its arrays before the last slice is added.
        m_pending.folders = *m_folderEntries;
    }
    if (m_fileEntries) {
        m_pending.files = *m_fileEntries;
    }
    // The first slice goes in at once, so up to 500 entries are complete when Refilled is emitted.
    // With 1200, 500 are there by then and 500 and 200 follow, with Filling() true until the last.
    AddSlice();
    setUpdatesEnabled(true);
    emit Refilled();
}

// Folders and files count as one sequence, with next as the position in it: after 3 folders, index
// 3 is the first file. The position survives between calls, so each slice starts where the one
// before ended.
void CFileListCtrl::AddSlice() {
    const std::size_t total = m_pending.folders.size() + m_pending.files.size();
    const std::size_t end = std::min(total, m_pending.next + kRowsPerSlice);
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(end - m_pending.next));
    for (; m_pending.next < end; ++m_pending.next) {
        const std::size_t index = m_pending.next;
        if (index < m_pending.folders.size()) {
            rows.append(MakeRow(EntryName(m_pending.folders[index]), m_pending.folderPicture,
                                QLatin1String(ROW_KIND_FOLDER), m_pending.folder));
        } else {
            rows.append(
                MakeFileRow(m_pending.files[index - m_pending.folders.size()], m_pending.folder));
        }
    }
    addTopLevelItems(rows);
    if (m_pending.next < total) {
        m_sliceTimer.start();
    } else {
        // Lets go of the copied arrays; the timer is not restarted, which is what ends Filling().
        m_pending = {};
    }
}

// The row exists in the list alone, so the next Refill drops it unless the page's arrays have the
// folder by then.
int CFileListCtrl::AppendFolderRow(const QString& name) {
    addTopLevelItem(MakeRow(name, PICTURE_FOLDER, QLatin1String(ROW_KIND_FOLDER), RowFolder()));
    return topLevelItemCount() - 1;
}

// Asks the style for the text area just as it would be laid out for painting. Both feature flags
// are needed, or the style would leave no room for the picture and the name would seem to start
// too far left. A row that does not exist gives an empty rectangle.
QRect CFileListCtrl::LabelRect(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    if (!item) {
        return {};
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(indexFromItem(item, COLUMN_NAME));
    option.text = item->text(COLUMN_NAME);
    option.icon = item->icon(COLUMN_NAME);
    option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    return style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
}

int CFileListCtrl::SelectionMark() const {
    return m_selectionMark;
}

QString CFileListCtrl::RowText(int row, int column) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

int CFileListCtrl::RowPicture(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    // -1 stands for a row that does not exist, as 0 is already the ".." picture.
    return item ? item->data(COLUMN_NAME, kPictureRole).toInt() : -1;
}

bool CFileListCtrl::RowSelected(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item && item->isSelected();
}

// The value passed on is the marked row after a left click, -1 for a press on a column divider and
// 0 for a right double click. The QPointer turns null if the parent is destroyed.
void CFileListCtrl::NotifyActivated(LPARAM selectionMark) {
    SendWindowMessage(QPointer<QObject>(parentWidget()), WM_LIST_ACTIVATED,
                      static_cast<WPARAM>(m_paneType), selectionMark);
}

void CFileListCtrl::NotifyScrolled() {
    PostWindowMessage(QPointer<QObject>(parentWidget()), WM_LIST_SCROLLED,
                      static_cast<WPARAM>(m_paneType), 0);
}

bool CFileListCtrl::OnColumnDivider(int x) const {
    const QHeaderView* bar = header();
    const int grip = bar->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, bar);
    for (int section = 0; section < bar->count(); ++section) {
        // The hidden columns have no edge to grab.
        if (bar->isSectionHidden(section)) {
            continue;
        }
        const int edge = bar->sectionViewportPosition(section) + bar->sectionSize(section);
        // Either side of the edge counts: with a grip of 4 and an edge at 200, x from 196 to 204
        // is on the divider. Both values are in viewport coordinates, so sideways scrolling is
        // already allowed for.
        if (std::abs(x - edge) <= grip) {
            return true;
        }
    }
    return false;
}

bool CFileListCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header()->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton && OnColumnDivider(press->position().toPoint().x())) {
            NotifyActivated(-1);
        }
    }
    // The press is passed on in either case, so the header still starts its own resizing.
    return QTreeWidget::eventFilter(watched, event);
}

void CFileListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    // Qt's handling goes first, so that selection and current row are settled when the page hears
    // of the click.
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        NotifyActivated(SelectionMark());
    }
}

void CFileListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::RightButton) {
        NotifyActivated(0);
    } else if (event->button() == Qt::LeftButton) {
        emit OpenRequested();
    }
}

// The wheel moves the scroll bar too; that counts as the one wheel notification.
void CFileListCtrl::wheelEvent(QWheelEvent* event) {
    m_wheeling = true;
    QTreeWidget::wheelEvent(event);
    m_wheeling = false;
    // Sent once per wheel event, even when the list is at its end and nothing moved.
    NotifyScrolled();
}

void CFileListCtrl::OnScrollBarAction() {
    if (!m_wheeling) {
        NotifyScrolled();
    }
}

// Taking the focus makes a row current without the user choosing it.
void CFileListCtrl::focusInEvent(QFocusEvent* event) {
    // currentItemChanged is emitted within the base call, so a flag set around it is enough.
    m_focusing = true;
    QTreeWidget::focusInEvent(event);
    m_focusing = false;
}

// The keys handled here return without the base class, so Qt does not act on them a second time;
// arrows and the rest keep their usual effect.
void CFileListCtrl::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit OpenRequested();
        return;
    case Qt::Key_Backspace:
        emit UpRequested();
        return;
    case Qt::Key_F5:
        emit RefreshRequested();
        return;
    default:
        QTreeWidget::keyPressEvent(event);
    }
}

QStringList CFileListCtrl::mimeTypes() const {
    return {QString::fromLatin1(PANE_ROWS_MIME_TYPE)};
}

// Just the pane's number travels, not the dragged rows, which is why RowsDropped has no arguments.
QMimeData* CFileListCtrl::mimeData(const QList<QTreeWidgetItem*>&) const {
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(PANE_ROWS_MIME_TYPE), QByteArray::number(m_paneType));
    return data;
}

Qt::DropActions CFileListCtrl::supportedDropActions() const {
    return Qt::CopyAction;
}

bool CFileListCtrl::FromOtherPane(const QMimeData* data) const {
    const QString type = QString::fromLatin1(PANE_ROWS_MIME_TYPE);
    // Rows dropped on their own pane are refused: the device pane's rows carry "1", which the PC
    // pane, being 0, accepts and the device pane does not.
    return data->hasFormat(type) && data->data(type) != QByteArray::number(m_paneType);
}

QList<QUrl> CFileListCtrl::LocalFiles(const QMimeData* data) const {
    QList<QUrl> files;
    // The PC pane gets an empty list and so refuses files from the desktop. URLs that are not
    // local files, such as web links, are left out.
    if (m_paneType == PANE_DEVICE) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                files << url;
            }
        }
    }
    return files;
}

void CFileListCtrl::dragEnterEvent(QDragEnterEvent* event) {
    // The same test as for a move; Qt sends no move events to a widget that did not accept the
    // enter.
    dragMoveEvent(event);
}

void CFileListCtrl::dragMoveEvent(QDragMoveEvent* event) {
    if (FromOtherPane(event->mimeData()) || !LocalFiles(event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CFileListCtrl::dropEvent(QDropEvent* event) {
    // A drag that ended as a move would make Qt's view remove the rows at its source, so the
    // action is set to copy. The base class is not called, which keeps Qt from inserting rows of
    // its own; the signals leave the copying to the page.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (FromOtherPane(event->mimeData())) {
        emit RowsDropped();
    } else if (const QList<QUrl> files = LocalFiles(event->mimeData()); !files.isEmpty()) {
        emit FilesDropped(files);
    }
}

void CFileListCtrl::FitColumns() {
    // A time is read whole, in whatever font the desktop gives the list.
    const int timeWidth =
        std::max(kDetailColumnWidth,
                 fontMetrics().horizontalAdvance(QLatin1String(kWidestTime)) + kCellMargins);
    // What the name would get with all three columns in view. With a viewport of 400 and a time
    // column of 120, 180 is left and the name takes it. At 300 just 80 would be left, under the
    // least of 170, so the narrow layout is used.
    const int room = viewport()->width() - kDetailColumnWidth - timeWidth;
    // Too narrow for all three, the pane still shows each file's size whole: the
    // name takes what is left (a name cut short shows whole in its tooltip), and
    // the time is scrolled to.
    const int sizeWidth =
        fontMetrics().horizontalAdvance(QLatin1String(kWidestSize)) + kCellMargins;
    // Half the viewport is the floor: if a size needs 80, a viewport of 300 gives the name 220,
    // but one of 100 gives it 50 rather than 20.
    const int narrowName = std::max(viewport()->width() - sizeWidth, viewport()->width() / 2);
    setColumnWidth(COLUMN_NAME, room >= kLeastNameWidth ? room : narrowName);
    setColumnWidth(COLUMN_SIZE, kDetailColumnWidth);
    setColumnWidth(COLUMN_TIME, timeWidth);
}

void CFileListCtrl::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    // Widths the user has dragged last until the next resize, which fits the columns anew.
    FitColumns();
}

QString CFileListCtrl::CutCellText(QPoint position) const {
    const QModelIndex index = indexAt(position);
    if (!index.isValid()) {
        return {};
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    // The delegate's size hint counts picture and margins as well as text: a cell needing 150 in a
    // column of 100 is cut. The rectangle is the full cell, so one merely scrolled partly out of
    // view does not count.
    const int needed = itemDelegateForIndex(index)->sizeHint(option, index).width();
    return needed > option.rect.width() ? index.data().toString() : QString();
}

bool CFileListCtrl::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return QTreeWidget::viewportEvent(event);
    }
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString text = CutCellText(help->pos());
    if (text.isEmpty()) {
        QToolTip::hideText();
    } else {
        // With the cell's rectangle given, the tip disappears once the mouse leaves that cell.
        QToolTip::showText(help->globalPos(), text, viewport(), visualRect(indexAt(help->pos())));
    }
    // Handled here even without a text, so the base class does not show a tooltip of its own.
    return true;
}

void CFileListCtrl::SetEmptyText(const QString& text) {
    if (text != m_emptyText) {
        m_emptyText = text;
        viewport()->update();
    }
}

// The line is drawn in the window's text colour even while the list is disabled:
// it is what the user is to read.
void CFileListCtrl::paintEvent(QPaintEvent* event) {
    QTreeWidget::paintEvent(event);
    // The ".." row counts too, so below the root folder this line does not appear, even when the
    // folder is empty.
    if (topLevelItemCount() > 0 || m_emptyText.isEmpty()) {
        return;
    }
    // In a scroll area painting goes to the viewport, not to the widget itself.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Active, QPalette::Text));
    constexpr int kMargin = 6;
    painter.drawText(viewport()->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin),
                     Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
}

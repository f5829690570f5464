// CFileListCtrl: the report list of one pane of the transfer page. It shows the
// folders and files of one folder from two entry arrays that the page owns, a ".."
// row below its root folder, and keeps each row's folder and kind in the hidden
// columns 3 and 4. Clicks, right double clicks, the start of a column-divider drag,
// wheel and scroll-bar movement reach the parent as window messages.
#pragma once

#include "appcore/WindowMessage.h"
#include "transfer/LocalFiles.h"

#include <QIcon>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

// Row kinds in column 4.
inline constexpr char ROW_KIND_UP[] = "2";
inline constexpr char ROW_KIND_FOLDER[] = "0";
inline constexpr char ROW_KIND_FILE[] = "1";

// Rows dragged out of a pane carry the pane's type (its number as text) under
// this type.
inline constexpr char PANE_ROWS_MIME_TYPE[] = "application/x-kivo-pane-rows";

inline constexpr int PANE_PC = 0;
inline constexpr int PANE_DEVICE = 1;

// Columns of the list; the last two are hidden.
enum FileListColumn {
    COLUMN_NAME = 0,
    COLUMN_SIZE = 1,
    COLUMN_TIME = 2,
    COLUMN_FOLDER = 3,
    COLUMN_KIND = 4,
};

class CFileListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    // Rows are built and added this many at a time: a longer listing goes in over
    // several turns of the event loop, in order, so the window keeps repainting.
    static constexpr int kRowsPerSlice = 500;

    explicit CFileListCtrl(QWidget* parent = nullptr);

    // Pane type (PANE_PC or PANE_DEVICE), root folder and current folder (the root
    // when current is empty); sets up the columns and the row pictures.
    void Init(int paneType, const QString& root, const QString& current);
    // Binds the page's arrays (they must outlive the control) and rebuilds.
    void SetData(const EntryArray& folderEntries, const EntryArray& fileEntries);
    // Rebuilds all rows from the bound arrays; beyond kRowsPerSlice rows the rest
    // follow in slices (from a copy of the arrays), and a new Refill drops them.
    void Refill();
    // Rows of the last Refill are still to come.
    bool Filling() const { return m_sliceTimer.isActive(); }
    void SetRootFolder(const QString& path) { m_rootFolder = path; }
    void SetCurrentFolder(const QString& path) { m_currentFolder = path; }

    int PaneType() const { return m_paneType; }
    const QString& RootFolder() const { return m_rootFolder; }
    const QString& CurrentFolder() const { return m_currentFolder; }
    int RowCount() const { return topLevelItemCount(); }
    // The row with the selection mark (the current row), -1 when none carries it.
    int SelectionMark() const;
    QString RowText(int row, int column) const;
    // The row's picture: 0 "..", 1 drive, 2 folder, 3 file.
    int RowPicture(int row) const;
    bool RowSelected(int row) const;
    // Appends a folder row after the file rows, outside the bound arrays (a
    // folder just created); answers its index.
    int AppendFolderRow(const QString& name);
    // Where the name of `row` is drawn, in viewport coordinates, without its picture.
    QRect LabelRect(int row) const;
    // A line the list shows while it has no rows (why, and what to do); empty for
    // none.
    void SetEmptyText(const QString& text);
    const QString& EmptyText() const { return m_emptyText; }
    // The whole text of the cell at `position` (viewport coordinates) when the
    // cell is too narrow to show all of it: the cell's tooltip. Empty otherwise.
    QString CutCellText(QPoint position) const;
    // Fits the columns to the list's width: wide enough, name, size and time all
    // show, the name taking what the other two leave; else the name takes three
    // quarters and the others scroll into view. The time column holds a whole time.
    void FitColumns();

signals:
    // The rows were rebuilt for the current folder.
    void Refilled();
    // A left double click, or Enter.
    void OpenRequested();
    // Backspace: one folder up, as the ".." row would.
    void UpRequested();
    // F5.
    void RefreshRequested();
    // Rows became selected or not, other than by rebuilding the rows.
    void RowStateChanged();
    // Rows dragged from the other pane were dropped here.
    void RowsDropped();
    // Files of the desktop were dropped here (the device pane only).
    void FilesDropped(const QList<QUrl>& urls);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Dragging rows to the other pane, and dropping there or from the desktop.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    Qt::DropActions supportedDropActions() const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool FromOtherPane(const QMimeData* data) const;
    QList<QUrl> LocalFiles(const QMimeData* data) const;
    // The folder separator of this pane's paths: "/" on the PC, "\" on the device.
    QChar Separator() const;
    bool AtRoot() const;
    // The current folder with one trailing separator: what column 3 holds.
    QString RowFolder() const;
    bool OnColumnDivider(int x) const;
    QTreeWidgetItem* MakeRow(const QString& name, int picture, const QString& kind,
                             const QString& folder) const;
    QTreeWidgetItem* MakeFileRow(const FileEntry& entry, const QString& folder) const;
    // Adds the next rows of the pending listing, up to kRowsPerSlice.
    void AddSlice();
    void NotifyActivated(LPARAM selectionMark);
    void NotifyScrolled();
    void OnScrollBarAction();

    int m_paneType = PANE_PC;
    QString m_rootFolder;
    QString m_currentFolder;
    const EntryArray* m_folderEntries = nullptr;
    const EntryArray* m_fileEntries = nullptr;
    QList<QIcon> m_pictures;
    // The row the user last made current; focus alone sets none.
    int m_selectionMark = -1;
    bool m_focusing = false;
    bool m_wheeling = false;
    bool m_refilling = false;
    // The listing being added in slices: its folders, then its files.
    struct PendingRows {
        EntryArray folders;
        EntryArray files;
        std::size_t next = 0;
        QString folder;
        int folderPicture = 0;
    };
    PendingRows m_pending;
    QTimer m_sliceTimer;
    QString m_emptyText;
};

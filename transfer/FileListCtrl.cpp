// The pane list: columns Name, Size and Modify Time, and the two hidden columns
// that keep each row's folder and kind.
#include "FileListCtrl.h"

#include "AppCore.h"
#include "Resources.h"

#include <QHeaderView>

CFileListCtrl::CFileListCtrl(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAllColumnsShowFocus(true);
}

void CFileListCtrl::Init(int paneType, const QString& root, const QString& current) {
    m_paneType = paneType;
    m_rootFolder = root;
    m_currentFolder = current.isEmpty() ? root : current;
    CResString name;
    CResString size;
    CResString time;
    name.Load(IDS_COLUMN_NAME);
    size.Load(IDS_COLUMN_SIZE);
    time.Load(IDS_COLUMN_MODIFY_TIME);
    setHeaderLabels(
        {name, size, time, QStringLiteral("directory"), QStringLiteral("FileorDirectory")});
    setColumnWidth(0, width() * 3 / 4);
    setColumnWidth(1, 100);
    setColumnWidth(2, 100);
    setColumnHidden(3, true);
    setColumnHidden(4, true);
}

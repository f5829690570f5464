// CFileListCtrl: the report list of one pane of the transfer page. This holds the
// pane's folders and columns; the rows are filled by the transfer page.
#pragma once

#include <QTreeWidget>

class CFileListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CFileListCtrl(QWidget* parent = nullptr);

    // Pane type (0 PC, 1 device), root folder and current folder (the root when
    // current is empty); sets up the columns.
    void Init(int paneType, const QString& root, const QString& current);
    void SetRootFolder(const QString& path) { m_rootFolder = path; }
    void SetCurrentFolder(const QString& path) { m_currentFolder = path; }

    int PaneType() const { return m_paneType; }
    const QString& RootFolder() const { return m_rootFolder; }
    const QString& CurrentFolder() const { return m_currentFolder; }
    int RowCount() const { return topLevelItemCount(); }

private:
    int m_paneType = 0;
    QString m_rootFolder;
    QString m_currentFolder;
};

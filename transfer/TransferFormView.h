// CTransferFormView: the transfer page, with the fields and operations the main
// window uses. It lays out and paints the page; browsing, copying and file
// management are not here yet, so the device and PC operations do nothing.
#pragma once

#include "AppCore.h"
#include "FileListCtrl.h"
#include "Skin.h"

#include <QProgressBar>
#include <QWidget>
#include <cstdint>

class CTransferFormView : public QWidget {
    Q_OBJECT
public:
    explicit CTransferFormView(QWidget* parent = nullptr);

    // Places the page at g_pageRect, hides it and lays out its controls.
    void OnInitialUpdate();
    void RefreshAll();
    void RefreshPcPane();
    void RefreshDevicePane();
    void QueryFreeSpace();
    // Shows the free space of the chosen storage, "N/A" while it is unknown.
    void ShowFreeSpace();
    void UpdateControls(bool enable);
    void FinishRename(int flags);

    CResString pageTitle;
    CResString pcLabel;
    CResString deviceLabel;
    QString pcFolder;
    bool cardPresent = false;
    bool hddChosen = true;
    bool cardChosen = false;
    std::uint64_t cardFree = 0;
    std::uint64_t hddFree = 0;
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PlaceControl(QWidget& control, int left, int top, int width, int height);
    void LayOutActionRow();
    void EnableActions(bool enable);

    int m_titleRight = 0;
};

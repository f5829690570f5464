// CWindowState: the one owner of what the main window and its pages share: a
// long operation running, the link state, the device folder of the file category
// and the page area. Pages ask it and set what is theirs to set; it tells whoever
// listens of each change. It lives on the user-interface thread.
#pragma once

#include "appcore/PageRect.h"

#include <QObject>

class CWindowState : public QObject {
    Q_OBJECT
public:
    // The device folder of the category the program starts in.
    static constexpr const char* kStartCategoryFolder = "\\My Flash Disk\\MP3\\";

    explicit CWindowState(QObject* parent = nullptr);

    // A page runs a long operation; the main window neither polls nor switches pages.
    bool Busy() const { return m_busy; }
    void SetBusy(bool busy);
    // The link state the main window last acted on.
    bool DeviceConnected() const { return m_deviceConnected; }
    void SetDeviceConnected(bool connected);
    // The result of the last device ping.
    bool LinkUp() const { return m_linkUp; }
    void SetLinkUp(bool up) { m_linkUp = up; }
    // The device folder of the current file category on the device's own storage;
    // a string that lives as long as the program.
    const char* CategoryFolder() const { return m_categoryFolder; }
    void SetCategoryFolder(const char* folder);
    // The page area in main-window client coordinates.
    const PageRect& PageArea() const { return m_pageArea; }
    void SetPageArea(const PageRect& area) { m_pageArea = area; }

signals:
    void BusyChanged(bool busy);
    void DeviceConnectedChanged(bool connected);
    void CategoryFolderChanged(const char* folder);

private:
    bool m_busy = false;
    bool m_deviceConnected = false;
    bool m_linkUp = false;
    const char* m_categoryFolder = kStartCategoryFolder;
    PageRect m_pageArea = PageRect::OfClient(675, 485);
};

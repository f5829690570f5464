// The window state's setters: each tells its listeners only of a real change.
#include "appcore/WindowState.h"

#include <cstring>

CWindowState::CWindowState(QObject* parent) : QObject(parent) {}

void CWindowState::SetBusy(bool busy) {
    if (busy != m_busy) {
        m_busy = busy;
        emit BusyChanged(busy);
    }
}

void CWindowState::SetDeviceConnected(bool connected) {
    if (connected != m_deviceConnected) {
        m_deviceConnected = connected;
        emit DeviceConnectedChanged(connected);
    }
}

void CWindowState::SetCategoryFolder(const char* folder) {
    if (std::strcmp(folder, m_categoryFolder) != 0) {
        m_categoryFolder = folder;
        emit CategoryFolderChanged(folder);
    }
}

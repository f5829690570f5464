// CKivoTransferApp: start-up. It ends the synchronisation managers, loads the
// language library, makes sure one instance runs and runs the main window.
#pragma once

#include "DeviceLink.h"

// The name the instances of the program meet under.
inline constexpr char kInstanceName[] = "PreventSecondInstance_Kivotransfer_060911";

class CKivoTransferApp {
public:
    explicit CKivoTransferApp(CDeviceLink& link) : m_link(link) {}

    // Runs the whole program; false always, so the process ends when it returns.
    bool InitInstance();

private:
    CDeviceLink& m_link;
};

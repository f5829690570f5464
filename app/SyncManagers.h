// Ending the desktop synchronisation managers, which would otherwise hold the
// device's connection.
#pragma once

#include <string>

// Sends a termination signal to every process of this user whose image name is
// "WCESCOMM.exe", "WCESMgr.exe" or "rapimgr.exe" in any letter case; true when at
// least one was signalled. procRoot is the process file system to scan.
bool TerminateSyncManagers(const std::string& procRoot = "/proc");

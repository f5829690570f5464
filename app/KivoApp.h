// Chief header of the program: start-up, the main window, the device link it polls
// and the pages it hosts that have no folder of their own.
#pragma once

#include "AppSettings.h"
#include "ContactSyncRun.h"
#include "ContactsFormView.h"
#include "DeviceLink.h"
#include "KivoTransferApp.h"
#include "KivoTransferDlg.h"
#include "Screenshots.h"
#include "SingleInstance.h"
#include "SyncManagers.h"

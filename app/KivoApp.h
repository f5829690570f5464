// Chief header of the program: start-up, the main window and the pages it hosts
// that have no folder of their own, over the program's core.
#pragma once

#include "AppCore.h"
#include "ContactSyncRun.h"
#include "ContactsFormView.h"
#include "KivoTransferApp.h"
#include "KivoTransferDlg.h"
#include "Screenshots.h"
#include "SingleInstance.h"
#include "SyncManagers.h"

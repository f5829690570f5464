// Chief header of the program: start-up and the main window, with the program's
// core and the contacts page it hosts.
#pragma once

#include "AppCore.h"
#include "ContactsPage.h"
#include "KivoTransferApp.h"
#include "KivoTransferDlg.h"
#include "SingleInstance.h"
#include "SyncManagers.h"

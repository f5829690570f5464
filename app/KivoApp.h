// Chief header of the program: start-up and the main window, with the program's
// core and the contacts page it hosts.
#pragma once

#include "app/KivoTransferApp.h"
#include "app/KivoTransferDlg.h"
#include "app/SingleInstance.h"
#include "app/SyncManagers.h"
#include "appcore/AppCore.h"
#include "contacts/page/ContactsPage.h"

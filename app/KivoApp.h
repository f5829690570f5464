// Chief header of the program: start-up and the main window, with the contacts
// page it hosts.
#pragma once

#include "app/KivoTransferApp.h"
#include "app/KivoTransferDlg.h"
#include "app/NoDeviceLink.h"
#include "app/SingleInstance.h"
#include "app/SyncManagers.h"
#include "contactspage/ContactsPage.h"

// Chief header of the contacts library: the device's contact store and
// deleted-items log, the desktop contact sources and the two-way merge.
#pragma once

#include "contacts/ContactCodePage.h"
#include "contacts/ContactDevice.h"
#include "contacts/ContactField.h"
#include "contacts/ContactList.h"
#include "contacts/ContactOrdering.h"
#include "contacts/ContactPrompt.h"
#include "contacts/ContactRecord.h"
#include "contacts/ContactSource.h"
#include "contacts/ContactSync.h"
#include "contacts/ContactsSettings.h"
#include "contacts/DeletedItemsLog.h"
#include "contacts/DesktopError.h"
#include "contacts/DtpContactDevice.h"
#include "contacts/OutlookContactSource.h"
#include "contacts/SyncLock.h"
#include "contacts/SyncReport.h"
#include "contacts/SyncState.h"
#include "contacts/TerminalPrompt.h"
#include "contacts/VdirContactSource.h"

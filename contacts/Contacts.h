// Chief header of the contacts library: the device's contact store and
// deleted-items log, the desktop contact sources and the two-way merge.
#pragma once

#include "ContactCodePage.h"
#include "ContactDevice.h"
#include "ContactField.h"
#include "ContactList.h"
#include "ContactOrdering.h"
#include "ContactPrompt.h"
#include "ContactRecord.h"
#include "ContactSource.h"
#include "ContactSync.h"
#include "ContactsSettings.h"
#include "DeletedItemsLog.h"
#include "DesktopError.h"
#include "DtpContactDevice.h"
#include "OutlookContactSource.h"
#include "SyncLock.h"
#include "TerminalPrompt.h"
#include "VdirContactSource.h"

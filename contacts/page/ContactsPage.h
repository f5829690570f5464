// Chief header of the contacts page: the page itself, one synchronisation run
// from it, and the sync job's prompts in skinned message boxes.
#pragma once

#include "contacts/page/ContactSyncRun.h"
#include "contacts/page/ContactsFormView.h"
#include "contacts/page/SkinContactPrompt.h"

// Chief header of the contacts page: the page itself, one synchronisation run
// from it, and the sync job's prompts in skinned message boxes.
#pragma once

#include "contactspage/ContactSyncRun.h"
#include "contactspage/ContactsFormView.h"
#include "contactspage/SkinContactPrompt.h"

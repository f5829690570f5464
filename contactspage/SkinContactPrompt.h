// CSkinContactPrompt: the sync job's question and message in the program's
// skinned message boxes. The job runs on a worker thread; the boxes are shown on
// the user-interface thread while the worker waits for the answer.
#pragma once

#include "contacts/Contacts.h"

class CSkinContactPrompt : public contacts::IContactPrompt {
public:
    // Yes/No box with string 140: true for Yes. No when the user-interface
    // thread is gone before it could ask.
    bool AskContinueWithNewPc() override;
    // OK box with string 139, with the stop icon.
    void ReportDesktopUnavailable() override;
};

// A prompt that answers yes to starting over with another address book.
#pragma once

#include "contacts/Contacts.h"

namespace contacts::testing {

class YesPrompt : public IContactPrompt {
public:
    bool AskContinueWithNewPc() override { return true; }
    void ReportDesktopUnavailable() override {}
};

} // namespace contacts::testing

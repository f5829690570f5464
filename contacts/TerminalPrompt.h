// Answers the sync job's questions on a text terminal, for the command line:
// asks and reads the answer, answers Yes when told to beforehand, and refuses
// when there is no terminal to ask on.
#pragma once

#include "contacts/ContactPrompt.h"

#include <istream>
#include <ostream>

namespace contacts {

class CTerminalPrompt : public IContactPrompt {
public:
    // interactive: in is a terminal the user answers on. assumeYes: every
    // question is answered Yes without asking.
    CTerminalPrompt(std::istream& in, std::ostream& out, bool interactive, bool assumeYes);

    bool AskContinueWithNewPc() override;
    void ReportDesktopUnavailable() override;

private:
    std::istream& m_in;
    std::ostream& m_out;
    bool m_interactive;
    bool m_assumeYes;
};

} // namespace contacts

// Questions asked and answered as lines of text.
#include "contacts/TerminalPrompt.h"

#include <string>

namespace contacts {

// Both streams are kept by reference and must outlive the prompt.
CTerminalPrompt::CTerminalPrompt(std::istream& in, std::ostream& out, bool interactive,
                                 bool assumeYes)
    : m_in(in), m_out(out), m_interactive(interactive), m_assumeYes(assumeYes) {}

bool CTerminalPrompt::AskContinueWithNewPc() {
    m_out << NEW_PC_QUESTION_TEXT << "[y/N] ";
    // Comes before the terminal test, so that a run without a terminal can still be told Yes.
    if (m_assumeYes) {
        m_out << "yes\n";
        return true;
    }
    if (!m_interactive) {
        m_out << "no (there is no terminal to answer on; --yes answers yes)\n";
        return false;
    }
    // The question ends without a line feed and might otherwise stay in the buffer while the
    // program waits.
    m_out.flush();
    std::string answer;
    // End of input counts as No, as does any line other than the five spellings below, an empty
    // one included.
    if (!std::getline(m_in, answer)) {
        return false;
    }
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

void CTerminalPrompt::ReportDesktopUnavailable() {
    m_out << DESKTOP_UNAVAILABLE_TEXT << '\n';
}

} // namespace contacts

// The command line's answers to the sync job's questions.
#include "contacts/Contacts.h"

#include <gtest/gtest.h>
#include <sstream>

namespace contacts {
namespace {

// Feeds CTerminalPrompt from a string stream and checks its answers and what it prints. The
// question has to appear in each case, even when no input is read for the answer.
TEST(TerminalPromptTest, AnswersTheNewPcQuestion) {
    struct Case {
        const char* input;
        bool interactive;
        bool assumeYes;
        bool answer;
    };
    // An empty line and the end of input both mean no. A "y" does not count when the prompt is not
    // interactive, while assumeYes gives a yes without input.
    const Case cases[] = {
        {"y\n", true, false, true}, {"yes\n", true, false, true}, {"n\n", true, false, false},
        {"\n", true, false, false}, {"", true, false, false},     {"y\n", false, false, false},
        {"", false, true, true},
    };
    for (const Case& test : cases) {
        std::istringstream in(test.input);
        std::ostringstream out;
        CTerminalPrompt prompt(in, out, test.interactive, test.assumeYes);
        EXPECT_EQ(prompt.AskContinueWithNewPc(), test.answer) << test.input << test.interactive;
        EXPECT_TRUE(out.str().starts_with(NEW_PC_QUESTION_TEXT));
    }
}

TEST(TerminalPromptTest, ReportsTheUnavailableDesktop) {
    std::istringstream in;
    std::ostringstream out;
    CTerminalPrompt(in, out, false, false).ReportDesktopUnavailable();
    EXPECT_EQ(out.str(), std::string(DESKTOP_UNAVAILABLE_TEXT) + "\n");
}

} // namespace
} // namespace contacts

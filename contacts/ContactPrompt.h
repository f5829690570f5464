// The questions and messages of the sync job, answered by whoever runs it: the
// program with its message boxes, the command line from the terminal, tests
// with a fixed answer.
#pragma once

#include <string_view>

namespace contacts {

inline constexpr int APP_NAME_STRING_ID = 102;
inline constexpr std::string_view APP_NAME = "Kivo Transfer";
inline constexpr int DESKTOP_UNAVAILABLE_STRING_ID = 139;
inline constexpr std::string_view DESKTOP_UNAVAILABLE_TEXT =
    "Can't synchronize data from this version of Outlook. Please use Outlook 2000 or later.";
inline constexpr int NEW_PC_QUESTION_STRING_ID = 140;
inline constexpr std::string_view NEW_PC_QUESTION_TEXT =
    "Your mobile device was connected to a new PC - do you want to continue synchronization "
    "with this new PC and erase all original data in the mobile device? ";

class IContactPrompt {
public:
    virtual ~IContactPrompt() = default;

    // The device was last synchronised with another desktop store: true (Yes)
    // to erase the device's contacts and go on with this one, false (No) to stop.
    virtual bool AskContinueWithNewPc() = 0;
    // The desktop address book application cannot be used.
    virtual void ReportDesktopUnavailable() = 0;
};

} // namespace contacts

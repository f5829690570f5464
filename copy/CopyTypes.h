// The records a copy passes around: what the user asked for, the plan that the
// copy will carry out, its progress, and the outcome of each file.
#pragma once

#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace copy {

enum class CopyDirection { ToDevice, ToPc };

struct CopyOptions {
    // Folders among the sources are copied with everything below them; without
    // it they are passed over with a reason.
    bool recursive = false;
    // Both sides' SHA-256 are compared after each file.
    bool verify = false;
    // A file already on the other side with the same size and time is skipped.
    bool skipExisting = false;
    // When the device has no room for a new copy beside the file it replaces,
    // overwrite that file in place (it is lost if the copy then fails) instead of
    // failing. A front end may also decide per file (CopyObserver).
    bool overwriteInPlaceWhenFull = false;
};

// Size and time of last change (seconds since 1970, UTC) of one side's file.
struct FileStamp {
    bool exists = false;
    bool folder = false;
    std::uint64_t size = 0;
    std::time_t modified = 0;
};

// One entry of a plan: a file to copy or a folder to create, in the order the
// copy runs (a folder before what lies in it).
struct CopyItem {
    std::string source;
    std::string target;
    bool folder = false;
    FileStamp sourceStamp;
    // What the target path held when the plan was made.
    FileStamp targetStamp;
    // The user named this PC target itself (not a folder to copy into): a
    // symbolic link there is followed. Elsewhere a link is left alone, so that a
    // copy into a folder never writes outside it.
    bool namedTarget = false;
};

enum class OutcomeKind { Copied, Skipped, Failed };

struct FileOutcome {
    std::string source;
    std::string target;
    OutcomeKind kind = OutcomeKind::Copied;
    // Why it was skipped or failed, in the user's words.
    std::string reason;
    // The device's or the client's result code behind a failure, 0 when none.
    DWORD code = 0;
    std::uint64_t bytes = 0;
};

struct CopyPlan {
    CopyDirection direction = CopyDirection::ToDevice;
    CopyOptions options;
    std::vector<CopyItem> items;
    // Sources and names that the plan passes over (a name the other side cannot
    // hold, a source that is missing): each already an outcome.
    std::vector<FileOutcome> passedOver;
    std::uint64_t totalBytes = 0;
    std::size_t totalFiles = 0;
    // Files whose target exists already.
    std::size_t conflicts = 0;
};

struct CopyProgress {
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;
    std::size_t filesDone = 0;
    std::size_t filesTotal = 0;
    double bytesPerSecond = 0;
    // Negative while it cannot be told yet.
    double secondsLeft = -1;
    double secondsElapsed = 0;
    // The file being copied.
    std::string current;
};

} // namespace copy

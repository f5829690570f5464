// copy::CopyObserver: how a front end follows a copy and answers its questions.
#pragma once

#include "copy/CopyTypes.h"

namespace copy {

class CopyObserver {
public:
    virtual ~CopyObserver() = default;
    // Progress of the batch, a few times a second and at every file's end. It may
    // be called on the link's receiver thread: it must not wait for the thread
    // that runs the copy.
    virtual void OnProgress(const CopyProgress&) {}
    // Each file's outcome, on the thread that runs the copy, as it is known.
    virtual void OnFileDone(const FileOutcome&) {}
    // The device has `freeBytes` free, too little for the new copy of `item` beside
    // the file it replaces: true to overwrite that file in place. The default
    // follows the copy's options.
    virtual bool AllowInPlaceOverwrite(const CopyItem& item, std::uint64_t freeBytes,
                                       bool optionSays) {
        (void)item;
        (void)freeBytes;
        return optionSays;
    }
};

} // namespace copy

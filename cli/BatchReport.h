// cli::BatchReport: how kivo shows a batch copy: one progress line on a terminal
// (files, bytes, rate, time left), then the failures one per line and a summary.
#pragma once

#include "copy/Copy.h"

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace cli {

class BatchReport : public copy::CopyObserver {
public:
    BatchReport(std::ostream& err, std::string commandName, bool drawProgress);

    void OnProgress(const copy::CopyProgress& progress) override;

    // Ends the progress line and prints the failures and the summary line;
    // returns the exit code: EXIT_FAILED when any file failed.
    int Finish(const std::vector<copy::FileOutcome>& outcomes, double seconds);

private:
    std::ostream& m_err;
    std::string m_commandName;
    bool m_drawProgress;
    std::mutex m_lock;
    std::size_t m_drawnWidth = 0;
};

// "1.5 MiB", "812 KiB", "17 bytes".
std::string ByteText(std::uint64_t bytes);

} // namespace cli

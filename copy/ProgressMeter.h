// copy::ProgressMeter: the progress of a batch (bytes and files done, rate, time
// left), fed by the running file's transfer and told to the observer a few times
// a second and at every file's end.
#pragma once

#include "copy/CopyObserver.h"

#include <chrono>
#include <mutex>

namespace copy {

class ProgressMeter {
public:
    ProgressMeter(CopyObserver& observer, std::uint64_t totalBytes, std::size_t totalFiles);

    void StartFile(const std::string& name);
    // Bytes of the running file done so far; from any thread.
    void FileBytes(std::uint64_t done);
    // The running file ended; `bytes` of it count as copied. A skipped or failed
    // file's `plannedBytes` leave the total, so the time left stays honest.
    void EndFile(std::uint64_t bytes, std::uint64_t plannedBytes);

private:
    void Report(bool always);

    static constexpr std::chrono::milliseconds kInterval{100};
    CopyObserver& m_observer;
    std::mutex m_lock;
    CopyProgress m_progress;
    std::uint64_t m_finishedBytes = 0;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastReport;
};

} // namespace copy

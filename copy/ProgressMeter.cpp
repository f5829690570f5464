// Measuring a batch's progress.
#include "copy/ProgressMeter.h"

namespace copy {
namespace {

// The rate is not told before this much time has passed: it would only jump.
constexpr double kSettleSeconds = 0.5;

} // namespace

ProgressMeter::ProgressMeter(CopyObserver& observer, std::uint64_t totalBytes,
                             std::size_t totalFiles)
    : m_observer(observer), m_start(std::chrono::steady_clock::now()), m_lastReport(m_start) {
    m_progress.bytesTotal = totalBytes;
    m_progress.filesTotal = totalFiles;
}

void ProgressMeter::StartFile(const std::string& name) {
    std::lock_guard lock(m_lock);
    m_progress.current = name;
    Report(true);
}

void ProgressMeter::FileBytes(std::uint64_t done) {
    std::lock_guard lock(m_lock);
    // `done` is the running file's total so far, not an increment: with 300 bytes finished
    // earlier, 50 gives 350.
    m_progress.bytesDone = m_finishedBytes + done;
    Report(false);
}

void ProgressMeter::EndFile(std::uint64_t bytes, std::uint64_t plannedBytes) {
    std::lock_guard lock(m_lock);
    m_finishedBytes += bytes;
    // With 1000 planned and 400 copied, 600 leave the total. Both this test and the min below keep
    // the unsigned subtraction from wrapping.
    const std::uint64_t dropped = plannedBytes > bytes ? plannedBytes - bytes : 0;
    m_progress.bytesTotal -= std::min(m_progress.bytesTotal, dropped);
    // Replaces what FileBytes counted for this file, so the count can fall back after a failure.
    m_progress.bytesDone = m_finishedBytes;
    ++m_progress.filesDone;
    Report(true);
}

// Callers hold m_lock, and it stays held during OnProgress: an observer that calls back into the
// meter would deadlock.
void ProgressMeter::Report(bool always) {
    const auto now = std::chrono::steady_clock::now();
    if (!always && now - m_lastReport < kInterval) {
        return;
    }
    m_lastReport = now;
    const double elapsed = std::chrono::duration<double>(now - m_start).count();
    m_progress.secondsElapsed = elapsed;
    // An average since the meter was made, not the current speed.
    m_progress.bytesPerSecond =
        elapsed > 0 ? static_cast<double>(m_progress.bytesDone) / elapsed : 0;
    // 1000 of 3000 bytes after 2 s make 500 a second and 4 s left. More bytes done than planned
    // give 0.
    m_progress.secondsLeft =
        elapsed >= kSettleSeconds && m_progress.bytesPerSecond > 0
            ? static_cast<double>(m_progress.bytesTotal -
                                  std::min(m_progress.bytesTotal, m_progress.bytesDone)) /
                  m_progress.bytesPerSecond
            : -1;
    m_observer.OnProgress(m_progress);
}

} // namespace copy

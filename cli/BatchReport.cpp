// Showing a batch copy on the terminal.
#include "cli/BatchReport.h"

#include "cli/CliSession.h"

#include <cstdio>

namespace cli {
namespace {

// Adding 0.5 before the cast rounds to the nearest second, so 59.6 becomes 60 and prints as
// "1:00". Minutes are not folded into hours: 3725 seconds gives "62:05".
std::string Duration(double seconds) {
    const auto whole = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof(text), "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

std::string ProgressText(const copy::CopyProgress& progress) {
    char text[160];
    // A negative secondsLeft stands for no estimate and shows as "-:--". The temporary strings
    // behind the c_str() calls live until this whole statement ends, so snprintf may read them.
    std::snprintf(text, sizeof(text), "%zu/%zu files  %s of %s  %s/s  %s left", progress.filesDone,
                  progress.filesTotal, ByteText(progress.bytesDone).c_str(),
                  ByteText(progress.bytesTotal).c_str(),
                  ByteText(static_cast<std::uint64_t>(progress.bytesPerSecond)).c_str(),
                  progress.secondsLeft < 0 ? "-:--" : Duration(progress.secondsLeft).c_str());
    return text;
}

} // namespace

std::string ByteText(std::uint64_t bytes) {
    char text[32];
    // The largest unit is tested first, as a size in MiB would also pass the KiB test. 1536 gives
    // "1.5 KiB", and 1048575, one short of the limit, still prints as "1024.0 KiB".
    if (bytes >= 1024 * 1024) {
        std::snprintf(text, sizeof(text), "%.1f MiB",
                      static_cast<double>(bytes) / (1024.0 * 1024.0));
    } else if (bytes >= 1024) {
        std::snprintf(text, sizeof(text), "%.1f KiB", static_cast<double>(bytes) / 1024.0);
    } else {
        std::snprintf(text, sizeof(text), "%llu bytes", static_cast<unsigned long long>(bytes));
    }
    return text;
}

BatchReport::BatchReport(std::ostream& err, std::string commandName, bool drawProgress)
    : m_err(err), m_commandName(std::move(commandName)), m_drawProgress(drawProgress) {}

void BatchReport::OnProgress(const copy::CopyProgress& progress) {
    if (!m_drawProgress) {
        return;
    }
    const std::string text = ProgressText(progress);
    std::lock_guard lock(m_lock);
    // Spaces wipe what a longer line before left.
    const std::size_t wipe = m_drawnWidth > text.size() ? m_drawnWidth - text.size() : 0;
    // The carriage return restarts the same terminal line. After a text of 60 characters, one of
    // 52 is followed by 8 spaces.
    m_err << '\r' << text << std::string(wipe, ' ');
    m_err.flush();
    m_drawnWidth = text.size();
}

int BatchReport::Finish(const std::vector<copy::FileOutcome>& outcomes, double seconds) {
    std::lock_guard lock(m_lock);
    // A width above zero means the cursor still stands on the progress line, so the failures need
    // a fresh line first.
    if (m_drawnWidth > 0) {
        m_err << '\n';
        m_drawnWidth = 0;
    }
    std::size_t copied = 0;
    std::size_t skipped = 0;
    std::size_t failed = 0;
    std::uint64_t bytes = 0;
    for (const copy::FileOutcome& outcome : outcomes) {
        bytes += outcome.bytes;
        if (outcome.kind == copy::OutcomeKind::Copied) {
            ++copied;
        } else if (outcome.kind == copy::OutcomeKind::Skipped) {
            ++skipped;
        } else {
            // Each kind other than Copied and Skipped lands here and makes the exit code
            // EXIT_FAILED; skipped files alone do not.
            ++failed;
            // A code of 0 adds no code text after the reason.
            m_err << "kivo " << m_commandName << ": " << TerminalText(outcome.source) << ": "
                  << TerminalText(outcome.reason)
                  << (outcome.code != 0 ? CodeText(outcome.code) : "") << '\n';
        }
    }
    Print(m_err, "kivo %s: %zu copied, %zu skipped, %zu failed, %s in %.1f s\n",
          m_commandName.c_str(), copied, skipped, failed, ByteText(bytes).c_str(), seconds);
    return failed > 0 ? EXIT_FAILED : EXIT_OK;
}

} // namespace cli

// Drawing the progress bar.
#include "cli/ProgressBar.h"

#include "cli/CliSession.h"

namespace cli {

// Keeps one line of the stream redrawn in place. Start arms it with a label, Update redraws it
// after a carriage return, and Finish ends the line and disarms it, so a late Update draws
// nothing. The mutex guards the label, the last percentage and the active flag.
ProgressBar::ProgressBar(std::ostream& err, bool enabled) : m_err(err), m_enabled(enabled) {}

void ProgressBar::Start(const std::string& label) {
    std::lock_guard lock(m_mutex);
    m_label = label;
    // No percentage equals -1, so the first Update draws even at 0%.
    m_shown = -1;
    m_active = true;
}

void ProgressBar::Update(std::uint64_t done, std::uint64_t total) {
    if (!m_enabled) {
        return;
    }
    constexpr int kWidth = 30;
    // A total of zero counts as complete, which also avoids dividing by it. 1 of 3 gives 33%,
    // which fills 33 * 30 / 100 = 9 cells.
    const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
    std::lock_guard lock(m_mutex);
    if (!m_active || percent == m_shown) {
        return;
    }
    m_shown = percent;
    const int filled = percent * kWidth / 100;
    Print(m_err, "\r%-30.30s [%s%s] %3d%%", m_label.c_str(),
          std::string(static_cast<std::size_t>(filled), '#').c_str(),
          std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(), percent);
    m_err.flush();
}

void ProgressBar::Finish() {
    std::lock_guard lock(m_mutex);
    // The newline is written only when a bar was drawn, so a disabled or unused bar leaves no
    // blank line.
    if (m_enabled && m_shown >= 0) {
        m_err << '\n';
    }
    m_shown = -1;
    m_active = false;
}

} // namespace cli

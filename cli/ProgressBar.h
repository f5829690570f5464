// cli::ProgressBar: a one-line progress bar on stderr, drawn only when stderr is a
// terminal.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace cli {

class ProgressBar {
public:
    explicit ProgressBar(bool enabled);

    void Start(const std::string& label);
    // Redraws when the shown percentage changes; may be called from any thread.
    void Update(std::uint64_t done, std::uint64_t total);
    // Ends the line.
    void Finish();

private:
    bool m_enabled;
    std::mutex m_mutex;
    std::string m_label;
    int m_shown = -1;
};

} // namespace cli

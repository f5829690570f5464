// cli::ProgressBar: a one-line progress bar on the message stream, drawn only when
// that stream is a terminal.
#pragma once

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

namespace cli {

class ProgressBar {
public:
    ProgressBar(std::ostream& err, bool enabled);

    void Start(const std::string& label);
    // Redraws when the shown percentage changes; may be called from any thread.
    void Update(std::uint64_t done, std::uint64_t total);
    // Ends the line.
    void Finish();

private:
    std::ostream& m_err;
    bool m_enabled;
    std::mutex m_mutex;
    std::string m_label;
    int m_shown = -1;
    // Between Start and Finish: a batch copy draws its own line.
    bool m_active = false;
};

} // namespace cli

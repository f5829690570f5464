// Chief header of the command-line client's library (kivocli): one kivo run, from
// its arguments to its exit code, writing to the streams it is given.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cli {

// Runs kivo with `args` (those after the program name). Output goes to `out`,
// messages to `err`; with `drawProgress`, transfers draw a progress bar on `err`.
// Returns the exit code.
int RunCommandLine(std::vector<std::string> args, std::ostream& out, std::ostream& err,
                   bool drawProgress);

} // namespace cli

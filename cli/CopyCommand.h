// The batch copy behind kivo get and kivo put: options, plan, run and report.
#pragma once

#include "copy/CopyTypes.h"

#include <string>
#include <vector>

namespace cli {

class CliSession;

// Runs "kivo get ARGS" or "kivo put ARGS"; the exit code.
int RunCopy(CliSession& session, const std::vector<std::string>& args,
            copy::CopyDirection direction);

} // namespace cli

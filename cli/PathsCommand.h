// The shape of the subcommands that apply one device operation to each of their
// paths in turn (mkdir, rmdir).
#pragma once

#include "cli/CliSession.h"

namespace cli {

template <bool (dtp::CDtpClient::*Operation)(const char*)>
int RunOnEachPath(CliSession& session, const std::vector<std::string>& args) {
    if (args.empty()) {
        return session.Usage("expects at least one PATH");
    }
    for (const std::string& path : args) {
        if (!(session.*Operation)(path.c_str())) {
            return session.Fail(path);
        }
    }
    return EXIT_OK;
}

} // namespace cli

// kivo rmdir: removes empty device folders.
#include "cli/PathsCommand.h"

namespace cli {

extern const CliCommand kRmdirCommand = {
    "rmdir",
    "PATH...",
    "remove empty device folders",
    "Removes the empty device folders PATH; use rm -r for a folder with contents.\n",
    true,
    RunOnEachPath<&dtp::CDtpClient::RemoteDeleteDirectory>};

} // namespace cli

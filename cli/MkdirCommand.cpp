// kivo mkdir: creates device folders.
#include "cli/PathsCommand.h"

namespace cli {

extern const CliCommand kMkdirCommand = {
    "mkdir",
    "PATH...",
    "create device folders",
    "Creates the device folders PATH; their parent folders must exist.\n",
    "",
    true,
    RunOnEachPath<&dtp::CDtpClient::RemoteCreateDirectory>};

} // namespace cli

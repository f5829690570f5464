// kivo get: copies files and folders from the device.
#include "cli/CliCommand.h"
#include "cli/CopyCommand.h"

namespace cli {
namespace {

// Fixes the direction to ToPc and leaves options, paths and reporting to RunCopy, which therefore
// refuses --in-place-if-full as unknown and uses "." as the target when only one path is given.
int RunGet(CliSession& session, const std::vector<std::string>& args) {
    return RunCopy(session, args, copy::CopyDirection::ToPc);
}

} // namespace

// The extern gives this const object external linkage, without which the command table could not
// link to it. The option names appear three times, in the usage line, the help text and the list
// after it, while TakeOptions in CopyCommand.cpp decides what is accepted, so a new option has to
// be added in all of these places.
extern const CliCommand kGetCommand = {
    "get",
    "[-r] [--verify] [--skip-existing] REMOTE... [LOCAL|-]",
    "copy files and folders from the device",
    "Copies the device files REMOTE (for example \"\\My Flash Disk\\MP3\\a.mp3\") to LOCAL.\n"
    "A REMOTE may end in a name pattern (\"\\My Flash Disk\\MP3\\*.mp3\", quoted). LOCAL\n"
    "defaults to the current folder; when it is a folder the files keep their names,\n"
    "otherwise the one REMOTE is copied to that name. Each copy arrives in a\n"
    "temporary file beside its target and replaces an existing file only once it is\n"
    "whole; it gets the device file's time of last change. A copy cut off by a lost\n"
    "link leaves TARGET.kivo-partial, from which the next copy of the same unchanged\n"
    "file goes on instead of starting over. Device names that cannot\n"
    "be stored here (\"..\", names with \"/\") are reported and passed over, and nothing\n"
    "is ever written outside LOCAL. A LOCAL that is a symbolic link is followed and\n"
    "the file it leads to is replaced the same way; a FIFO or a character device is\n"
    "written to (once the whole file has arrived in a private temporary file); \"-\"\n"
    "writes the one file to standard output. A new file gets the permissions the\n"
    "umask allows, a replaced one keeps its own. A progress line is shown when stderr is a\n"
    "terminal; at the end a summary line and each failure. Exit status 1 when any\n"
    "file failed.\n"
    "  -r, --recursive   copy folders with everything below them (empty ones too)\n"
    "  --verify          compare the SHA-256 of both copies; a file replaces its\n"
    "                    target only when they agree\n"
    "  --skip-existing   skip files already here with the same size and time\n"
    "                    (within 2 seconds, as the device's storage keeps them)\n",
    "-r --recursive --verify --skip-existing",
    true,
    RunGet};

} // namespace cli

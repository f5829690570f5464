// kivo put: copies files and folders to the device.
#include "cli/CliCommand.h"
#include "cli/CopyCommand.h"

namespace cli {
namespace {

// Implements put by handing the session and the untouched arguments to RunCopy with the direction
// ToDevice, and returns its result as the exit status.
int RunPut(CliSession& session, const std::vector<std::string>& args) {
    return RunCopy(session, args, copy::CopyDirection::ToDevice);
}

} // namespace

// RunPut sits in an unnamed namespace, so this object is how the rest of the program reaches it.
// The values are matched to the fields by position. The help lines have no commas between them
// because the compiler joins them into one string; a comma slipped in there would shift every
// later value by one field. The behaviour the help promises is carried out behind RunCopy, so a
// change there to replacing, verifying or exit status has to be carried over into this text. The
// option string names -r and --recursive as separate words, while the usage line shows just the
// short form.
extern const CliCommand kPutCommand = {
    "put",
    "[-r] [--verify] [--skip-existing] [--in-place-if-full] LOCAL... [REMOTE]",
    "copy files and folders to the device",
    "Copies the files LOCAL to the device. REMOTE defaults to \"\\My Flash Disk\\\"; when\n"
    "it ends in \"\\\" or is a device folder the files keep their names, otherwise the\n"
    "one LOCAL is copied to that name. \"put - REMOTE\" copies standard input to the\n"
    "device file REMOTE (kept first in a private temporary file, as the device needs\n"
    "the size before the first byte). Files of 4 GiB or more cannot be copied to the\n"
    "device. A file that replaces one on the device first\n"
    "arrives whole under a temporary name (\"~kivo-XXXXXXXX.tmp\") in the same\n"
    "folder; only then is the old file deleted and the new one renamed, so an\n"
    "interrupted copy leaves the old file whole. The next kivo command removes a\n"
    "temporary that a killed copy left, or puts it in place when it was whole and\n"
    "the old file already gone. Names the device cannot hold are reported\n"
    "and passed over. The device sets a copied file's time to the time of the copy:\n"
    "the link cannot set a device file's time. A progress line is shown when stderr\n"
    "is a terminal; at the end a summary line and each failure. Exit status 1 when\n"
    "any file failed.\n"
    "  -r, --recursive     copy folders with everything below them (empty ones too)\n"
    "  --verify            compare the SHA-256 of both copies; a difference is a\n"
    "                      failure and the old device file is kept\n"
    "  --skip-existing     skip files the device holds already with the same size and\n"
    "                      a time not older than the PC file's\n"
    "  --in-place-if-full  when the device has no room for the new copy beside the\n"
    "                      old file, overwrite the old file in place (it is lost if\n"
    "                      the copy then fails) instead of failing\n",
    "-r --recursive --verify --skip-existing --in-place-if-full",
    true,
    RunPut};

} // namespace cli

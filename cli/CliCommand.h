// One subcommand of kivo: its name, its help and the function that runs it. A
// new subcommand is one source file defining its CliCommand and one entry in
// CommandTable.cpp.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace cli {

class CliSession;

// Exit codes of kivo.
enum ExitCode {
    EXIT_OK = 0,
    EXIT_FAILED = 1,   // the device or the local side refused the operation
    EXIT_USAGE = 2,    // a wrong command line
    EXIT_NO_DEVICE = 3 // no device found, or it does not answer
};

struct CliCommand {
    const char* name;
    const char* usage;   // the arguments, e.g. "REMOTE [LOCAL]"
    const char* summary; // one line for the command list
    const char* help;    // the full text of "kivo NAME --help"
    // The options it takes, separated by spaces ("-r --recursive"). kivo refuses
    // any other, and passes the command its options first, then "--" and the
    // operands, so that an operand that begins with "-" is never read as an
    // option. "" when it takes none: it then gets the operands alone. nullptr
    // for a command that reads its own arguments.
    const char* options;
    // Whether it talks to the device (kivo connects before running it).
    bool needsDevice;
    int (*run)(CliSession& session, const std::vector<std::string>& args);
};

std::span<const CliCommand* const> Commands();
const CliCommand* FindCommand(const std::string& name);

} // namespace cli

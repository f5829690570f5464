// The table of kivo's subcommands.
#include "cli/CliCommand.h"

#include <array>

namespace cli {

// Brings the command objects, each declared here as extern, into one array that Commands() hands
// out whole as a span and FindCommand() searches by name.
extern const CliCommand kLsCommand;
extern const CliCommand kGetCommand;
extern const CliCommand kPutCommand;
extern const CliCommand kRmCommand;
extern const CliCommand kRmdirCommand;
extern const CliCommand kMkdirCommand;
extern const CliCommand kMvCommand;
extern const CliCommand kCpCommand;
extern const CliCommand kDfCommand;
extern const CliCommand kStatCommand;
extern const CliCommand kContactsCommand;
extern const CliCommand kMountCommand;
extern const CliCommand kUmountCommand;

namespace {

// A new command needs both a declaration above and its address here, and Commands() yields them in
// this order.
const std::array kCommands = {
    &kLsCommand,       &kGetCommand,   &kPutCommand,    &kRmCommand, &kRmdirCommand,
    &kMkdirCommand,    &kMvCommand,    &kCpCommand,     &kDfCommand, &kStatCommand,
    &kContactsCommand, &kMountCommand, &kUmountCommand,
};

} // namespace

std::span<const CliCommand* const> Commands() {
    return kCommands;
}

// The match is exact and case-sensitive, and an unknown name gives nullptr, which the caller must
// test for.
const CliCommand* FindCommand(const std::string& name) {
    for (const CliCommand* command : kCommands) {
        if (name == command->name) {
            return command;
        }
    }
    return nullptr;
}

} // namespace cli

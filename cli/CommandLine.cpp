// One kivo run: the global options, the usage texts and the dispatch to a command.
#include "cli/CommandLine.h"

#include "cli/CliCommand.h"
#include "cli/CliSession.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace cli {
namespace {

// What the options before the command ask for.
struct GlobalOptions {
    bool waitForDevice = false;
    std::optional<std::chrono::milliseconds> waitLimit;
};

// "--wait" or "--wait=SECONDS"; false for a limit that is not a whole number of
// seconds.
bool ParseWait(const std::string& arg, GlobalOptions& options) {
    options.waitForDevice = true;
    // Clears the limit of an earlier option, so the last one wins: "--wait=5 --wait" waits without
    // a limit.
    options.waitLimit.reset();
    if (arg == "--wait") {
        return true;
    }
    const std::string value = arg.substr(std::string("--wait=").size());
    std::uint32_t seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // from_chars stops at the first character it cannot use, so the end must be checked too: "10s"
    // parses as 10 but leaves the "s" and is refused. A sign, an empty value and a number beyond
    // 32 bits are refused as well.
    if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
        return false;
    }
    // The seconds convert to the milliseconds of waitLimit without loss, so "--wait=5" stores 5000
    // ms.
    options.waitLimit = std::chrono::seconds(seconds);
    return true;
}

void PrintUsage(std::ostream& out) {
    out << "Usage: kivo [--trace] [--wait[=SECONDS]] COMMAND [ARGUMENT]...\n"
           "Works with the files of a Kivo device over its USB link. Device paths are\n"
           "written the device's way: \"\\My Flash Disk\\MP3\\a.mp3\" (quote them in the\n"
           "shell). The device is found on its own; KIVO_DEVICE_DIR names the directory\n"
           "in which devices register, for example those of kivo-device.\n\n"
           "Commands:\n";
    // The names alone: a short first column keeps one command to a line, also
    // in the manual page made from this text.
    for (const CliCommand* command : Commands()) {
        // Names are padded to ten characters but never cut; a longer one pushes its summary to the
        // right.
        Print(out, "  %-10s %s\n", command->name, command->summary);
    }
    out << "\nOptions:\n"
           "  -h, --help                   show this help and exit\n"
           "  --version                    show the version and exit\n"
           "  --trace                      trace every packet and link reset on stderr;\n"
           "                               KIVO_TRACE=FILE traces into FILE instead\n"
           "  --wait[=SECONDS]             wait for a device to be plugged in, for at most\n"
           "                               SECONDS when given (then exit status 3)\n"
           "\n\"kivo COMMAND --help\" explains a command and its arguments; \"--\" ends\n"
           "the options, so that a path may begin with \"-\". Exit status: 0 done, 1 the\n"
           "operation failed, 2 a wrong command line, 3 no device or no answer.\n";
}

void PrintCommandHelp(std::ostream& out, const CliCommand& command) {
    out << "Usage: kivo " << command.name << ' ' << command.usage << '\n' << command.help;
}

bool WantsHelp(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& arg) { return arg == "--help" || arg == "-h"; });
}

// kivo --help [COMMAND], kivo -h, kivo help.
int RunHelp(const std::vector<std::string>& args, std::ostream& out) {
    // args[0] is the help word itself, so the topic is args[1]. Without a topic, or with one that
    // is no command, the general usage is printed, and the exit code is EXIT_OK either way.
    const CliCommand* topic = args.size() > 1 ? FindCommand(args[1]) : nullptr;
    if (topic != nullptr) {
        PrintCommandHelp(out, *topic);
    } else {
        PrintUsage(out);
    }
    return EXIT_OK;
}

// Checks `args` against the command's `options` and orders them for it: the
// options, then "--" and the operands (the operands alone when it takes no
// options). The first "--" ends the options; "-" alone is an operand.
bool ParseOptions(const std::string& options, const std::vector<std::string>& args,
                  std::vector<std::string>& parsed, std::string& problem) {
    // The spaces at both ends let the search below match whole words: with "-r --recursive",
    // "--recursive" is found but "--rec" is not.
    const std::string known = " " + options + " ";
    std::vector<std::string> operands;
    parsed.clear();
    bool optionsEnd = false;
    for (const std::string& arg : args) {
        // This test comes before the one for "--", so a second "--" is kept as an operand. Options
        // and operands may be mixed: "a -r b" becomes "-r -- a b".
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (known.find(" " + arg + " ") != std::string::npos) {
            parsed.push_back(arg);
        } else {
            problem = "unknown option " + arg;
            return false;
        }
    }
    // The separator is added even when no option was given, so a command with options can rely on
    // finding it.
    if (!options.empty()) {
        parsed.push_back("--");
    }
    parsed.insert(parsed.end(), operands.begin(), operands.end());
    return true;
}

int RunCommand(const CliCommand& command, const std::vector<std::string>& args,
               const GlobalOptions& options, std::ostream& out, std::ostream& err,
               bool drawProgress) {
    // Help is answered before a session exists, so it needs no device and no valid arguments.
    if (WantsHelp(args)) {
        PrintCommandHelp(out, command);
        return EXIT_OK;
    }
    CliSession session(command.name, out, err, drawProgress);
    if (options.waitForDevice) {
        session.WaitForDeviceFirst(options.waitLimit);
    }
    // A command whose options are nullptr skips the parsing and gets this untouched copy.
    std::vector<std::string> parsed = args;
    // Arguments are checked before connecting, so a wrong command line is reported at once rather
    // than after a wait for a device.
    if (std::string problem;
        command.options != nullptr && !ParseOptions(command.options, args, parsed, problem)) {
        return session.Usage(problem);
    }
    if (command.needsDevice) {
        // ConnectDevice has already printed its message when it fails, so only the status is
        // passed on.
        if (const int status = session.ConnectDevice(); status != EXIT_OK) {
            return status;
        }
    }
    return command.run(session, parsed);
}

} // namespace

int RunCommandLine(std::vector<std::string> args, std::ostream& out, std::ostream& err,
                   bool drawProgress) {
    GlobalOptions options;
    // The loop stops at the first argument that is not a global option, so "--trace" after the
    // command name goes to the command. The loose "--wait" prefix also catches words such as
    // "--waiting", which then get the message about seconds instead of counting as an unknown
    // command.
    while (!args.empty() && (args[0] == "--trace" || args[0].starts_with("--wait"))) {
        if (args[0] == "--trace") {
            // The link reads the variable when it starts; a file named there wins.
            setenv("KIVO_TRACE", "1", 0);
        } else if ((args[0] != "--wait" && !args[0].starts_with("--wait=")) ||
                   !ParseWait(args[0], options)) {
            err << "kivo: " << args[0] << ": --wait takes a whole number of seconds\n";
            return EXIT_USAGE;
        }
        // Dropping each option once it is handled keeps the next argument at args[0], where the
        // command name ends up.
        args.erase(args.begin());
    }
    if (args.empty()) {
        err << "kivo: no command given (see kivo --help)\n";
        return EXIT_USAGE;
    }
    // A reference into args, valid because args is not changed from here on.
    const std::string& name = args[0];
    if (name == "--version") {
        out << "kivo " << KIVO_VERSION << '\n';
        return EXIT_OK;
    }
    if (name == "--help" || name == "-h" || name == "help") {
        return RunHelp(args, out);
    }
    const CliCommand* command = FindCommand(name);
    if (command == nullptr) {
        err << "kivo: unknown command \"" << name << "\" (see kivo --help)\n";
        return EXIT_USAGE;
    }
    // The command gets what follows its name, without the name itself, and its return value
    // becomes the exit code of the run.
    return RunCommand(*command, std::vector<std::string>(args.begin() + 1, args.end()), options,
                      out, err, drawProgress);
}

} // namespace cli

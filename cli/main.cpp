// kivo: the command-line client of the Kivo device.
#include "CliCommand.h"
#include "CliSession.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void PrintUsage() {
    std::FILE* out = stdout;
    std::fputs("Usage: kivo [--trace] COMMAND [ARGUMENT]...\n"
               "Works with the files of a Kivo device over its USB link. Device paths are\n"
               "written the device's way: \"\\My Flash Disk\\MP3\\a.mp3\" (quote them in the\n"
               "shell). The device is found on its own; KIVO_DEVICE_DIR names the directory\n"
               "in which devices register, for example those of kivo-device.\n\n"
               "Commands:\n",
               out);
    for (const cli::CliCommand* command : cli::Commands()) {
        const std::string call = std::string(command->name) + " " + command->usage;
        std::fprintf(out, "  %-28s %s\n", call.c_str(), command->summary);
    }
    std::fputs("\nOptions:\n"
               "  -h, --help                   show this help and exit\n"
               "  --version                    show the version and exit\n"
               "  --trace                      trace every packet and link reset on stderr;\n"
               "                               KIVO_TRACE=FILE traces into FILE instead\n"
               "\n\"kivo COMMAND --help\" explains a command. Exit status: 0 done, 1 the\n"
               "operation failed, 2 a wrong command line, 3 no device or no answer.\n",
               out);
}

bool WantsHelp(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--trace") {
        // The link reads the variable when it starts; a file named there wins.
        setenv("KIVO_TRACE", "1", 0);
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fputs("kivo: no command given (see kivo --help)\n", stderr);
        return cli::EXIT_USAGE;
    }
    const std::string name = argv[1];
    if (name == "--version") {
        std::printf("kivo %s\n", KIVO_VERSION);
        return cli::EXIT_OK;
    }
    if (name == "--help" || name == "-h" || name == "help") {
        const cli::CliCommand* topic = argc > 2 ? cli::FindCommand(argv[2]) : nullptr;
        if (topic != nullptr) {
            std::printf("Usage: kivo %s %s\n%s", topic->name, topic->usage, topic->help);
        } else {
            PrintUsage();
        }
        return cli::EXIT_OK;
    }
    const cli::CliCommand* command = cli::FindCommand(name);
    if (command == nullptr) {
        std::fprintf(stderr, "kivo: unknown command \"%s\" (see kivo --help)\n", name.c_str());
        return cli::EXIT_USAGE;
    }
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (WantsHelp(args)) {
        std::printf("Usage: kivo %s %s\n%s", command->name, command->usage, command->help);
        return cli::EXIT_OK;
    }
    cli::CliSession session(command->name);
    if (command->needsDevice) {
        if (const int status = session.ConnectDevice(); status != cli::EXIT_OK) {
            return status;
        }
    }
    return command->run(session, args);
}

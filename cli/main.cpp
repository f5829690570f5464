// kivo: the command-line client of the Kivo device.
#include "cli/CommandLine.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    return cli::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                               std::cerr, isatty(STDERR_FILENO) == 1);
}

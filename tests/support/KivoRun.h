// Running the kivo command-line client as a child process, as a user would, and
// collecting what it printed and wrote.
#pragma once

#include <filesystem>
#include <string>

struct KivoRun {
    int status;
    std::string out;
};

// Runs kivo with `args`, a shell command line (stderr joined to stdout).
KivoRun Kivo(const std::string& args);
// Runs a shell command line (stderr joined to stdout).
KivoRun RunShell(const std::string& command);

// The whole contents of a file; empty when it cannot be read.
std::string ReadAll(const std::filesystem::path& path);

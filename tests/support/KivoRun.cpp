// Running kivo through the shell.
#include "KivoRun.h"

#include "DeviceProcess.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

// Builds a shell command from the kivo program's path and the arguments and leaves the rest to
// RunShell, which collects the output until its end and then the exit status. The arguments pass
// through the shell, so callers quote them.
KivoRun Kivo(const std::string& args) {
    return RunShell(DeviceProcess::Binary("kivo") + " " + args);
}

KivoRun RunShell(const std::string& command) {
    KivoRun run{-1, {}};
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.out.append(buffer.data(), got);
    }
    const int status = pclose(pipe);
    // A shell ended by a signal gives -1, like a failed popen.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

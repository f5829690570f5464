// Starting and stopping kivo-device for end-to-end tests.
#include "DeviceProcess.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Runs kivo-device as a child on folders below one new temporary root. The constructor creates the
// folders and exports KIVO_DEVICE_DIR before Start forks, so the child inherits it; Start then
// blocks until the first output line or its end. Wait reaps the child and clears m_pid, which Stop
// and Replug rely on. If mkdtemp fails, m_root stays empty, nothing is started and the destructor
// removes nothing.
DeviceProcess::DeviceProcess(const std::vector<std::string>& options) {
    char pattern[] = "/tmp/kivo-e2e-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return;
    }
    m_root = pattern;
    m_folder = m_root / "device";
    m_deviceDir = m_root / "devices";
    fs::create_directories(m_folder / "My Flash Disk");
    fs::create_directories(m_folder / "Storage Card");
    fs::create_directories(m_deviceDir);
    setenv("KIVO_DEVICE_DIR", m_deviceDir.c_str(), 1);

    Start(options);
}

DeviceProcess::~DeviceProcess() {
    Stop();
    if (!m_root.empty()) {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
}

int DeviceProcess::Stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
    }
    return Wait();
}

// Without a running child this gives -1, so a second call is harmless. A child ended by a signal
// gives 128 plus its number, for example 143 for SIGTERM (15).
int DeviceProcess::Wait() {
    if (m_pid <= 0) {
        return -1;
    }
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool DeviceProcess::Start(const std::vector<std::string>& options) {
    m_ready = false;
    int out[2];
    if (pipe(out) != 0) {
        return false;
    }
    const std::string program = Binary("kivo-device");
    std::vector<std::string> args = {program};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(m_folder.string());
    m_pid = fork();
    if (m_pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent must drop its copy of the write end, or the read below would never see the end of
    // the pipe when the child dies without printing a line.
    close(out[1]);
    // The first line says that the device is registered.
    char c = 0;
    std::string line;
    while (read(out[0], &c, 1) == 1 && c != '\n') {
        line.push_back(c);
    }
    close(out[0]);
    m_ready = line.find("registered as") != std::string::npos;
    return m_ready;
}

// Waits but sends no signal, so it blocks for as long as the old device keeps running.
bool DeviceProcess::Replug(const std::vector<std::string>& options) {
    Wait();
    return Start(options);
}

std::string DeviceProcess::Binary(const std::string& name) {
    const char* folder = std::getenv("KIVO_TEST_BINARY_DIR");
    return std::string(folder != nullptr ? folder : KIVO_BINARY_DIR) + "/" + name;
}

fs::path DeviceProcess::Scratch(const std::string& name) {
    const fs::path path = m_root / name;
    fs::create_directories(path);
    return path;
}

// kivo-device for the copy benchmarks: started on a folder, registered in a
// private device directory that KIVO_DEVICE_DIR then names.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

// Starts kivo-device with `options` serving `folder`; its process id once it is
// registered, or -1.
inline pid_t StartBenchDevice(const std::filesystem::path& folder,
                              const std::filesystem::path& deviceDir,
                              const std::vector<std::string>& options) {
    std::filesystem::create_directories(folder / "My Flash Disk");
    std::filesystem::create_directories(deviceDir);
    setenv("KIVO_DEVICE_DIR", deviceDir.c_str(), 1);
    std::vector<std::string> words = {KIVO_DEVICE_BINARY};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back(folder.string());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execv(KIVO_DEVICE_BINARY, argv.data());
        _exit(127);
    }
    close(out[1]);
    char c = 0;
    bool registered = false;
    while (read(out[0], &c, 1) == 1) {
        if (c == '\n') {
            registered = true;
            break;
        }
    }
    close(out[0]);
    return registered ? pid : -1;
}

// A kivo-device process for end-to-end tests: it serves a fresh temporary folder
// and registers in a private device directory, which KIVO_DEVICE_DIR names for this
// process. The device is ready once its first line has been read.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

class DeviceProcess {
public:
    // Starts kivo-device with `options` (and the served folder); the folder gets
    // "My Flash Disk" and "Storage Card" unless `options` say otherwise.
    explicit DeviceProcess(const std::vector<std::string>& options = {});
    ~DeviceProcess();
    DeviceProcess(const DeviceProcess&) = delete;
    DeviceProcess& operator=(const DeviceProcess&) = delete;

    bool Ready() const { return m_ready; }
    pid_t Pid() const { return m_pid; }
    const std::filesystem::path& Folder() const { return m_folder; }
    const std::filesystem::path& DeviceDirectory() const { return m_deviceDir; }
    // Stops the device and waits for it; returns its exit status.
    int Stop();
    // Waits for the device to end by itself; returns its exit status.
    int Wait();

    // Once the device has ended (stopped or unplugged), starts it again on the
    // same folder and device directory, as a device plugged back in; true once
    // it is registered.
    bool Replug(const std::vector<std::string>& options = {});

    // The path of a program built beside the tests.
    static std::string Binary(const std::string& name);
    // A fresh temporary folder, removed with the process object.
    std::filesystem::path Scratch(const std::string& name);

private:
    bool Start(const std::vector<std::string>& options);

    std::filesystem::path m_root;
    std::filesystem::path m_folder;
    std::filesystem::path m_deviceDir;
    pid_t m_pid = -1;
    bool m_ready = false;
};

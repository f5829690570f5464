// sim::DemoDevice: a temporary folder laid out like a device with a few sample
// files, removed again when the object goes.
#pragma once

#include <string>

namespace sim {

class DemoDevice {
public:
    DemoDevice() = default;
    ~DemoDevice();
    DemoDevice(const DemoDevice&) = delete;
    DemoDevice& operator=(const DemoDevice&) = delete;

    // Creates the folder; false with `error` set on failure.
    bool Create(bool withCard, std::string& error);
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
};

} // namespace sim

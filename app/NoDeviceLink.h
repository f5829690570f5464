// CNoDeviceLink: a device link to no device at all, for the window shown without
// one (the screenshots of a page with no device, tests of the window's layout).
#pragma once

#include "appcore/DeviceLink.h"

class CNoDeviceLink : public CDeviceLink {
public:
    bool Connect() override { return false; }
    bool Disconnect() override { return false; }
    bool Connected() override { return false; }
    void SetTargetWindow(QObject*) override {}
};

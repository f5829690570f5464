// CDeviceLink: what the main window needs of the device client: connecting (which
// is also the ping), disconnecting, the link state and the window that receives
// the device's events.
#pragma once

class QObject;

class CDeviceLink {
public:
    virtual ~CDeviceLink() = default;

    // Opens the device when needed and sends the connect command; true when the
    // device replied.
    virtual bool Connect() = 0;
    virtual bool Disconnect() = 0;
    virtual bool Connected() = 0;
    // Progress, errors and directory entries go to target from now on.
    virtual void SetTargetWindow(QObject* target) = 0;
};

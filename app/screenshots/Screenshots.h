// Screenshots of the program without a display: the main window on each page,
// the tray menu and the skin gallery, as PNG files.
#pragma once

#include "appcore/DeviceLink.h"

#include <QString>
#include <QStringList>

// Writes the pictures into folder dir (created if missing) with the main window
// talking to link; answers the names written, empty when one could not be written.
QStringList RenderScreenshots(const QString& dir, CDeviceLink& link);

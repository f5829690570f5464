// Chief header of the program's core: localised strings and the language
// library, the program's settings, the values the main window shares with its
// pages, the device link they use and the program's device client behind it, and
// the window messages that carry device events to them.
#pragma once

#include "AppSettings.h"
#include "DeviceBridge.h"
#include "DeviceClient.h"
#include "DeviceLink.h"
#include "LanguageLibrary.h"
#include "ResString.h"
#include "SharedState.h"
#include "StringModule.h"
#include "WindowMessage.h"

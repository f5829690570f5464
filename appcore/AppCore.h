// Chief header of the program's core: localised strings and the language
// library, the program's settings, the values the main window shares with its
// pages, the device link they use and the program's device client behind it, and
// the window messages that carry device events to them.
#pragma once

#include "appcore/AppSettings.h"
#include "appcore/DeviceBridge.h"
#include "appcore/DeviceClient.h"
#include "appcore/DeviceLink.h"
#include "appcore/LanguageLibrary.h"
#include "appcore/PageRect.h"
#include "appcore/ResString.h"
#include "appcore/StringModule.h"
#include "appcore/WindowMessage.h"
#include "appcore/WindowState.h"

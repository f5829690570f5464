// Chief header of the platform layer: what stands in for the Windows interfaces
// that the libraries and the program rely on.
#pragma once

#include "platform/CharsetConverter.h"
#include "platform/CodePage.h"
#include "platform/ComPtr.h"
#include "platform/ComRegistry.h"
#include "platform/ComTypes.h"
#include "platform/FileTime.h"
#include "platform/ManualResetEvent.h"
#include "platform/OleDate.h"
#include "platform/PrivateTempFolder.h"
#include "platform/TickCount.h"
#include "platform/UserLocale.h"
#include "platform/Variant.h"
#include "platform/WinTypes.h"

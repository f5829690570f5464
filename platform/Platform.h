// Chief header of the platform layer: what stands in for the Windows interfaces
// that the libraries and the program rely on.
#pragma once

#include "CharsetConverter.h"
#include "CodePage.h"
#include "ComPtr.h"
#include "ComRegistry.h"
#include "ComTypes.h"
#include "FileTime.h"
#include "ManualResetEvent.h"
#include "OleDate.h"
#include "PrivateTempFolder.h"
#include "TickCount.h"
#include "UserLocale.h"
#include "Variant.h"
#include "WinTypes.h"

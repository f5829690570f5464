// Chief header of the program's resources: ids, the string table, skin bitmaps,
// icons and the tray menu.
#pragma once

#include "MenuResources.h"
#include "ResourceIds.h"
#include "SkinImages.h"
#include "StringTable.h"

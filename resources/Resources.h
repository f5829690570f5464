// Chief header of the program's resources: ids, the string table, skin bitmaps,
// icons and the tray menu.
#pragma once

#include "resources/MenuResources.h"
#include "resources/ResourceIds.h"
#include "resources/SkinImages.h"
#include "resources/StringTable.h"

// Chief header of the skin kit: skin buttons, page backgrounds and statics, the
// About page and the skinned message box.
#pragma once

#include "skin/AboutFormView.h"
#include "skin/BmpStatic.h"
#include "skin/ControlId.h"
#include "skin/PageBackground.h"
#include "skin/SkinButton.h"
#include "skin/SkinContext.h"
#include "skin/SkinFont.h"
#include "skin/SkinMessageBox.h"

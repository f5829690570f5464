// Chief header of the skin kit: skin buttons, page backgrounds and statics, the
// About page and the skinned message box.
#pragma once

#include "AboutFormView.h"
#include "BmpStatic.h"
#include "ControlId.h"
#include "PageBackground.h"
#include "SkinButton.h"
#include "SkinContext.h"
#include "SkinFont.h"
#include "SkinMessageBox.h"

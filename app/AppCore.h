// Chief header of the program's core: localised strings and the language
// library, and the values the main window shares with its pages.
#pragma once

#include "LanguageLibrary.h"
#include "ResString.h"
#include "SharedState.h"
#include "StringModule.h"

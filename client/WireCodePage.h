// The process's code page for the ANSI side of wire strings: the names the client
// takes and hands back are text in it.
#pragma once

#include "platform/CodePage.h"

namespace dtp {

// The locale's code page until set.
platform::CodePage WireCodePage();
void SetWireCodePage(const platform::CodePage& codePage);

} // namespace dtp

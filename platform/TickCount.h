// The 32-bit millisecond tick counter, and a seam through which tests replace it.
#pragma once

#include "platform/WinTypes.h"

namespace platform {

// Milliseconds since an arbitrary start, from the monotonic clock; wraps after
// about 49.7 days, so compare deadlines in unsigned 32-bit arithmetic.
DWORD GetTickCount();

using TickSource = DWORD (*)();
// Replaces the clock behind GetTickCount (null restores the monotonic clock).
void SetTickSource(TickSource source);

} // namespace platform

// The 32-bit millisecond tick counter over CLOCK_MONOTONIC.
#include "platform/TickCount.h"

#include <atomic>
#include <ctime>

namespace platform {
namespace {

// Reads milliseconds through an atomic function pointer, which starts at the monotonic clock and
// can be swapped at run time.
DWORD MonotonicTicks() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Computed in 64 bits, then cut modulo 2^32: 4294967297 ms reads as 1.
    return static_cast<DWORD>(static_cast<unsigned long long>(now.tv_sec) * 1000 +
                              static_cast<unsigned long long>(now.tv_nsec) / 1'000'000);
}

std::atomic<TickSource> g_tickSource{&MonotonicTicks};

} // namespace

DWORD GetTickCount() {
    return g_tickSource.load(std::memory_order_relaxed)();
}

void SetTickSource(TickSource source) {
    // Null never gets stored, so GetTickCount can call without a check.
    g_tickSource.store(source ? source : &MonotonicTicks, std::memory_order_relaxed);
}

} // namespace platform

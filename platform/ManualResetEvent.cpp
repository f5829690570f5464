// A manual-reset event on a condition variable.
#include "platform/ManualResetEvent.h"

#include <chrono>

namespace platform {

// Guards one flag with a mutex and wakes waiters through a condition variable; waiting leaves the
// flag set.
void ManualResetEvent::Set() {
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    m_changed.notify_all();
}

void ManualResetEvent::Reset() {
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool ManualResetEvent::IsSet() const {
    std::lock_guard lock(m_mutex);
    return m_set;
}

bool ManualResetEvent::Wait(unsigned milliseconds) const {
    std::unique_lock lock(m_mutex);
    // The predicate is tested before sleeping and after each wake-up, so an event already set
    // returns at once and spurious wake-ups don't count.
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [this] { return m_set; });
}

void ManualResetEvent::Wait() const {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_set; });
}

} // namespace platform

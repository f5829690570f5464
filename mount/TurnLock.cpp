// A lock served in the order it was asked for.
#include "mount/TurnLock.h"

namespace mount {

void TurnLock::lock() {
    std::unique_lock lock(m_lock);
    const std::uint64_t turn = m_nextTurn++;
    m_turnChanged.wait(lock, [&] { return m_servedTurn == turn; });
}

void TurnLock::unlock() {
    {
        std::lock_guard lock(m_lock);
        ++m_servedTurn;
    }
    m_turnChanged.notify_all();
}

bool TurnLock::try_lock() {
    std::lock_guard lock(m_lock);
    if (m_nextTurn != m_servedTurn) {
        return false;
    }
    ++m_nextTurn;
    return true;
}

} // namespace mount

// mount::TurnLock: a lock that is taken in the order it was asked for. A long
// transfer lets go of the device between its pieces and asks again at once; with
// an ordinary mutex it would mostly win the race against the listing that waits,
// here the listing that asked first goes first.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace mount {

class TurnLock {
public:
    void lock();
    void unlock();
    // Takes the lock only when no one holds it or waits for it.
    bool try_lock();

private:
    std::mutex m_lock;
    std::condition_variable m_turnChanged;
    // The turn the next caller of lock() gets, and the turn that holds the lock.
    std::uint64_t m_nextTurn = 0;
    std::uint64_t m_servedTurn = 0;
};

} // namespace mount

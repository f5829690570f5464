// The transfer page's queue of device requests and pauses.
#include "transfer/DevicePacer.h"

// Steps and pauses wait in one queue, which Drain works through until a hold, a running pause or
// the end of the queue stops it. Adding an item, ending a hold or the timer's timeout starts it
// again.
CDevicePacer::CDevicePacer(QObject* parent) : QObject(parent) {
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &CDevicePacer::Drain);
}

void CDevicePacer::Run(std::function<void()> step) {
    Add(std::move(step));
}

void CDevicePacer::Pause(int ms) {
    Add(ms);
}

void CDevicePacer::Hold() {
    m_holding = true;
}

void CDevicePacer::Release(int pauseMs) {
    m_holding = false;
    if (pauseMs > 0) {
        m_pause.start(pauseMs);
    }
    Drain();
}

bool CDevicePacer::Idle() const {
    return m_queue.empty() && !m_holding && !m_pause.isActive() && !m_draining;
}

void CDevicePacer::Add(Item item) {
    // A step is running: what it adds is gathered apart, to go ahead of older items.
    if (m_nested) {
        m_nested->push_back(std::move(item));
        return;
    }
    m_queue.push_back(std::move(item));
    Drain();
}

void CDevicePacer::Drain() {
    // A running step may call Release; the loop already under way then carries on.
    if (m_draining) {
        return;
    }
    m_draining = true;
    while (!m_queue.empty() && !m_holding && !m_pause.isActive()) {
        Item item = std::move(m_queue.front());
        m_queue.pop_front();
        if (const int* ms = std::get_if<int>(&item)) {
            m_pause.start(*ms);
            continue;
        }
        std::deque<Item> nested;
        m_nested = &nested;
        std::get<std::function<void()>>(item)();
        m_nested = nullptr;
        // Inserted as one block: if A adds X and Y while B waits, the order is X, Y, B.
        m_queue.insert(m_queue.begin(), std::make_move_iterator(nested.begin()),
                       std::make_move_iterator(nested.end()));
    }
    m_draining = false;
}

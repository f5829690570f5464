// CDevicePacer: runs the transfer page's device requests one step after another,
// with the pauses the device needs between some of them kept as timers, so that
// the window goes on repainting while the order of the requests stays the same.
#pragma once

#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <variant>

class CDevicePacer : public QObject {
    Q_OBJECT
public:
    explicit CDevicePacer(QObject* parent = nullptr);

    // Runs `step` now when nothing is waiting, else after everything queued before
    // it. Steps queued by a running step run next, before those queued earlier.
    void Run(std::function<void()> step);
    // Lets `ms` milliseconds pass before the next step.
    void Pause(int ms);
    // Holds every further step until Release (a listing is arriving).
    void Hold();
    // Ends the hold; the next step runs after `pauseMs`, never inside this call
    // when a pause is given.
    void Release(int pauseMs);

    // Nothing runs, waits or is queued.
    bool Idle() const;

private:
    using Item = std::variant<std::function<void()>, int>;

    void Add(Item item);
    void Drain();

    std::deque<Item> m_queue;
    std::deque<Item>* m_nested = nullptr;
    QTimer m_pause;
    bool m_holding = false;
    bool m_draining = false;
};

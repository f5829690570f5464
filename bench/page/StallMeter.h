// CStallMeter: the longest gap between ticks of a fast timer, which is how long
// the window's event loop stood still (could not repaint or answer a click).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

class CStallMeter {
public:
    static constexpr int kTickMs = 5;

    CStallMeter() {
        m_timer.setInterval(kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_sinceTick.restart()); });
    }
    void Start() {
        m_longest = 0;
        m_sinceTick.start();
        m_timer.start();
    }
    // The longest gap in milliseconds since Start.
    qint64 Stop() {
        m_timer.stop();
        return std::max(m_longest, m_sinceTick.elapsed());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};

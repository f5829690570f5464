// The serial channel over a POSIX tty: raw mode, a receiver thread that waits in
// poll(2), whole writes under a lock, and a wake-up pipe through which Close and the
// destructor get the receiver and blocked writers out of their waits.
#include "link/AsyncComm.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace commlib {
namespace {

constexpr auto kStopWait = std::chrono::milliseconds(2000);
// The receiver asks for a higher priority; refusals (no privilege) are ignored.
constexpr int kReceiverNice = -10;

void MakeRaw(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) {
        return;
    }
    cfmakeraw(&settings);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &settings);
}

// Takes the tty for this process alone, so no second program interleaves its
// packets with ours. Opening checks the lock too: the super-user's opens pass
// through it. Descriptors that are not ttys (test doubles) have no such lock.
bool TakeExclusive(int fd) {
    int held = 0;
    if (ioctl(fd, TIOCGEXCL, &held) == 0 && held != 0) {
        errno = EBUSY;
        return false;
    }
    ioctl(fd, TIOCEXCL);
    return true;
}

void DrainPipe(int fd) {
    char sink[64];
    while (read(fd, sink, sizeof sink) > 0) {
    }
}

// poll(2)'s time-out for a wait of `milliseconds`.
int PollTimeout(DWORD milliseconds) {
    if (milliseconds == CAsyncComm::kWaitWithoutLimit) {
        return -1;
    }
    return static_cast<int>(std::min<DWORD>(milliseconds, std::numeric_limits<int>::max()));
}

// A non-blocking pipe whose ends go to `readEnd` and `writeEnd`.
void MakePipe(int& readEnd, int& writeEnd) {
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
        readEnd = ends[0];
        writeEnd = ends[1];
    }
}

void ClosePipe(int readEnd, int writeEnd) {
    if (readEnd >= 0) {
        close(readEnd);
        close(writeEnd);
    }
}

} // namespace

CAsyncComm::CAsyncComm(const DWORD& receiveBufferSize)
    : m_receiveBufferSize(receiveBufferSize),
      m_receiveBuffer(std::make_unique_for_overwrite<BYTE[]>(receiveBufferSize)) {
    MakePipe(m_wakeRead, m_wakeWrite);
    MakePipe(m_hangUpRead, m_hangUpWrite);
    m_receiver = std::thread(&CAsyncComm::ReceiveThread, this);
}

CAsyncComm::~CAsyncComm() {
    StopReceiver();
    Close();
    ClosePipe(m_wakeRead, m_wakeWrite);
    ClosePipe(m_hangUpRead, m_hangUpWrite);
}

bool CAsyncComm::Open(const char* path) {
    std::unique_lock lock(m_stateLock);
    m_stateChanged.wait(lock, [this] { return !m_closing; });
    if (m_port < 0) {
        const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        if (!TakeExclusive(fd)) {
            close(fd);
            return false;
        }
        m_port = fd;
    }
    MakeRaw(m_port);
    m_running = true;
    m_stateChanged.notify_all();
    return true;
}

bool CAsyncComm::Close() {
    std::unique_lock lock(m_stateLock);
    m_stateChanged.wait(lock, [this] { return !m_closing; });
    if (m_port < 0) {
        return false;
    }
    m_running = false;
    m_closing = true;
    ++m_generation;
    WakeWaiters();
    m_stateChanged.wait(lock, [this] { return m_portUsers == 0; });
    // A pseudo-terminal keeps the lock past the last close while its other end
    // stays open, so it is handed back explicitly.
    ioctl(m_port, TIOCNXCL);
    close(m_port);
    m_port = -1;
    DrainPipe(m_wakeRead);
    DrainPipe(m_hangUpRead);
    m_hangUpReported = false;
    m_closing = false;
    m_stateChanged.notify_all();
    return true;
}

bool CAsyncComm::Enabled() const {
    std::lock_guard lock(m_stateLock);
    return m_port >= 0;
}

void CAsyncComm::SetBlockSize(WORD size) {
    std::lock_guard lock(m_writeLock);
    m_blockSize = size;
}

bool CAsyncComm::Write(const void* data, const DWORD& count) {
    std::lock_guard lock(m_writeLock);
    if (count == 0) {
        return true;
    }
    m_writePort = AcquirePort();
    if (m_writePort < 0) {
        return false;
    }
    m_deviceFull = false;
    const auto* next = static_cast<const BYTE*>(data);
    DWORD remaining = count;
    while (remaining > 0) {
        const ssize_t written = WriteBlock(next, std::min<DWORD>(remaining, m_blockSize));
        if (written <= 0) {
            break;
        }
        next += written;
        remaining -= static_cast<DWORD>(written);
    }
    ReleasePort();
    m_writePort = -1;
    return remaining == 0;
}

ssize_t CAsyncComm::WriteBlock(const BYTE* data, DWORD count) {
    // A device that took only part of the last block has no room left: waiting for
    // room at once saves a write that would only say so, for every piece it takes.
    if (m_deviceFull && !WaitWritable(m_writePort)) {
        return -1;
    }
    for (;;) {
        const ssize_t written = write(m_writePort, data, count);
        if (written >= 0) {
            m_deviceFull = written < static_cast<ssize_t>(count);
            return written;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN || !WaitWritable(m_writePort)) {
            return -1;
        }
    }
}

bool CAsyncComm::WaitWritable(int port) {
    pollfd fds[2] = {{port, POLLOUT, 0}, {m_wakeRead, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (fds[1].revents != 0) {
            return false;
        }
        return (fds[0].revents & POLLOUT) != 0;
    }
}

void CAsyncComm::ClearError() {
    const int port = AcquirePort();
    if (port < 0) {
        return;
    }
    tcflush(port, TCIOFLUSH);
    ReleasePort();
}

void CAsyncComm::StopReceiver() {
    std::unique_lock lock(m_stateLock);
    if (!m_receiver.joinable()) {
        return;
    }
    m_stopping = true;
    WakeWaiters();
    m_stateChanged.notify_all();
    const bool exited =
        m_receiver.get_id() != std::this_thread::get_id() &&
        m_stateChanged.wait_for(lock, kStopWait, [this] { return m_receiverExited; });
    lock.unlock();
    // A receiver still stuck in a callback after the grace period is left to the
    // process's end rather than waited for without limit.
    if (exited) {
        m_receiver.join();
    } else {
        m_receiver.detach();
    }
}

void CAsyncComm::WakeWaiters() {
    const char wake = 1;
    [[maybe_unused]] const ssize_t ignored = write(m_wakeWrite, &wake, 1);
}

int CAsyncComm::AcquirePort() {
    std::lock_guard lock(m_stateLock);
    if (m_port < 0 || m_closing) {
        return -1;
    }
    ++m_portUsers;
    return m_port;
}

void CAsyncComm::ReleasePort() {
    std::lock_guard lock(m_stateLock);
    --m_portUsers;
    m_stateChanged.notify_all();
}

DWORD CAsyncComm::ReceiveThread(void* channel) {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kReceiverNice);
    static_cast<CAsyncComm*>(channel)->ReceiveLoop();
    return 0;
}

void CAsyncComm::ReceiveLoop() {
    bool streaming = false;
    for (;;) {
        int port;
        unsigned generation;
        {
            std::unique_lock lock(m_stateLock);
            m_stateChanged.wait(lock, [this] { return m_stopping || (m_running && !m_closing); });
            if (m_stopping) {
                break;
            }
            port = m_port;
            generation = m_generation;
            ++m_portUsers;
        }
        const ReadOutcome outcome = ReadOnce(port, streaming);
        ReleasePort();
        streaming = outcome.count > 0;
        if (streaming) {
            OnRead(m_receiveBuffer.get(), static_cast<DWORD>(outcome.count));
            continue;
        }
        if (!StillOpen(generation)) {
            continue;
        }
        if (outcome.hungUp) {
            ReportHangUp(generation);
        }
        OnIdle();
        if (outcome.failed) {
            WaitForWake(kFailedReadRestMs);
        }
    }
    std::lock_guard lock(m_stateLock);
    m_receiverExited = true;
    m_stateChanged.notify_all();
}

CAsyncComm::ReadOutcome CAsyncComm::ReadOnce(int port, bool streaming) {
    // While bytes stream in, the next piece is usually ready or on its way: a
    // terminal's read waits for the piece being handed over, so reading at once
    // saves a poll(2) for every few kilobytes. Only when that brings nothing does
    // the receiver wait in poll(2).
    if (streaming) {
        const ssize_t count = read(port, m_receiveBuffer.get(), m_receiveBufferSize);
        if (count > 0) {
            return {count, false};
        }
    }
    pollfd fds[2] = {{port, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
    const int ready = poll(fds, 2, PollTimeout(IdleWaitMs()));
    if (ready <= 0 || fds[0].revents == 0) {
        return {};
    }
    const ssize_t count = read(port, m_receiveBuffer.get(), m_receiveBufferSize);
    if (count > 0) {
        return {count, false};
    }
    // A hung-up or failed device keeps poll(2) returning at once; the caller then
    // waits before it tries again instead of spinning.
    const bool hungUp = count == 0 || (fds[0].revents & POLLHUP) != 0 || errno == EIO;
    const bool failed =
        hungUp || (errno != EAGAIN && errno != EINTR) || (fds[0].revents & (POLLERR | POLLNVAL));
    return {0, failed, hungUp};
}

bool CAsyncComm::StillOpen(unsigned generation) const {
    std::lock_guard lock(m_stateLock);
    return m_running && !m_stopping && m_generation == generation;
}

void CAsyncComm::WaitForWake(DWORD milliseconds) {
    pollfd wake{m_wakeRead, POLLIN, 0};
    poll(&wake, 1, PollTimeout(milliseconds));
}

void CAsyncComm::ReportHangUp(unsigned generation) {
    std::lock_guard lock(m_stateLock);
    if (m_hangUpReported || m_generation != generation || m_hangUpWrite < 0) {
        return;
    }
    m_hangUpReported = true;
    const char mark = 1;
    [[maybe_unused]] const ssize_t ignored = write(m_hangUpWrite, &mark, 1);
}

} // namespace commlib

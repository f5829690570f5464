// The simulated device's pseudo-terminal loop.
#include "sim/PtyLink.h"

#include "link/DtpCore.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

namespace sim {
namespace {

constexpr std::size_t kReadSize = 1 << 16;
// How many bytes the emulated link releases at once, so that a slow link does not
// wake the loop for every few bytes. The first release of an answer is one USB
// bulk packet, so that its head is not held back for a whole step.
constexpr std::size_t kReleaseStep = 4096;
constexpr std::size_t kFirstReleaseStep = 512;
// A timed sleep can end a tenth of a millisecond late on a virtual machine, and the
// moment an answer's last byte may go is what the PC waits for: the loop stops
// sleeping this long before it and polls without waiting until then.
constexpr auto kLastReleaseAwake = std::chrono::microseconds(200);
// Building the next download chunk takes a fraction of a millisecond; on an emulated
// link it is done while the answer in flight still has this long to go.
constexpr auto kBuildAheadRoom = std::chrono::milliseconds(1);
constexpr auto kDrainLimit = std::chrono::seconds(2);
// How long one write may wait for the PC to make room before the loop looks around.
constexpr suseconds_t kWriteWaitLimitUs = 20'000;
// A partial packet that gets no further bytes for this long is dropped, as the
// PC's side does, so that a broken-off request cannot swallow the ones after it.
constexpr auto kStaleInput = std::chrono::milliseconds(1000);

// How many bytes after `written` the next release of an answer holds.
std::size_t ReleaseStep(std::size_t written) {
    return written == 0 ? kFirstReleaseStep : kReleaseStep;
}

PtyLink::Clock::duration Seconds(double seconds) {
    return std::chrono::duration_cast<PtyLink::Clock::duration>(
        std::chrono::duration<double>(seconds));
}

} // namespace

PtyLink::PtyLink(DeviceService& service, const SimOptions& options)
    : m_service(service), m_options(options), m_readBuffer(kReadSize), m_sent(options.faultSeed) {}

PtyLink::~PtyLink() {
    Unregister();
    if (m_master >= 0) {
        close(m_master);
    }
    if (m_slave >= 0) {
        close(m_slave);
    }
    if (m_closeWatch >= 0) {
        close(m_closeWatch);
    }
}

bool PtyLink::Start(std::string& error) {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[PATH_MAX];
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0 ||
        ptsname_r(m_master, name, sizeof(name)) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    m_terminalPath = name;
    // Holding the other end open keeps the link up while the PC closes and reopens.
    m_slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios settings{};
    if (m_slave < 0 || tcgetattr(m_slave, &settings) != 0) {
        error = std::string("cannot open ") + name + ": " + std::strerror(errno);
        return false;
    }
    cfmakeraw(&settings);
    tcsetattr(m_slave, TCSANOW, &settings);
    m_masterFlags = fcntl(m_master, F_GETFL) | O_NONBLOCK;
    fcntl(m_master, F_SETFL, m_masterFlags);
    WatchCloses();
    const std::string folder = dtp::UserDeviceDirectory(true);
    if (folder.empty()) {
        error = "no private device directory (set KIVO_DEVICE_DIR)";
        return false;
    }
    const std::string link =
        folder + dtp::DEVICE_INTERFACE_CLASS + "-kivo-device-" + std::to_string(getpid());
    if (symlink(name, link.c_str()) != 0) {
        error = "cannot register " + link + ": " + std::strerror(errno);
        return false;
    }
    m_registeredPath = link;
    return true;
}

// A PC program takes the terminal's exclusive lock. Because this end keeps the
// terminal open, the lock would outlive a program that was killed before it could
// hand it back, and shut out the next one; so it is cleared once no program holds
// the terminal any more.
void PtyLink::WatchCloses() {
    m_closeWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_closeWatch >= 0 && inotify_add_watch(m_closeWatch, m_terminalPath.c_str(),
                                               IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        close(m_closeWatch);
        m_closeWatch = -1;
    }
}

void PtyLink::ReleaseStaleLock() {
    alignas(inotify_event) char events[4096];
    while (read(m_closeWatch, events, sizeof events) > 0) {
    }
    if (dtp::TtyHolders(m_terminalPath).empty()) {
        ioctl(m_slave, TIOCNXCL);
    }
}

void PtyLink::Unregister() {
    if (!m_registeredPath.empty()) {
        unlink(m_registeredPath.c_str());
        m_registeredPath.clear();
    }
}

void PtyLink::Run(int stopFd) {
    // The timer that ends a long write only has to interrupt it: no restart.
    struct sigaction interrupt {};
    interrupt.sa_handler = [](int) {};
    sigaction(SIGALRM, &interrupt, nullptr);
    if (Emulated()) {
        // The emulated link's timing comes from timed waits: without this, each may
        // end up to 50 us late, a visible part of a quarter-millisecond latency.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    }
    while (!m_unplugged) {
        const Clock::time_point now = Clock::now();
        const bool stalled = now < m_stalledUntil;
        const bool writable = !m_output.empty() && Writable(m_output.front(), now) > 0;
        pollfd fds[3] = {
            {stalled ? -1 : m_master, static_cast<short>(POLLIN | (writable ? POLLOUT : 0)), 0},
            {stopFd, POLLIN, 0},
            {m_closeWatch, POLLIN, 0}};
        const Clock::time_point wake = NextWake(now);
        timespec timeout{};
        timespec* limit = nullptr;
        if (wake != Clock::time_point::max()) {
            const auto wait = std::max(wake - now, Clock::duration::zero());
            const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            timeout = {static_cast<time_t>(nanos / 1'000'000'000), nanos % 1'000'000'000};
            limit = &timeout;
        }
        if (ppoll(fds, 3, limit, nullptr) < 0 && errno != EINTR) {
            break;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            break;
        }
        if ((fds[2].revents & POLLIN) != 0) {
            ReleaseStaleLock();
        }
        if (Clock::now() < m_stalledUntil) {
            continue;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            ReadInput();
            ParsePackets();
        }
        DropStaleInput();
        WriteOutput();
        if (HasTimeToSpare(Clock::now())) {
            m_service.ReadAhead();
        }
    }
    Unregister();
    if (!m_unplugged) {
        Drain();
    }
    close(m_master);
    close(m_slave);
    m_master = m_slave = -1;
}

void PtyLink::ReadInput() {
    for (;;) {
        std::size_t want = kReadSize;
        if (m_options.unplugAfter != 0) {
            want = std::min<unsigned long long>(want, m_options.unplugAfter - m_traffic);
        }
        const ssize_t got = want == 0 ? 0 : read(m_master, m_readBuffer.data(), want);
        if (got <= 0) {
            return;
        }
        const auto count = static_cast<std::size_t>(got);
        m_lastInput = Clock::now();
        m_input.insert(m_input.end(), m_readBuffer.begin(), m_readBuffer.begin() + got);
        if (m_options.bytesPerSecond > 0) {
            m_inputBusyUntil = std::max(Clock::now(), m_inputBusyUntil) +
                               Seconds(static_cast<double>(count) / m_options.bytesPerSecond);
        }
        CountTraffic(count);
        if (m_unplugged || Clock::now() < m_stalledUntil) {
            return;
        }
    }
}

void PtyLink::ParsePackets() {
    for (;;) {
        const BYTE* data = m_input.data() + m_inputStart;
        const std::size_t available = m_input.size() - m_inputStart;
        std::size_t sync = 0;
        while (sync + 1 < available && !(data[sync] == 0x5E && data[sync + 1] == 0x34)) {
            ++sync;
        }
        m_inputStart += sync;
        if (sync + 1 >= available) {
            break;
        }
        const BYTE* candidate = data + sync;
        const auto rest = static_cast<DWORD>(available - sync);
        const dtp::PacketCheck check = dtp::CheckPacket(candidate, rest);
        if (check == dtp::PacketCheck::Incomplete) {
            break;
        }
        const auto* header = reinterpret_cast<const dtp::DtpCommonHeader*>(candidate);
        if (check == dtp::PacketCheck::Invalid || header->length < dtp::DTP_BASE_HEADER) {
            ++m_inputStart;
            continue;
        }
        HandlePacket(candidate);
        m_inputStart += header->length;
    }
    if (m_inputStart > 0 && m_inputStart * 2 >= m_input.size()) {
        m_input.erase(m_input.begin(), m_input.begin() + static_cast<long>(m_inputStart));
        m_inputStart = 0;
    }
}

void PtyLink::DropStaleInput() {
    if (m_input.size() > m_inputStart && Clock::now() - m_lastInput > kStaleInput) {
        m_input.clear();
        m_inputStart = 0;
    }
}

// On an emulated link the service works on a packet as soon as all its bytes are
// here, while the emulated wire is still carrying them; only the answer waits for
// the emulated arrival. The emulated device thus spends no time of its own, as
// the link's ideal assumes, and this machine's file work stays off the link's time.
void PtyLink::HandlePacket(const BYTE* packet) {
    Clock::time_point arrival = Clock::now();
    if (Emulated()) {
        arrival = std::max(arrival, m_inputBusyUntil) + Seconds(m_options.latencyMs / 1000);
    }
    const BYTE type = reinterpret_cast<const dtp::DtpCommonHeader*>(packet)->type;
    if (type == dtp::DTP_Connect || type == dtp::DTP_Disconnect) {
        // A new session: what the last one never read would only confuse it. A
        // packet begun is finished, so that the PC can still find the next one.
        DropUnsentAnswers();
    }
    m_service.Handle(*reinterpret_cast<const dtp::DtpCommonHeader*>(packet), m_outbox);
    if (!m_outbox.empty()) {
        Queue(m_outbox, arrival);
        m_outbox.clear();
    }
}

void PtyLink::Queue(std::vector<BYTE>& outbox, Clock::time_point notBefore) {
    if (m_options.corruptEvery != 0 || m_options.dropEvery != 0) {
        std::vector<BYTE> faulty;
        for (BYTE byte : outbox) {
            ++m_sent;
            if (m_options.dropEvery != 0 && m_sent % m_options.dropEvery == 0) {
                continue;
            }
            if (m_options.corruptEvery != 0 && m_sent % m_options.corruptEvery == 0) {
                byte ^= 0xFF;
            }
            faulty.push_back(byte);
        }
        outbox.swap(faulty);
    }
    DropUnsentAnswers();
    Segment segment{std::move(outbox), 0, std::max(notBefore, m_outputBusyUntil)};
    if (m_options.bytesPerSecond > 0) {
        m_outputBusyUntil = segment.start + Seconds(static_cast<double>(segment.bytes.size()) /
                                                    m_options.bytesPerSecond);
    }
    m_output.push_back(std::move(segment));
    outbox.clear();
}

// The PC waits for one answer at a time; answers it has not begun to read are
// replaced by the newest, so a PC that asks and never reads cannot grow the queue.
void PtyLink::DropUnsentAnswers() {
    const auto firstUnsent =
        std::find_if(m_output.begin(), m_output.end(),
                     [](const Segment& segment) { return segment.written == 0; });
    if (firstUnsent != m_output.end()) {
        m_outputBusyUntil = firstUnsent->start;
        m_output.erase(firstUnsent, m_output.end());
    }
}

std::size_t PtyLink::Releasable(const Segment& segment, Clock::time_point now) const {
    if (!Emulated()) {
        return segment.bytes.size();
    }
    const auto elapsed =
        std::chrono::duration<double>(now - segment.start - Seconds(m_options.latencyMs / 1000))
            .count();
    if (elapsed < 0) {
        return 0;
    }
    if (m_options.bytesPerSecond <= 0) {
        return segment.bytes.size();
    }
    return static_cast<std::size_t>(
        std::min(static_cast<double>(segment.bytes.size()), elapsed * m_options.bytesPerSecond));
}

// Bytes go out a step at a time: a loop that wakes early, or polls near an answer's
// end, would otherwise write a few bytes at every turn.
std::size_t PtyLink::Writable(const Segment& segment, Clock::time_point now) const {
    const std::size_t releasable = Releasable(segment, now);
    const std::size_t step =
        std::min(segment.bytes.size(), segment.written + ReleaseStep(segment.written));
    return releasable >= step ? releasable - segment.written : 0;
}

bool PtyLink::Emulated() const {
    return m_options.bytesPerSecond > 0 || m_options.latencyMs > 0;
}

PtyLink::Clock::time_point PtyLink::ReleaseTime(const Segment& segment, std::size_t bytes) const {
    const double rate = m_options.bytesPerSecond > 0 ? m_options.bytesPerSecond : 1e18;
    return segment.start + Seconds(m_options.latencyMs / 1000 + static_cast<double>(bytes) / rate);
}

bool PtyLink::HasTimeToSpare(Clock::time_point now) const {
    return m_output.empty() ||
           ReleaseTime(m_output.front(), m_output.front().bytes.size()) - now >= kBuildAheadRoom;
}

// When the loop must look again without news from the PC: the end of a stall, a
// stale partial request, the next release of the answer in flight (an answer with
// bytes writable now is woken for by poll(2) instead).
PtyLink::Clock::time_point PtyLink::NextWake(Clock::time_point now) const {
    if (now < m_stalledUntil) {
        return m_stalledUntil;
    }
    Clock::time_point wake = Clock::time_point::max();
    if (m_input.size() > m_inputStart) {
        wake = std::min(wake, m_lastInput + kStaleInput + std::chrono::milliseconds(1));
    }
    if (!m_output.empty() && Writable(m_output.front(), now) == 0) {
        const Segment& segment = m_output.front();
        const std::size_t target =
            std::min(segment.bytes.size(), segment.written + ReleaseStep(segment.written));
        Clock::time_point release = ReleaseTime(segment, target);
        if (target == segment.bytes.size()) {
            release -= kLastReleaseAwake;
        }
        wake = std::min(wake, release);
    }
    return wake;
}

void PtyLink::WriteOutput() {
    while (!m_output.empty() && !m_unplugged) {
        Segment& segment = m_output.front();
        std::size_t allowed = Writable(segment, Clock::now());
        if (m_options.unplugAfter != 0) {
            allowed = std::min<unsigned long long>(allowed, m_options.unplugAfter - m_traffic);
        }
        if (allowed == 0) {
            return;
        }
        const ssize_t written = WriteWaiting(segment.bytes.data() + segment.written, allowed);
        if (written <= 0) {
            return;
        }
        segment.written += static_cast<std::size_t>(written);
        CountTraffic(static_cast<std::size_t>(written));
        if (segment.written < segment.bytes.size()) {
            return;
        }
        if (m_outbox.capacity() == 0) {
            // The next answer reuses this one's memory: a chunk is a quarter megabyte.
            m_outbox = std::move(segment.bytes);
            m_outbox.clear();
        }
        m_output.pop_front();
    }
}

// The pseudo-terminal takes only a few kilobytes at a time. Waiting for room inside
// the write lets the kernel hand the answer on as fast as the PC takes it, where a
// return to poll(2) for every few kilobytes would wake this loop each time and slow
// the link down. A timer ends a wait that lasts, so that a PC that stops reading
// cannot keep the loop from its input, the stop pipe and the lock.
ssize_t PtyLink::WriteWaiting(const BYTE* data, std::size_t count) {
    fcntl(m_master, F_SETFL, m_masterFlags & ~O_NONBLOCK);
    const itimerval guard{{0, 0}, {0, kWriteWaitLimitUs}};
    setitimer(ITIMER_REAL, &guard, nullptr);
    const ssize_t written = write(m_master, data, count);
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    fcntl(m_master, F_SETFL, m_masterFlags);
    return written;
}

void PtyLink::CountTraffic(std::size_t bytes) {
    m_traffic += bytes;
    if (m_options.unplugAfter != 0 && m_traffic >= m_options.unplugAfter) {
        m_unplugged = true;
    }
    if (m_options.stallAfter != 0 && !m_stallDone && m_traffic >= m_options.stallAfter) {
        m_stallDone = true;
        m_stalledUntil = Clock::now() + Seconds(m_options.stallSeconds);
    }
}

void PtyLink::Drain() {
    // Closing the master hangs up the PC's end and loses what it has not read yet.
    const Clock::time_point limit = Clock::now() + kDrainLimit;
    while (Clock::now() < limit) {
        WriteOutput();
        int queued = 0;
        if (m_output.empty() && (ioctl(m_slave, FIONREAD, &queued) != 0 || queued == 0)) {
            return;
        }
        pollfd fd{m_master, POLLOUT, 0};
        poll(&fd, 1, 10);
    }
}

} // namespace sim

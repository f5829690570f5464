// A pseudo-terminal pair for tests.
#include "PtyPair.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

// Opens a pseudo-terminal for a test that exchanges raw bytes with code using the slave path.
// Send, Receive and Drain work on the master, and Hangup closes it and marks it -1, so that the
// destructor can call it again. Receive stops at a byte count, Drain at a silence. A pair that
// cannot be created throws.
PtyPair::PtyPair() {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        throw std::runtime_error("cannot create a pseudo-terminal");
    }
    m_slavePath = ptsname(m_master);
    // Holding the slave open keeps the master readable and raw until the code under
    // test opens its own descriptor.
    m_slaveKeeper = open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    tcgetattr(m_slaveKeeper, &settings);
    cfmakeraw(&settings);
    tcsetattr(m_slaveKeeper, TCSANOW, &settings);
}

PtyPair::~PtyPair() {
    if (m_slaveKeeper >= 0) {
        close(m_slaveKeeper);
    }
    Hangup();
}

void PtyPair::Send(const void* data, std::size_t count) {
    const auto* next = static_cast<const unsigned char*>(data);
    while (count > 0) {
        const ssize_t written = write(m_master, next, count);
        if (written < 0) {
            // An interrupted or momentarily refused write is tried again; any other error throws,
            // as it does after Hangup, when the descriptor is -1.
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            throw std::runtime_error("write to the pseudo-terminal failed");
        }
        next += written;
        count -= static_cast<std::size_t>(written);
    }
}

std::vector<unsigned char> PtyPair::Receive(std::size_t count, std::chrono::milliseconds timeout) {
    std::vector<unsigned char> bytes;
    const auto end = std::chrono::steady_clock::now() + timeout;
    unsigned char chunk[65536];
    while (bytes.size() < count) {
        // The time left is worked out anew each round, so the timeout bounds the whole call and
        // not each piece.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd fd{m_master, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        // Asks only for what is missing: with 6 of 10 bytes here it reads at most 4, and later
        // bytes stay for the next call.
        const ssize_t got = read(m_master, chunk, std::min(sizeof chunk, count - bytes.size()));
        if (got <= 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

std::vector<unsigned char> PtyPair::Drain(std::chrono::milliseconds quiet) {
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    for (;;) {
        pollfd fd{m_master, POLLIN, 0};
        // The wait starts afresh after each piece, so a sender that never pauses for `quiet` keeps
        // this loop running.
        if (poll(&fd, 1, static_cast<int>(quiet.count())) <= 0) {
            break;
        }
        const ssize_t got = read(m_master, chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

void PtyPair::Hangup() {
    if (m_master >= 0) {
        close(m_master);
    }
    m_master = -1;
}

} // namespace testsupport

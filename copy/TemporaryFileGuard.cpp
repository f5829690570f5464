// Removing a download's temporary file when a signal ends the process.
#include "copy/TemporaryFileGuard.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace copy {
namespace {

// Read by the signal handler: the path is complete whenever g_armed is set.
char g_path[PATH_MAX];
char g_companion[PATH_MAX];
volatile std::sig_atomic_t g_armed = 0;
// How many guards and holds need the actions installed, and what they replaced.
// Guards and holds live on the thread that copies.
int g_installs = 0;
std::vector<struct sigaction> g_previous;
struct sigaction g_previousXfsz {};

void RemoveAndEnd(int signal) {
    if (g_armed != 0) {
        unlink(g_path);
        unlink(g_companion);
    }
    // Ends the process the way the signal would have, with its exit status.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

} // namespace

const std::vector<int>& TemporaryFileGuard::TerminatingSignals() {
    static const std::vector<int> signals = [] {
        std::vector<int> list = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE,
                                 SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT,
                                 SIGSYS,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,  SIGILL,  SIGSEGV};
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
            list.push_back(signal);
        }
        return list;
    }();
    return signals;
}

TemporaryFileGuard::TemporaryFileGuard(const std::string& pattern) : m_path(pattern) {
    g_companion[0] = '\0';
    Install();
    m_installed = true;
    Create(pattern);
}

TemporaryFileGuard::TemporaryFileGuard(const std::string& path, const std::string& companion)
    : m_path(path) {
    if (path.size() >= sizeof(g_path) || companion.size() >= sizeof(g_companion)) {
        m_error = ENAMETOOLONG;
        return;
    }
    g_armed = 0;
    std::memcpy(g_path, path.c_str(), path.size() + 1);
    std::memcpy(g_companion, companion.c_str(), companion.size() + 1);
    g_armed = 1;
    Install();
    m_installed = true;
}

void TemporaryFileGuard::Install() {
    if (g_installs++ > 0) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = RemoveAndEnd;
    sigemptyset(&action.sa_mask);
    // A second signal while the first is handled waits until the file is gone.
    for (const int signal : TerminatingSignals()) {
        sigaddset(&action.sa_mask, signal);
    }
    g_previous.resize(TerminatingSignals().size());
    for (std::size_t i = 0; i < TerminatingSignals().size(); ++i) {
        const int signal = TerminatingSignals()[i];
        sigaction(signal, nullptr, &g_previous[i]);
        // A signal the process ignores stays ignored.
        if (g_previous[i].sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
    // Past a file-size limit the write fails and the copy says so, instead of the
    // process ending with its temporary file left behind.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &g_previousXfsz);
}

void TemporaryFileGuard::Restore() {
    if (--g_installs > 0) {
        return;
    }
    for (std::size_t i = 0; i < g_previous.size(); ++i) {
        sigaction(TerminatingSignals()[i], &g_previous[i], nullptr);
    }
    sigaction(SIGXFSZ, &g_previousXfsz, nullptr);
}

TemporaryFileGuard::HandlerHold::HandlerHold() {
    Install();
}

TemporaryFileGuard::HandlerHold::~HandlerHold() {
    Restore();
}

void TemporaryFileGuard::Create(const std::string& pattern) {
    // The name is armed before the file exists, so that a signal on any thread
    // finds it from the moment it is made; a signal before then unlinks nothing.
    static std::mt19937 generator{std::random_device{}()};
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr int kTries = 100;
    const std::size_t stem = pattern.size() - std::min<std::size_t>(pattern.size(), 6);
    m_error = EEXIST;
    for (int attempt = 0; attempt < kTries && m_error == EEXIST; ++attempt) {
        m_path = pattern.substr(0, stem);
        for (int i = 0; i < 6; ++i) {
            m_path += kLetters[generator() % (sizeof(kLetters) - 1)];
        }
        if (m_path.size() >= sizeof(g_path)) {
            m_error = ENAMETOOLONG;
            return;
        }
        g_armed = 0;
        std::memcpy(g_path, m_path.c_str(), m_path.size() + 1);
        g_armed = 1;
        const int fd =
            open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        m_error = fd < 0 ? errno : 0;
        if (fd >= 0) {
            close(fd);
        }
    }
    if (m_error != 0) {
        g_armed = 0;
    }
}

TemporaryFileGuard::~TemporaryFileGuard() {
    if (!m_installed) {
        return; // nothing was installed
    }
    if (g_armed != 0) {
        g_armed = 0;
        unlink(g_path);
        unlink(g_companion);
    }
    Restore();
}

void TemporaryFileGuard::Release() {
    g_armed = 0;
}

} // namespace copy

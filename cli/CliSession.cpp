// The device session of one kivo run.
#include "cli/CliSession.h"

#include "platform/FileTime.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

constexpr auto kEntryWait = std::chrono::seconds(2);

std::string CodeText(DWORD code) {
    char text[32];
    std::snprintf(text, sizeof(text), " (code 0x%04X)", code);
    return text;
}

// The partial file of the running download, for the signal handler to remove.
char g_partialPath[PATH_MAX];
volatile std::sig_atomic_t g_partialKept = 0;

void RemovePartialAndEnd(int signal) {
    if (g_partialKept != 0) {
        unlink(g_partialPath);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Keeps the partial file's path where a terminating signal finds it, so that
// Ctrl+C, a hang-up or a kill leaves no stray file beside the target.
class PartialFileGuard {
public:
    explicit PartialFileGuard(const std::string& path) {
        std::snprintf(g_partialPath, sizeof(g_partialPath), "%s", path.c_str());
        g_partialKept = 1;
        struct sigaction action {};
        action.sa_handler = RemovePartialAndEnd;
        sigemptyset(&action.sa_mask);
        for (const int signal : kSignals) {
            sigaction(signal, &action, nullptr);
        }
        // Past a file-size limit the write fails and the download says so, instead
        // of the process ending with its partial file left behind.
        std::signal(SIGXFSZ, SIG_IGN);
    }
    ~PartialFileGuard() {
        g_partialKept = 0;
        for (const int signal : kSignals) {
            std::signal(signal, SIG_DFL);
        }
        std::signal(SIGXFSZ, SIG_DFL);
        std::remove(g_partialPath);
    }
    PartialFileGuard(const PartialFileGuard&) = delete;
    PartialFileGuard& operator=(const PartialFileGuard&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
};

} // namespace

CliSession::CliSession(std::string commandName, std::ostream& out, std::ostream& err,
                       bool drawProgress)
    : m_commandName(std::move(commandName)), m_out(out), m_err(err), m_progress(err, drawProgress) {
    SetBlocking(true);
}

CliSession::~CliSession() {
    // The hooks use this object's members: no call may run once they are gone.
    Shutdown();
}

int CliSession::ConnectDevice() {
    if (dtp::IsDevicePresent() && Connect()) {
        return EXIT_OK;
    }
    if (const std::string trouble = dtp::DescribeDeviceTrouble(); !trouble.empty()) {
        m_err << "kivo: " << trouble << '\n';
    } else {
        m_err << "kivo: the device does not answer: " << GetStringResult() << '\n';
    }
    return EXIT_NO_DEVICE;
}

int CliSession::Fail(const std::string& what) {
    return Fail(what, GetStringResult() + CodeText(GetResult()));
}

int CliSession::Fail(const std::string& what, const std::string& reason) {
    m_err << "kivo " << m_commandName << ": " << what << ": " << reason << '\n';
    return EXIT_FAILED;
}

int CliSession::Usage(const std::string& problem) {
    m_err << "kivo " << m_commandName << ": " << problem << " (see kivo " << m_commandName
          << " --help)\n";
    return EXIT_USAGE;
}

bool CliSession::List(const std::string& search, bool all, std::vector<WIN32_FIND_DATAA>& entries,
                      std::string& problem) {
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
        m_delivered = -1;
    }
    const int count = RemoteEnumFiles(search.c_str(), all);
    if (count < 0) {
        problem = GetStringResult() + CodeText(GetResult());
        return false;
    }
    std::unique_lock lock(m_mutex);
    // The entries follow the answer on the receiver thread; they are all there
    // once the answer's delivery has ended.
    m_entryArrived.wait_for(lock, kEntryWait, [&] { return m_delivered >= 0; });
    if (m_delivered != count || static_cast<int>(m_entries.size()) != count) {
        problem = "the device's listing announces " + std::to_string(count) +
                  " entries but holds " + std::to_string(std::max(m_delivered, 0));
        return false;
    }
    entries = m_entries;
    return true;
}

void CliSession::OnRemoteEnumFile(int, WIN32_FIND_DATAA& entry) {
    std::lock_guard lock(m_mutex);
    m_entries.push_back(entry);
}

void CliSession::OnRemoteEnumDone(int entries) {
    // Notified under the lock: the waiter may end the session once it wakes.
    std::lock_guard lock(m_mutex);
    m_delivered = entries;
    m_entryArrived.notify_all();
}

bool CliSession::SameOnBothSides(const std::string& local, const std::string& remote,
                                 std::string& problem) {
    dtp::CSha256::Digest here{};
    dtp::CSha256::Digest there{};
    if (!dtp::CSha256::OfFile(local.c_str(), here)) {
        problem = "cannot read " + local + " to verify it";
        return false;
    }
    if (!RemoteFileDigest(remote.c_str(), there)) {
        return false;
    }
    if (here != there) {
        problem = "verification failed: SHA-256 " + dtp::CSha256::Hex(here) + " here, " +
                  dtp::CSha256::Hex(there) + " on the device";
        return false;
    }
    return true;
}

bool CliSession::Put(const std::string& local, const std::string& remote, bool verify,
                     std::string& problem) {
    m_progress.Start(remote);
    const bool ok = Upload(local.c_str(), remote.c_str(), dtp::TRANSMIT_REPLACE);
    m_progress.Finish();
    return ok && (!verify || SameOnBothSides(local, remote, problem));
}

bool CliSession::Get(const std::string& remote, const std::string& local, bool verify,
                     std::string& problem) {
    // A device such as /dev/null is written in place, never replaced.
    struct stat target {};
    if (stat(local.c_str(), &target) == 0 && S_ISCHR(target.st_mode)) {
        return Download(remote.c_str(), local.c_str(), dtp::TRANSMIT_REPLACE);
    }
    // The file arrives beside its target and replaces it only once it is whole, so
    // a failed download leaves an existing file as it was.
    std::string partial = local + ".kivo-XXXXXX";
    const int fd = mkstemp(partial.data());
    if (fd < 0) {
        return Download(remote.c_str(), local.c_str(), dtp::TRANSMIT_REPLACE) &&
               (!verify || SameOnBothSides(local, remote, problem));
    }
    close(fd);
    const PartialFileGuard guard(partial);
    m_progress.Start(local);
    const bool ok = Download(remote.c_str(), partial.c_str(), dtp::TRANSMIT_REPLACE);
    m_progress.Finish();
    // Checked before it replaces the target, so a bad copy leaves the old file.
    return ok && (!verify || SameOnBothSides(partial, remote, problem)) &&
           std::rename(partial.c_str(), local.c_str()) == 0;
}

void CliSession::OnSendData(const dtp::DtpTransFile& transfer) {
    m_progress.Update(transfer.offset, transfer.fileSize);
}

void CliSession::OnReceiveData(const dtp::DtpTransFile& transfer) {
    m_progress.Update(transfer.offset, transfer.fileSize);
}

std::string JoinDevicePath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    while (!path.empty() && path.back() == '\\') {
        path.pop_back();
    }
    return path + "\\" + name;
}

std::string DeviceBaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool TakeVerifyOption(const std::vector<std::string>& given, std::vector<std::string>& args) {
    bool verify = false;
    for (const std::string& arg : given) {
        if (arg == "--verify") {
            verify = true;
        } else {
            args.push_back(arg);
        }
    }
    return verify;
}

std::string TerminalText(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        char escaped[8];
        if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", byte);
            shown += escaped;
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // A C1 control in UTF-8, such as the one-character escape sequence start.
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", next);
            shown += escaped;
            ++i;
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return shown;
}

void Print(std::ostream& out, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        out.write(text.data(), length);
    }
    va_end(again);
}

std::string FormatFileTime(const FILETIME& time) {
    SYSTEMTIME parts{};
    if ((time.dwLowDateTime == 0 && time.dwHighDateTime == 0) ||
        !platform::FileTimeToSystemTime(time, parts)) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u", parts.wYear, parts.wMonth,
                  parts.wDay, parts.wHour, parts.wMinute);
    return text;
}

} // namespace cli

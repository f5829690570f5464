// The device session of one kivo run.
#include "CliSession.h"

#include "FileTime.h"

#include <chrono>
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

} // namespace

CliSession::CliSession(std::string commandName)
    : m_commandName(std::move(commandName)), m_progress(isatty(STDERR_FILENO) == 1) {
    SetBlocking(true);
}

int CliSession::ConnectDevice() {
    if (!dtp::IsDevicePresent()) {
        std::fprintf(stderr, "kivo: no device found; connect the device, or start kivo-device to "
                             "simulate one\n");
        return EXIT_NO_DEVICE;
    }
    if (!Connect()) {
        std::fprintf(stderr, "kivo: the device does not answer: %s\n", GetStringResult());
        return EXIT_NO_DEVICE;
    }
    return EXIT_OK;
}

int CliSession::Fail(const std::string& what) {
    return Fail(what, GetStringResult() + CodeText(GetResult()));
}

int CliSession::Fail(const std::string& what, const std::string& reason) {
    std::fprintf(stderr, "kivo %s: %s: %s\n", m_commandName.c_str(), what.c_str(), reason.c_str());
    return EXIT_FAILED;
}

int CliSession::Usage(const std::string& problem) {
    std::fprintf(stderr, "kivo %s: %s (see kivo %s --help)\n", m_commandName.c_str(),
                 problem.c_str(), m_commandName.c_str());
    return EXIT_USAGE;
}

bool CliSession::List(const std::string& search, bool all, std::vector<WIN32_FIND_DATAA>& entries) {
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
        m_lastIndex = -1;
    }
    const int count = RemoteEnumFiles(search.c_str(), all);
    if (count < 0) {
        return false;
    }
    std::unique_lock lock(m_mutex);
    m_entryArrived.wait_for(lock, kEntryWait, [&] { return m_lastIndex >= count - 1; });
    entries = m_entries;
    return true;
}

void CliSession::OnRemoteEnumFile(int index, WIN32_FIND_DATAA& entry) {
    // Notified under the lock: the waiter may end the session once it wakes.
    std::lock_guard lock(m_mutex);
    m_entries.push_back(entry);
    m_lastIndex = index;
    m_entryArrived.notify_all();
}

bool CliSession::Put(const std::string& local, const std::string& remote) {
    m_progress.Start(remote);
    const bool ok = Upload(local.c_str(), remote.c_str(), dtp::TRANSMIT_REPLACE);
    m_progress.Finish();
    return ok;
}

bool CliSession::Get(const std::string& remote, const std::string& local) {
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
        return Download(remote.c_str(), local.c_str(), dtp::TRANSMIT_REPLACE);
    }
    close(fd);
    m_progress.Start(local);
    bool ok = Download(remote.c_str(), partial.c_str(), dtp::TRANSMIT_REPLACE);
    m_progress.Finish();
    ok = ok && std::rename(partial.c_str(), local.c_str()) == 0;
    if (!ok) {
        std::remove(partial.c_str());
    }
    return ok;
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

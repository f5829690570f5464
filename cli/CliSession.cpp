// The device session of one kivo run.
#include "cli/CliSession.h"

#include "cli/DeviceWait.h"
#include "platform/FileTime.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace cli {
namespace {

constexpr auto kEntryWait = std::chrono::seconds(2);
// With the first try's time-out, longer than the device keeps a partial packet.
constexpr auto kRetryPause = std::chrono::milliseconds(500);

bool PauseBeforeRetry() {
    std::this_thread::sleep_for(kRetryPause);
    return true;
}

} // namespace

std::string CodeText(DWORD code) {
    char text[32];
    std::snprintf(text, sizeof(text), " (code 0x%04X)", code);
    return text;
}

CliSession::CliSession(std::string commandName, std::ostream& out, std::ostream& err,
                       bool drawProgress)
    : m_commandName(std::move(commandName)), m_out(out), m_err(err), m_drawProgress(drawProgress),
      m_progress(err, drawProgress) {
    SetBlocking(true);
}

CliSession::~CliSession() {
    // The hooks use this object's members: no call may run once they are gone.
    Shutdown();
}

int CliSession::ConnectDevice() {
    if (m_waitForDevice && !WaitForDevice(m_waitLimit)) {
        m_err << "kivo: no device appeared within "
              << std::chrono::duration_cast<std::chrono::seconds>(*m_waitLimit).count() << " s\n";
        return EXIT_NO_DEVICE;
    }
    // A kivo killed while it sent a chunk leaves the device waiting for the rest
    // of that packet, which swallows the first request of the next run; the device
    // gives such a packet up once the link has been quiet for a while, so one late
    // second try reaches it.
    if (dtp::IsDevicePresent() && (Connect() || (GetResult() == dtp::DTP_RESULT_CommandTimeOut &&
                                                 PauseBeforeRetry() && Connect()))) {
        copy::CopyEngine(*this).RemoveLeftoverTemporaries();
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

bool CliSession::List(const std::string& search, bool all, std::vector<ListedEntry>& entries,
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
    const int held = std::max(m_delivered, 0);
    if (held != count || static_cast<int>(m_entries.size()) != count) {
        // An entry that could not be read counts as missing.
        problem = "the device's listing announces " + std::to_string(count) +
                  " entries but holds " +
                  std::to_string(std::min<std::size_t>(held, m_entries.size()));
        return false;
    }
    entries = m_entries;
    return true;
}

void CliSession::OnRemoteEnumEntry(int, WIN32_FIND_DATAA& entry, const std::string& name) {
    std::lock_guard lock(m_mutex);
    m_entries.push_back({entry, name});
}

void CliSession::OnRemoteEnumDone(int entries) {
    // Notified under the lock: the waiter may end the session once it wakes.
    std::lock_guard lock(m_mutex);
    m_delivered = entries;
    m_entryArrived.notify_all();
}

void CliSession::OnSendData(const dtp::DtpTransFile& transfer) {
    CopyClient::OnSendData(transfer);
    m_progress.Update(transfer.offset, transfer.fileSize);
}

void CliSession::OnReceiveData(const dtp::DtpTransFile& transfer) {
    CopyClient::OnReceiveData(transfer);
    m_progress.Update(transfer.offset, transfer.fileSize);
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

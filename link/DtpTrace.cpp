// The protocol trace: formatting of packet and reset lines, and where they go.
#include "link/DtpTrace.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace dtp {
namespace {

// How many bytes after the header a packet line shows.
constexpr DWORD kShownBytes = 16;

// "hh:mm:ss.mmm" of the local time.
std::string TimeOfDay() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(millis));
    return text;
}

// Why the opened trace file cannot be used, or null: only a regular file of the
// user's own will do; a FIFO would block every write and another user's file
// would receive our packets.
const char* Unusable(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return std::strerror(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return "not a regular file";
    }
    if (info.st_uid != geteuid()) {
        return "owned by another user";
    }
    // Packets carry file names and file data: the user's alone, whatever the
    // file's mode was.
    if ((info.st_mode & 07777) != 0600 && fchmod(fd, 0600) != 0) {
        return std::strerror(errno);
    }
    return nullptr;
}

// Opens the trace file without following a symbolic link and without waiting for
// a reader of a FIFO, then lets its writes block as usual.
std::FILE* OpenTraceFile(const char* path) {
    const int fd =
        open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    const char* problem = fd < 0 ? std::strerror(errno) : Unusable(fd);
    if (problem == nullptr && fcntl(fd, F_SETFL, O_APPEND) != 0) {
        problem = std::strerror(errno);
    }
    if (problem != nullptr) {
        if (fd >= 0) {
            close(fd);
        }
        std::fprintf(stderr, "kivo: cannot write the trace to %s: %s\n", path, problem);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "a");
    if (file == nullptr) {
        close(fd);
    }
    return file;
}

} // namespace

std::unique_ptr<CDtpTrace> CDtpTrace::FromEnvironment() {
    const char* setting = std::getenv("KIVO_TRACE");
    if (setting == nullptr || *setting == '\0' || std::strcmp(setting, "0") == 0) {
        return nullptr;
    }
    if (std::strcmp(setting, "1") == 0) {
        return std::make_unique<CDtpTrace>(stderr, false);
    }
    std::FILE* file = OpenTraceFile(setting);
    return file ? std::make_unique<CDtpTrace>(file, true) : nullptr;
}

CDtpTrace::CDtpTrace(std::FILE* output, bool owned) : m_output(output), m_owned(owned) {}

CDtpTrace::~CDtpTrace() {
    if (m_owned) {
        std::fclose(m_output);
    }
}

void CDtpTrace::Sent(const DtpCommonHeader& packet, DWORD length) {
    Packet("send", packet, length);
}

void CDtpTrace::Received(const DtpCommonHeader& packet) {
    Packet("recv", packet, packet.length);
}

void CDtpTrace::WriteFailed(const DtpCommonHeader& packet) {
    char text[64];
    std::snprintf(text, sizeof text, "write failed: type %u", packet.type);
    Line(text);
}

void CDtpTrace::Note(const char* text) {
    Line(text);
}

void CDtpTrace::Reset(const char* reason) {
    Line((std::string("link reset: ") + reason).c_str());
}

void CDtpTrace::Packet(const char* direction, const DtpCommonHeader& packet, DWORD length) {
    // Short control packets end before param and value; only what they hold is shown.
    DtpCommonHeader header{};
    std::memcpy(&header, &packet, std::min<DWORD>(length, DTP_HEADER_SIZE));
    char text[160];
    int used =
        std::snprintf(text, sizeof text, "%s type %u flags 0x%02x param %u value %u length %u",
                      direction, header.type, header.flags, header.param, header.value, length);
    const auto* data = reinterpret_cast<const BYTE*>(&packet);
    const DWORD shown =
        length > DTP_HEADER_SIZE ? std::min(length - DTP_HEADER_SIZE, kShownBytes) : 0;
    if (shown > 0) {
        used += std::snprintf(text + used, sizeof text - used, " data");
    }
    for (DWORD i = 0; i < shown; ++i) {
        used += std::snprintf(text + used, sizeof text - used, " %02x", data[DTP_HEADER_SIZE + i]);
    }
    Line(text);
}

void CDtpTrace::Line(const char* text) {
    const std::string stamp = TimeOfDay();
    std::lock_guard lock(m_lock);
    std::fprintf(m_output, "kivo-trace %s %s\n", stamp.c_str(), text);
    std::fflush(m_output);
}

} // namespace dtp

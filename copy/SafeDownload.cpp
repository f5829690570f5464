// The safe download of one file.
#include "copy/SafeDownload.h"

#include "client/DtpClient.h"
#include "copy/TemporaryFileGuard.h"
#include "copy/Verification.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace copy {
namespace {

// The process's file-creation mask, read without changing it (umask() would
// change it for every thread meanwhile); read once, as nothing in a copy sets it.
mode_t ReadUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
        }
    }
    return 022;
}

// The permissions the new file gets: those of the regular file it replaces, else
// the ones a newly created file would get; never the special bits.
mode_t TargetMode(const struct stat* existing) {
    if (existing != nullptr && S_ISREG(existing->st_mode)) {
        return existing->st_mode & 0777;
    }
    static const mode_t mask = ReadUmask();
    return 0666 & ~mask;
}

std::string Reason(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// The failures after which the link, not the file, is to blame: a partial copy is
// worth keeping for the next try.
bool LinkLost(DWORD code) {
    return code == dtp::RESULT_SEND_FAILED || code == dtp::RESULT_LINK_RESET ||
           code == dtp::DTP_RESULT_CommandTimeOut;
}

std::string RecordText(const std::string& remote, const FileStamp& stamp) {
    return remote + "\n" + std::to_string(stamp.size) + "\n" + std::to_string(stamp.modified) +
           "\n";
}

std::string ReadSmallFile(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 4096) {
        return std::string();
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Where a kept partial copy of the same device file lets the copy go on: its last
// whole chunk; 0 (with any stale partial removed) when it must start over.
std::uint64_t ResumePoint(const std::string& partial, const std::string& record,
                          const std::string& source, std::uint64_t size) {
    struct stat info {};
    const bool mine = lstat(partial.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                      info.st_uid == getuid() && ReadSmallFile(record) == source;
    const std::uint64_t chunk = dtp::DTP_CHUNK_SIZE;
    const std::uint64_t resumeAt =
        mine ? static_cast<std::uint64_t>(info.st_size) / chunk * chunk : 0;
    // The device's file pointer moves by a signed 32-bit distance.
    if (resumeAt == 0 || resumeAt >= size || resumeAt > 0x7FFFFFFF ||
        truncate(partial.c_str(), static_cast<off_t>(resumeAt)) != 0) {
        unlink(partial.c_str());
        unlink(record.c_str());
        return 0;
    }
    return resumeAt;
}

bool CreatePrivate(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

} // namespace

bool SafeDownload::Run(const std::string& remote, const std::string& local, const FileStamp& stamp,
                       bool verify, std::string& problem, DWORD& code) {
    struct stat existing {};
    const bool exists = lstat(local.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        problem = "a folder of that name is in the way";
        return false;
    }
    if (exists && S_ISCHR(existing.st_mode)) {
        // A device such as /dev/null is written to, not replaced.
        if (!m_client.Download(remote.c_str(), local.c_str(), dtp::TRANSMIT_REPLACE)) {
            code = m_client.GetResult();
            problem = m_client.GetStringResult();
            return false;
        }
        return true;
    }
    if (stamp.exists && stamp.size > dtp::DTP_CHUNK_SIZE) {
        return RunResumable(remote, local, stamp, verify, problem, code);
    }
    TemporaryFileGuard guard(local + kTemporarySuffix + "XXXXXX");
    if (!guard.Created()) {
        problem = Reason("cannot make a temporary file beside it", guard.Error());
        return false;
    }
    const std::string& partial = guard.Path();
    if (!Fetch(remote, partial, problem, code) ||
        !Finish(remote, partial, local, stamp, verify, problem, code)) {
        return false;
    }
    guard.Release();
    return true;
}

bool SafeDownload::RunResumable(const std::string& remote, const std::string& local,
                                const FileStamp& stamp, bool verify, std::string& problem,
                                DWORD& code) {
    const std::string partial = local + kPartialSuffix;
    const std::string record = partial + kRecordSuffix;
    const std::string source = RecordText(remote, stamp);
    const std::uint64_t resumeAt = ResumePoint(partial, record, source, stamp.size);
    // Guarded before the files are made, so no signal finds them unguarded.
    TemporaryFileGuard guard(partial, record);
    if (!guard.Created() ||
        (resumeAt == 0 && !(CreatePrivate(partial, "") && CreatePrivate(record, source)))) {
        problem = Reason("cannot make a temporary file beside it",
                         guard.Created() ? errno : guard.Error());
        return false;
    }
    const bool fetched = resumeAt == 0
                             ? Fetch(remote, partial, problem, code)
                             : FetchRest(remote, partial, stamp.size, resumeAt, problem, code);
    if (!fetched) {
        struct stat info {};
        if (LinkLost(code) && lstat(partial.c_str(), &info) == 0 &&
            static_cast<std::uint64_t>(info.st_size) >= dtp::DTP_CHUNK_SIZE) {
            guard.Release(); // kept for the next copy of this file
        }
        return false;
    }
    if (!Finish(remote, partial, local, stamp, verify, problem, code)) {
        return false;
    }
    guard.Release();
    unlink(record.c_str());
    return true;
}

bool SafeDownload::FetchRest(const std::string& remote, const std::string& partial,
                             std::uint64_t size, std::uint64_t resumeAt, std::string& problem,
                             DWORD& code) {
    constexpr DWORD kGenericRead = 0x80000000;
    constexpr DWORD kShareRead = 1;
    constexpr DWORD kOpenExisting = 3;
    // A read's count travels as 16 bits; an even count keeps a pad byte out.
    constexpr DWORD kPiece = 0xFFFE;
    const int fd = open(partial.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        problem = Reason("cannot open the partial copy", errno);
        return false;
    }
    void* handle =
        m_client.RemoteCreateFile(remote.c_str(), kGenericRead, kShareRead, kOpenExisting, 0);
    bool ok = handle != dtp::INVALID_HANDLE_VALUE &&
              m_client.RemoteSetFilePointer(handle, static_cast<long>(resumeAt), 0) == resumeAt;
    std::vector<char> buffer(kPiece);
    std::uint64_t offset = resumeAt;
    while (ok && offset < size) {
        const auto want = static_cast<DWORD>(std::min<std::uint64_t>(kPiece, size - offset));
        const DWORD got = std::min(m_client.RemoteReadFile(handle, buffer.data(), want), want);
        if (got == 0) {
            ok = false;
        } else if (pwrite(fd, buffer.data(), got, static_cast<off_t>(offset)) !=
                   static_cast<ssize_t>(got)) {
            close(fd);
            m_client.RemoteCloseHandle(handle);
            problem = Reason("cannot write the copy", errno);
            return false;
        }
        offset += got;
    }
    if (!ok) {
        code = m_client.GetResult() != 0 ? m_client.GetResult() : dtp::DTP_RESULT_ReadFileFailure;
        problem = m_client.GetStringResult(code);
    }
    if (handle != dtp::INVALID_HANDLE_VALUE) {
        m_client.RemoteCloseHandle(handle);
    }
    close(fd);
    return ok;
}

bool SafeDownload::Fetch(const std::string& remote, const std::string& partial,
                         std::string& problem, DWORD& code) {
    if (m_client.Download(remote.c_str(), partial.c_str(), dtp::TRANSMIT_REPLACE)) {
        return true;
    }
    code = m_client.GetResult();
    problem = m_client.GetStringResult();
    return false;
}

bool SafeDownload::Finish(const std::string& remote, const std::string& partial,
                          const std::string& local, const FileStamp& stamp, bool verify,
                          std::string& problem, DWORD& code) {
    // Checked before it replaces the target, so a bad copy leaves the old file.
    if (verify && !SameOnBothSides(m_client, partial, remote, dtp::CDtpClient::WrittenCopy::OnPc,
                                   problem, code)) {
        return false;
    }
    struct stat existing {};
    const bool exists = lstat(local.c_str(), &existing) == 0;
    if (chmod(partial.c_str(), TargetMode(exists ? &existing : nullptr)) != 0) {
        problem = Reason("cannot set the permissions of the new copy", errno);
        return false;
    }
    if (stamp.modified != 0) {
        const struct timespec times[2] = {{0, UTIME_NOW}, {stamp.modified, 0}};
        if (utimensat(AT_FDCWD, partial.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
            problem = Reason("cannot set the time of the new copy", errno);
            return false;
        }
    }
    if (std::rename(partial.c_str(), local.c_str()) != 0) {
        problem = Reason("cannot put the new copy in place", errno);
        return false;
    }
    return true;
}

} // namespace copy

// The safe download of one file.
#include "copy/SafeDownload.h"

#include "client/DtpClient.h"
#include "copy/TemporaryFileGuard.h"
#include "copy/Verification.h"
#include "platform/PrivateTempFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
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

// The file a symbolic link finally leads to, in `path`; `local` itself when it is
// no link. False, with the reason, for a link that is not to be followed, and for
// one that leads nowhere: writing through it would create a file somewhere else.
bool FollowLink(const std::string& local, bool follow, std::string& path, std::string& problem) {
    struct stat info {};
    if (lstat(local.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        path = local;
        return true;
    }
    if (!follow) {
        problem = "a symbolic link is in the way: neither followed nor replaced";
        return false;
    }
    char* resolved = realpath(local.c_str(), nullptr);
    if (resolved == nullptr) {
        problem = "a symbolic link that leads nowhere: not written through";
        return false;
    }
    path = resolved;
    std::free(resolved);
    return true;
}

bool WriteWhole(int out, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = write(out, data, size);
        if (put < 0 && errno != EINTR) {
            return false;
        }
        data += put > 0 ? put : 0;
        size -= put > 0 ? static_cast<std::size_t>(put) : 0;
    }
    return true;
}

// Copies the whole file `from` into the open descriptor `out`.
bool CopyInto(const std::string& from, int out, std::string& problem) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        problem = Reason("cannot read the fetched copy", errno);
        return false;
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got == 0) {
            close(in);
            return true;
        }
        if (got < 0 || !WriteWhole(out, buffer.data(), static_cast<std::size_t>(got))) {
            problem =
                Reason(got < 0 ? "cannot read the fetched copy" : "cannot write the copy", errno);
            close(in);
            return false;
        }
    }
}

} // namespace

bool SafeDownload::Run(const std::string& remote, const std::string& local, const FileStamp& stamp,
                       bool followLink, bool verify, std::string& problem, DWORD& code) {
    if (NamesStandardOutput(local)) {
        return Stream(remote, local, verify, problem, code);
    }
    std::string path;
    if (!FollowLink(local, followLink, path, problem)) {
        return false;
    }
    struct stat existing {};
    const bool exists = lstat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        problem = "a folder of that name is in the way";
        return false;
    }
    if (exists && (S_ISCHR(existing.st_mode) || S_ISFIFO(existing.st_mode))) {
        // A FIFO or a device such as /dev/null is written to, never replaced.
        return Stream(remote, path, verify, problem, code);
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        problem = "neither a regular file, a FIFO nor a character device: not written";
        return false;
    }
    if (stamp.exists && stamp.size > dtp::DTP_CHUNK_SIZE) {
        return RunResumable(remote, path, stamp, verify, problem, code);
    }
    TemporaryFileGuard guard(path + kTemporarySuffix + "XXXXXX");
    if (!guard.Created()) {
        problem = Reason("cannot make a temporary file beside it", guard.Error());
        return false;
    }
    const std::string& partial = guard.Path();
    FollowWhenVerifying(partial, verify);
    if (!Fetch(remote, partial, problem, code) ||
        !Finish(remote, partial, path, stamp, verify, problem, code)) {
        return false;
    }
    guard.Release();
    return true;
}

bool SafeDownload::NamesStandardOutput(const std::string& local) {
    return local == kStandardOutput || local == "/dev/stdout" || local == "/dev/fd/1" ||
           local == "/proc/self/fd/1";
}

bool SafeDownload::Stream(const std::string& remote, const std::string& local, bool verify,
                          std::string& problem, DWORD& code) {
    // The whole file is fetched first (a reader of a FIFO or a pipe cannot take a
    // chunk back), into a private file that any ending removes.
    std::string folder;
    if (!TemporaryFolder(folder, problem)) {
        return false;
    }
    TemporaryFileGuard guard(folder + "kivo-get-XXXXXX");
    if (!guard.Created()) {
        problem = Reason("cannot make a temporary file", guard.Error());
        return false;
    }
    FollowWhenVerifying(guard.Path(), verify);
    if (!Fetch(remote, guard.Path(), problem, code) ||
        (verify && !Verify(remote, guard.Path(), problem, code))) {
        return false;
    }
    const int out = NamesStandardOutput(local)
                        ? dup(STDOUT_FILENO)
                        : open(local.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0) {
        problem = Reason("cannot open it for writing", errno);
        return false;
    }
    struct stat opened {};
    if (!NamesStandardOutput(local) &&
        (fstat(out, &opened) != 0 || !(S_ISCHR(opened.st_mode) || S_ISFIFO(opened.st_mode)))) {
        close(out);
        problem = "changed while the file was fetched: not written";
        return false;
    }
    const bool copied = CopyInto(guard.Path(), out, problem);
    if (close(out) != 0 && copied) {
        problem = Reason("cannot write the copy", errno);
        return false;
    }
    return copied;
}

bool SafeDownload::TemporaryFolder(std::string& folder, std::string& problem) {
    try {
        folder = platform::PrivateTempFolder();
        return true;
    } catch (const std::system_error& error) {
        problem = std::string("no private temporary folder: ") + error.what();
        return false;
    }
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
    FollowWhenVerifying(partial, verify);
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

void SafeDownload::FollowWhenVerifying(const std::string& partial, bool verify) {
    if (verify) {
        // Hashed as its bytes arrive, so that only the read-back is left after it.
        m_digest = std::make_unique<LocalDigest>(partial, true);
    }
}

bool SafeDownload::Verify(const std::string& remote, const std::string& fetched,
                          std::string& problem, DWORD& code) {
    if (!m_digest) {
        m_digest = std::make_unique<LocalDigest>(fetched);
    }
    const bool same = SameOnBothSides(m_client, fetched, remote, dtp::CDtpClient::WrittenCopy::OnPc,
                                      *m_digest, problem, code);
    m_digest.reset();
    return same;
}

bool SafeDownload::Fetch(const std::string& remote, const std::string& partial,
                         std::string& problem, DWORD& code) {
    if (m_client.Download(remote.c_str(), partial.c_str(), dtp::TRANSMIT_REPLACE)) {
        return true;
    }
    code = m_client.GetResult();
    problem = m_client.GetStringResult();
    SayWhenPcFull(partial, problem);
    return false;
}

void SafeDownload::SayWhenPcFull(const std::string& partial, std::string& problem) {
    // The link reports a failed write on the PC by its own code only: a full
    // file system is the cause users meet, so it is named when it is the case.
    const std::string folder = partial.substr(0, partial.find_last_of('/') + 1);
    struct statvfs space {};
    constexpr std::uint64_t kOneChunk = 262144;
    if (statvfs(folder.empty() ? "." : folder.c_str(), &space) == 0 &&
        std::uint64_t(space.f_bavail) * space.f_frsize < kOneChunk) {
        problem = "no space left on the PC (" +
                  std::to_string(std::uint64_t(space.f_bavail) * space.f_frsize) +
                  " bytes free): " + problem;
    }
}

bool SafeDownload::Finish(const std::string& remote, const std::string& partial,
                          const std::string& local, const FileStamp& stamp, bool verify,
                          std::string& problem, DWORD& code) {
    // Checked before it replaces the target, so a bad copy leaves the old file.
    if (verify && !Verify(remote, partial, problem, code)) {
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

// The safe download of one file.
#include "copy/SafeDownload.h"

#include "client/DtpClient.h"
#include "copy/TemporaryFileGuard.h"
#include "copy/Verification.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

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
    if (verify && !SameOnBothSides(m_client, partial, remote, problem, code)) {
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

// The device's file and folder operations on the served folder.
#include "sim/FileRequests.h"

#include "sim/FolderListing.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sim {
namespace {

// Carries out path requests with plain system calls. The usual course is to take the local path
// from the request, passing along the failure code, to return at once when no path comes back, and
// otherwise to make the call and answer with its outcome. Nothing is kept between requests.
// RemoveEntry is the step nftw runs for each entry in DeleteTree; remove takes both files and
// empty folders, and a non-zero return stops the walk.
int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
    return remove(path);
}

bool CopyContents(const std::string& from, const std::string& to, bool failIfExists) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // fstat asks the open descriptor, so the file checked is the one that is read. A folder is
    // refused here, before the target is created or emptied.
    if (in < 0 || fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (in >= 0) {
            close(in);
        }
        return false;
    }
    // O_EXCL makes the test for an existing target and its creation one step; O_NOFOLLOW refuses a
    // target that is itself a symbolic link.
    const int out =
        open(to.c_str(),
             O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC), 0644);
    bool ok = out >= 0;
    std::vector<char> buffer(1 << 16);
    ssize_t n = 0;
    while (ok && (n = read(in, buffer.data(), buffer.size())) > 0) {
        ok = write(out, buffer.data(), static_cast<std::size_t>(n)) == n;
    }
    // The loop also ends on a read error, with n at -1, so only 0, the end of the file, counts as
    // a full copy.
    ok = ok && n == 0;
    close(in);
    if (out >= 0) {
        close(out);
    }
    return ok;
}

// A result block that holds the bytes of `record`.
template <typename Record>
std::vector<BYTE> Block(const Record& record) {
    std::vector<BYTE> block(sizeof(record));
    // The record goes out as it lies in memory, so its layout and byte order are the wire format.
    // Only a trivially copyable type may be passed.
    std::memcpy(block.data(), &record, sizeof(record));
    return block;
}

} // namespace

void FileRequests::CreateDirectory(ServiceRequest& request) const {
    const DWORD failure = dtp::DTP_RESULT_CreateDirectoryFailure;
    const std::optional<std::string> path = request.WritablePathAt(12, failure);
    if (!path) {
        return;
    }
    if (mkdir(path->c_str(), 0755) != 0) {
        // errno must be read before another call can change it. mkdir makes one level only, so a
        // missing parent gives the general failure.
        request.Answer(errno == EEXIST ? dtp::DTP_RESULT_DirectoryAlreadyExists : failure);
        return;
    }
    request.Answer(dtp::DTP_RESULT_Success);
}

void FileRequests::RemoveDirectory(ServiceRequest& request) const {
    const DWORD failure = dtp::DTP_RESULT_DeleteFileFailure;
    const std::optional<std::string> path = request.WritablePathAt(12, failure);
    if (path) {
        // The root test comes first, since rmdir would remove an empty storage root.
        request.Answer(!m_folder.IsStorageRoot(*path) && rmdir(path->c_str()) == 0 ? 0 : failure);
    }
}

void FileRequests::DeleteTree(ServiceRequest& request) const {
    const DWORD failure = dtp::DTP_RESULT_DeleteFileFailure;
    const std::optional<std::string> path = request.WritablePathAt(12, failure);
    if (!path) {
        return;
    }
    // FTW_DEPTH visits the contents before their folder, which must be empty to be removed;
    // FTW_PHYS keeps the walk from following symbolic links, so a link goes and its target stays.
    // After a failure, entries already removed stay removed.
    if (m_folder.IsStorageRoot(*path) ||
        nftw(path->c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) != 0) {
        request.Answer(failure);
        return;
    }
    request.Answer(dtp::DTP_RESULT_Success);
}

void FileRequests::DeleteFile(ServiceRequest& request) const {
    const DWORD failure = dtp::DTP_RESULT_DeleteFileFailure;
    const std::optional<std::string> path = request.WritablePathAt(12, failure);
    if (path) {
        request.Answer(unlink(path->c_str()) == 0 ? 0 : failure);
    }
}

void FileRequests::CopyFile(ServiceRequest& request) const {
    const DWORD failure = dtp::DTP_RESULT_CopyFileFailure;
    const auto paths = request.SourceAndTarget(failure, false);
    if (!paths) {
        return;
    }
    const auto& [from, to] = *paths;
    const bool failIfExists = request.Type() == dtp::DTP_CopyFileFailIfExists;
    request.Answer(CopyContents(from, to, failIfExists) ? 0 : failure);
}

void FileRequests::MoveFile(ServiceRequest& request) const {
    const DWORD failure = dtp::DTP_RESULT_MoveFileFailure;
    const auto paths = request.SourceAndTarget(failure, true);
    if (!paths) {
        return;
    }
    const auto& [from, to] = *paths;
    struct stat info {};
    // rename would replace an existing target, so lstat looks for one first. Paths that differ
    // only in case skip that test, so that "Song.mp3" can become "song.mp3".
    const bool sameEntry = strcasecmp(from.c_str(), to.c_str()) == 0;
    if (m_folder.IsStorageRoot(from) || (!sameEntry && lstat(to.c_str(), &info) == 0) ||
        rename(from.c_str(), to.c_str()) != 0) {
        request.Answer(failure);
        return;
    }
    request.Answer(dtp::DTP_RESULT_Success);
}

void FileRequests::GetFileAttributesEx(ServiceRequest& request) const {
    const DWORD failure = dtp::DTP_RESULT_GetFileAttributesExFailure;
    const std::optional<std::string> path = request.PathAt(12, failure);
    if (!path) {
        return;
    }
    struct stat info {};
    if (lstat(path->c_str(), &info) != 0) {
        request.Answer(failure);
        return;
    }
    // Attributes needs the bare name, because a leading dot sets the hidden flag.
    request.AnswerPayload(
        Block(FolderListing::Attributes(path->substr(path->rfind('/') + 1), info)));
}

void FileRequests::GetDiskFreeSpace(ServiceRequest& request) const {
    // The length is tested before byte 12 is read. An absent or empty path asks about the flash
    // disk.
    const bool hasPath = request.Length() > 12 && request.Bytes()[12] != 0;
    const std::optional<std::string> path =
        hasPath ? request.PathAt(12, dtp::DTP_RESULT_GetDiskFreeSpaceFailure)
                : std::optional<std::string>(m_folder.Root() + "/" + kFlashDisk);
    if (!path) {
        return;
    }
    const std::optional<std::uint64_t> freeBytes = m_folder.FreeSpace(*path);
    if (!freeBytes) {
        request.Answer(dtp::DTP_RESULT_GetDiskFreeSpaceFailure);
        return;
    }
    request.AnswerPayload(Block(*freeBytes));
}

} // namespace sim

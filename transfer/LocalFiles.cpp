// The local file helpers on POSIX, and the device-form path helpers.
#include "transfer/LocalFiles.h"

#include "platform/FileTime.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Lists, names, moves, deletes and measures what lies on the PC's file systems through POSIX
// calls, and does plain string work on device paths. A listing runs from readdir through
// ReadEntry, which turns a stat result into a WIN32_FIND_DATAA record, and ends in SortByName.
// Sorting, InsertSortedByName and NameExists all rest on CompareNoCase, so an array must already
// be in that order before an entry is inserted. ListDriveFolders supplies both the drive list and
// the tops at which LocalParentFolder stops climbing.
void AddTrailingSeparator(std::string& path, char separator) {
    // Multibyte-safe: in the locale's character sets a separator byte never occurs
    // inside another character.
    while (!path.empty() && path.back() == separator) {
        path.pop_back();
    }
    path.push_back(separator);
}

// Reads the next character of `text`; a byte that does not start a character
// counts as a character of its own, above every real one.
wint_t NextCharacter(const char*& text, std::mbstate_t& state) {
    wchar_t character = 0;
    const std::size_t used = std::mbrtowc(&character, text, MB_CUR_MAX, &state);
    if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
        // After a failed conversion the state is unspecified or half way through a character, so
        // it is cleared before the next byte.
        state = std::mbstate_t{};
        // Unicode ends at 0x10FFFF, so a stray byte 0xE9 becomes 0x1100E9, and two different stray
        // bytes stay different.
        return static_cast<wint_t>(0x110000 + static_cast<unsigned char>(*text++));
    }
    text += used == 0 ? 1 : used;
    return std::towlower(static_cast<wint_t>(character));
}

std::string UserName() {
    if (const char* user = std::getenv("USER"); user && *user) {
        return user;
    }
    if (const passwd* entry = getpwuid(getuid())) {
        return entry->pw_name;
    }
    return {};
}

std::string HomeFolder() {
    // Only an absolute HOME counts; a relative one would change meaning with the working
    // directory.
    if (const char* home = std::getenv("HOME"); home && *home == '/') {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid())) {
        return entry->pw_dir;
    }
    return {};
}

// The sub-folders of `base` that are mount points (on another file system).
void AppendMountedVolumes(const std::string& base, std::vector<std::string>& folders) {
    struct stat baseInfo {};
    DIR* dir = opendir(base.c_str());
    if (!dir) {
        return;
    }
    if (fstat(dirfd(dir), &baseInfo) != 0) {
        closedir(dir);
        return;
    }
    std::vector<std::string> found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat info {};
        if (name == "." || name == ".." ||
            fstatat(dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        // A mount point reports the device number of the file system mounted on it, while a plain
        // folder shares the number of `base`. Because links are not followed above, a link to
        // another disk does not pass for a mount.
        if (S_ISDIR(info.st_mode) && info.st_dev != baseInfo.st_dev) {
            found.push_back(base + "/" + name + "/");
        }
    }
    closedir(dir);
    // readdir promises no order. Only the new folders are sorted, so what `folders` already held
    // keeps its place in front.
    std::sort(found.begin(), found.end());
    folders.insert(folders.end(), found.begin(), found.end());
}

WIN32_FIND_DATAA FolderEntry(const std::string& name) {
    WIN32_FIND_DATAA entry{};
    entry.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    std::snprintf(entry.cFileName, sizeof(entry.cFileName), "%s", name.c_str());
    return entry;
}

bool ReadOnly(int dirFd, const char* name, const struct stat& info) {
    // The mode bits come first because an access check lets root write even to a 0444 file. A 0644
    // file owned by someone else passes the first test, and faccessat then finds it read-only, as
    // it does on a read-only mount.
    return (info.st_mode & 0222) == 0 || faccessat(dirFd, name, W_OK, 0) != 0;
}

// The entry of `name` in the open folder; false for one that vanished or whose
// name does not fit the record.
bool ReadEntry(int dirFd, const char* name, WIN32_FIND_DATAA& entry) {
    // The field must also hold the terminating null, hence >= and not >.
    if (std::strlen(name) >= sizeof(entry.cFileName)) {
        return false;
    }
    struct stat info {};
    // A symbolic link shows what it points to; a broken one shows as itself.
    if (fstatat(dirFd, name, &info, 0) != 0 &&
        fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    entry = WIN32_FIND_DATAA{};
    if (S_ISDIR(info.st_mode)) {
        entry.dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
    }
    if (ReadOnly(dirFd, name, info)) {
        entry.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    }
    entry.ftLastWriteTime = platform::FileTimeFromUnix(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    entry.ftLastAccessTime = platform::FileTimeFromUnix(info.st_atim.tv_sec, info.st_atim.tv_nsec);
    // POSIX stat has no creation time, so the last write stands in for it.
    entry.ftCreationTime = entry.ftLastWriteTime;
    if (!S_ISDIR(info.st_mode)) {
        const auto size = static_cast<std::uint64_t>(info.st_size);
        // The size is split into two 32-bit halves: 5368709120 bytes (5 GiB) gives high 1 and low
        // 1073741824. Folders keep the zeros of the fresh record.
        entry.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        entry.nFileSizeLow = static_cast<DWORD>(size);
    }
    std::memcpy(entry.cFileName, name, std::strlen(name) + 1);
    return true;
}

bool NameLess(const FileEntry& left, const FileEntry& right) {
    return CompareNoCase(left.Name(), right.Name()) < 0;
}

// Deletes `name` in the folder `parentFd` with everything below it, opening each
// level without following links.
bool DeleteTreeAt(int parentFd, const char* name) {
    // With O_NOFOLLOW the open fails if `name` is a link, so the walk cannot leave the tree
    // through one.
    const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Entries can only be removed from a folder that its owner may write and search. The result is
    // not checked, because entries that stay behind make the final removal fail.
    fchmod(fd, S_IRWXU);
    DIR* dir = fdopendir(fd);
    if (!dir) {
        // The descriptor still belongs to this function when fdopendir fails; after success
        // closedir closes it.
        close(fd);
        return false;
    }
    bool ok = true;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        struct stat info {};
        if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // Neither a failed look here nor a failed unlink below is recorded. An entry that is
            // still there keeps the folder from being empty, so AT_REMOVEDIR fails and the result
            // is false; one that vanished meanwhile does no harm.
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (!DeleteTreeAt(fd, entry->d_name)) {
                ok = false;
                // The walk stops at the first sub-folder that cannot be removed; what was deleted
                // before it stays deleted.
                break;
            }
        } else {
            unlinkat(fd, entry->d_name, 0);
        }
    }
    closedir(dir);
    return ok && unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

} // namespace

FileEntry::FileEntry(const WIN32_FIND_DATAA& record, const std::string& name)
    : WIN32_FIND_DATAA(record) {
    // Strictly smaller, since the copy takes the terminating null along.
    if (name.size() < sizeof(cFileName)) {
        std::memcpy(cFileName, name.c_str(), name.size() + 1);
    } else {
        cFileName[0] = '\0';
        longName = name;
    }
}

int CompareNoCase(const char* left, const char* right) {
    std::mbstate_t leftState{};
    std::mbstate_t rightState{};
    while (*left && *right) {
        const wint_t a = NextCharacter(left, leftState);
        const wint_t b = NextCharacter(right, rightState);
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    // At least one name has ended here, and the shorter one sorts first: "ab" against "abc" gives
    // 0 - 1 = -1, and two ended names give 0.
    return (*left != 0) - (*right != 0);
}

void AddTrailingBackslash(std::string& path) {
    AddTrailingSeparator(path, '\\');
}

std::string ParentFolder(const std::string& path) {
    std::string parent = path;
    AddTrailingBackslash(parent);
    // A single backslash means the root or a bare name such as "Music", and neither has a parent
    // to name.
    if (parent.find('\\') == parent.rfind('\\')) {
        return {};
    }
    parent.pop_back();
    // "\Music\Live" is now without its last backslash, and cutting behind the one before leaves
    // "\Music\".
    parent.erase(parent.rfind('\\') + 1);
    AddTrailingBackslash(parent);
    return parent;
}

void AddTrailingSlash(std::string& path) {
    AddTrailingSeparator(path, '/');
}

std::string LocalParentFolder(const std::string& path) {
    std::string folder = path;
    AddTrailingSlash(folder);
    const std::vector<std::string> drives = ListDriveFolders();
    // Both sides end in exactly one "/", so plain equality is enough. Going up from the home
    // folder therefore leads to the drive list, not to the folder that holds all homes.
    if (std::find(drives.begin(), drives.end(), folder) != drives.end()) {
        return {};
    }
    folder.pop_back();
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    // "/srv/data" becomes "/srv/"; a relative name without a slash has already returned empty.
    folder.erase(slash + 1);
    return folder;
}

std::vector<std::string> ListDriveFolders() {
    std::vector<std::string> folders{"/"};
    std::string home = HomeFolder();
    if (!home.empty()) {
        AddTrailingSlash(home);
        // A home of "/" would list the root twice.
        if (home != "/") {
            folders.push_back(home);
        }
    }
    const std::string user = UserName();
    if (!user.empty()) {
        AppendMountedVolumes("/media/" + user, folders);
        AppendMountedVolumes("/run/media/" + user, folders);
    }
    return folders;
}

void ListDrives(EntryArray& folders, EntryArray& files) {
    ListDrives(ListDriveFolders(), folders, files);
}

void ListDrives(const std::vector<std::string>& drives, EntryArray& folders, EntryArray& files) {
    folders.clear();
    files.clear();
    for (const std::string& drive : drives) {
        // A longer path is left out, as FolderEntry would cut it to a name that no longer leads to
        // the folder.
        if (drive.size() < MAX_PATH) {
            folders.push_back(FolderEntry(drive));
        }
    }
}

void ListLocalFolder(const std::string& folder, EntryArray& folders, EntryArray& files) {
    folders.clear();
    files.clear();
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return;
    }
    while (const dirent* found = readdir(dir)) {
        WIN32_FIND_DATAA entry;
        // The test for a leading dot also drops "." and "..".
        if (found->d_name[0] == '.' || !ReadEntry(dirfd(dir), found->d_name, entry)) {
            continue;
        }
        (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? folders : files).push_back(entry);
    }
    closedir(dir);
    SortByName(folders);
    SortByName(files);
}

std::size_t InsertSortedByName(EntryArray& entries, const FileEntry& entry) {
    // upper_bound puts equal names after those already there: "b" put into "a", "B", "c" gets
    // index 2.
    const auto place = std::upper_bound(entries.begin(), entries.end(), entry, NameLess);
    // The index is taken before the insertion, which may move the array and invalidate `place`.
    const auto index = static_cast<std::size_t>(place - entries.begin());
    entries.insert(place, entry);
    return index;
}

void SortByName(EntryArray& entries) {
    // The stable sort keeps names that differ only in case in their order of arrival.
    std::stable_sort(entries.begin(), entries.end(), NameLess);
}

bool NameExists(const char* name, const EntryArray& entries) {
    return std::any_of(entries.begin(), entries.end(), [name](const FileEntry& entry) {
        return CompareNoCase(entry.Name(), name) == 0;
    });
}

bool DeleteTree(const std::string& folder) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const std::size_t slash = path.rfind('/');
    // "/srv/data/" splits into parent "/srv/" and name "data"; a bare "data" is looked up in the
    // working directory.
    const std::string parent = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "/" leaves an empty name, so the root is refused along with "." and "..".
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    const int parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) {
        return false;
    }
    struct stat info {};
    bool removed = false;
    if (fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        // A link is unlinked itself. A plain file goes to DeleteTreeAt, whose O_DIRECTORY open
        // fails, so the result is false.
        removed = S_ISLNK(info.st_mode) ? unlinkat(parentFd, name.c_str(), 0) == 0
                                        : DeleteTreeAt(parentFd, name.c_str());
    }
    close(parentFd);
    return removed;
}

FileNameCheck ValidateFileName(const std::string& name) {
    if (name.empty()) {
        return FILE_NAME_EMPTY;
    }
    // The limit counts bytes, not characters: 85 three-byte characters (255 bytes) fit, 86 do not.
    if (name.size() > 255) {
        return FILE_NAME_TOO_LONG;
    }
    if (name.find_first_of("\\\":*?<>|/") != std::string::npos) {
        return FILE_NAME_BAD_CHARACTER;
    }
    if (name.rfind('.') == 0) {
        return FILE_NAME_DOT_FIRST;
    }
    return FILE_NAME_VALID;
}

bool MoveLocalEntry(const std::string& from, const std::string& to) {
    // The kernel checks the target and renames in one step, so no entry can appear in between.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // These two codes mean that the flag is not supported; others, such as EEXIST, are real
    // refusals.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system that cannot refuse to replace: look first.
    struct stat info {};
    // Only ENOENT shows that the target is free; after another error its state is unknown, so
    // nothing is moved.
    if (lstat(to.c_str(), &info) == 0 || errno != ENOENT) {
        return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
}

bool DeleteLocalFile(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        return false;
    }
    // unlink asks for write permission on the folder, not the file, so read-only files need this
    // test. Links are exempt because faccessat would judge their target.
    if (!S_ISLNK(info.st_mode) && ReadOnly(AT_FDCWD, path.c_str(), info)) {
        return false;
    }
    return unlink(path.c_str()) == 0;
}

bool CreateLocalFolder(const std::string& path) {
    return mkdir(path.c_str(), 0777) == 0;
}

std::uint64_t GetLocalFreeSpace(const std::string& path) {
    for (const std::string& candidate : {path, std::string("/")}) {
        struct statvfs info {};
        if (statvfs(candidate.c_str(), &info) == 0) {
            // f_bavail leaves out blocks reserved for root and counts in units of f_frsize: 1000
            // blocks of 4096 give 4096000 bytes. The cast comes first so that the product is
            // computed in 64 bits.
            return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
        }
    }
    return 0;
}

std::string FormatSize(std::uint64_t bytes) {
    static const char* const units[] = {"B", "KB", "MB", "GB"};
    std::size_t unit = 0;
    std::uint64_t value = bytes;
    std::uint64_t remainder = 0;
    // Stopping at the last unit lets large values grow there, so 2 TiB reads "2048GB".
    while (value >= 1024 && unit < 3) {
        remainder = value % 1024;
        value /= 1024;
        ++unit;
    }
    // Hundredths come from the last division only and are cut, not rounded: 1536 leaves 512, and
    // 51200 / 1024 = 50 gives "1.50KB"; 1029 leaves 5, which gives 0 and the short form "1KB".
    const std::uint64_t fraction = remainder * 100 / 1024;
    char text[64];
    if (fraction == 0) {
        std::snprintf(text, sizeof(text), "%llu%s", static_cast<unsigned long long>(value),
                      units[unit]);
    } else {
        std::snprintf(text, sizeof(text), "%llu.%02llu%s", static_cast<unsigned long long>(value),
                      static_cast<unsigned long long>(fraction), units[unit]);
    }
    return text;
}

std::string FormatFileTime(const SYSTEMTIME& time) {
    char text[64];
    std::snprintf(text, sizeof(text), "%d-%d-%d %d:%d", time.wDay, time.wMonth, time.wYear,
                  time.wHour, time.wMinute);
    return text;
}

bool StoredFileTime(const FILETIME& time, SYSTEMTIME& fields) {
    return platform::FileTimeToSystemTime(time, fields);
}

bool LocalFileTime(const FILETIME& time, SYSTEMTIME& fields) {
    return platform::FileTimeToLocalSystemTime(time, fields);
}

// The device's file system in the mount's terms: attributes, listings, folders,
// renames and free space.
#include "mount/DeviceFs.h"

#include "mount/MountPath.h"
#include "platform/FileTime.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <strings.h>
#include <unistd.h>

namespace mount {
namespace {

constexpr auto kListingLife = std::chrono::seconds(2);
// How long a storage found write-protected is taken to stay so.
constexpr auto kReadOnlyMemory = std::chrono::seconds(10);
constexpr unsigned long kBlock = 4096;
// The size programs read and write the device's files in: large pieces keep
// the kernel's round trips to the mount few.
constexpr blksize_t kIoSize = 1024 * 1024;
constexpr char kFlashDisk[] = "\\My Flash Disk";
constexpr char kProbeName[] = "~kivo-mount-probe";

std::string SearchOf(const std::string& folder) {
    return copy::JoinDevicePath(folder, "*.*");
}

// "\Storage Card" of "\Storage Card\MP3\a.mp3".
std::string StorageOf(const std::string& devicePath) {
    const std::size_t end = devicePath.find('\\', 1);
    return end == std::string::npos ? devicePath : devicePath.substr(0, end);
}

bool IsFolder(const WIN32_FIND_DATAA& entry) {
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::uint64_t SizeOf(const WIN32_FIND_DATAA& entry) {
    return (static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
}

timespec TimeOf(const FILETIME& time) {
    return timespec{platform::UnixFromFileTime(time), 0};
}

void FillStat(const WIN32_FIND_DATAA& entry, struct stat& info) {
    info = {};
    const bool readOnly = (entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (IsFolder(entry)) {
        info.st_mode = S_IFDIR | 0755;
        info.st_nlink = 2;
    } else {
        info.st_mode = S_IFREG | (readOnly ? 0444 : 0644);
        info.st_nlink = 1;
        info.st_size = static_cast<off_t>(SizeOf(entry));
        info.st_blocks = (info.st_size + 511) / 512;
    }
    info.st_blksize = kIoSize;
    info.st_uid = getuid();
    info.st_gid = getgid();
    info.st_mtim = TimeOf(entry.ftLastWriteTime);
    info.st_ctim = info.st_mtim;
    info.st_atim = TimeOf(entry.ftLastAccessTime);
}

// The device's root has no entry of its own: it bears the time of the mount.
void FillRootStat(struct stat& info, std::time_t mounted) {
    info = {};
    info.st_mode = S_IFDIR | 0755;
    info.st_nlink = 2;
    info.st_uid = getuid();
    info.st_gid = getgid();
    info.st_blksize = kIoSize;
    info.st_mtim = timespec{mounted, 0};
    info.st_ctim = info.st_mtim;
    info.st_atim = info.st_mtim;
}

// Whether the device can hold the last name of `devicePath`.
bool NameFits(const std::string& devicePath) {
    std::string why;
    return copy::IsDeviceName(copy::DeviceBaseName(devicePath), why);
}

} // namespace

DeviceFs::DeviceFs() : m_listings(kListingLife), m_mounted(std::time(nullptr)) {}

void DeviceFs::Start() {
    int error = 0;
    auto device = m_link.Acquire(error);
}

int DeviceFs::List(const std::string& folder, Entries& entries) {
    if (!dtp::IsDevicePresent()) {
        // Unplugged: what was listed before is no longer there to use.
        return -EIO;
    }
    if (auto cached = m_listings.Find(folder)) {
        entries = std::move(*cached);
        return 0;
    }
    if (auto stale = m_listings.Find(folder, true); stale && m_link.Busy()) {
        // A transfer holds the device: an older listing answers meanwhile.
        entries = std::move(*stale);
        return 0;
    }
    int error = 0;
    auto device = m_link.Acquire(error);
    if (error != 0) {
        return error;
    }
    if (!m_link.FindEntries(SearchOf(folder), entries)) {
        return m_link.LinkLost() ? m_link.Failure() : -ENOENT;
    }
    std::erase_if(entries, [&](const WIN32_FIND_DATAA& entry) {
        return IsArriving(copy::JoinDevicePath(folder, entry.cFileName));
    });
    m_listings.Keep(folder, entries);
    return 0;
}

int DeviceFs::Find(const std::string& devicePath, WIN32_FIND_DATAA& entry) {
    Entries entries;
    if (const int error = List(FolderOf(devicePath), entries); error != 0) {
        return error;
    }
    const WIN32_FIND_DATAA* found = ListingCache::Entry(entries, copy::DeviceBaseName(devicePath));
    if (found == nullptr) {
        return -ENOENT;
    }
    entry = *found;
    return 0;
}

int DeviceFs::GetAttr(const std::string& path, struct stat& info) {
    std::string devicePath;
    if (!ToDevicePath(path, devicePath)) {
        return -ENOENT;
    }
    if (devicePath == "\\") {
        FillRootStat(info, m_mounted);
        return 0;
    }
    const std::shared_ptr<OpenFile> pending = PendingFile(devicePath);
    WIN32_FIND_DATAA entry{};
    const int error = Find(devicePath, entry);
    if (error != 0 && pending == nullptr) {
        return error;
    }
    FillStat(entry, info);
    if (pending != nullptr) {
        // A file being written has the size of what was written so far.
        info.st_mode = S_IFREG | 0644;
        info.st_size = static_cast<off_t>(pending->StagedSize());
    }
    return 0;
}

int DeviceFs::ReadDir(const std::string& path,
                      const std::function<void(const std::string&, const struct stat&)>& add) {
    std::string folder;
    if (!ToDevicePath(path, folder)) {
        return -ENOENT;
    }
    Entries entries;
    if (const int error = List(folder, entries); error != 0) {
        return error;
    }
    for (const WIN32_FIND_DATAA& entry : entries) {
        if (entry.cFileName[0] != '\0') {
            struct stat info {};
            FillStat(entry, info);
            add(entry.cFileName, info);
        }
    }
    return 0;
}

int DeviceFs::ChangeFolder(const std::string& devicePath, const std::function<bool()>& request) {
    int error = 0;
    auto device = m_link.Acquire(error);
    if (error != 0) {
        return error;
    }
    Changed(devicePath);
    return request() ? 0 : ChangeRefused(devicePath, 0);
}

void DeviceFs::Changed(const std::string& devicePath) {
    m_listings.Drop(FolderOf(devicePath));
    m_listings.Drop(devicePath);
}

int DeviceFs::Mkdir(const std::string& path) {
    std::string devicePath;
    if (!ToDevicePath(path, devicePath) || !NameFits(devicePath)) {
        return -EINVAL;
    }
    if (KnownReadOnly(devicePath)) {
        return -EROFS;
    }
    return ChangeFolder(devicePath,
                        [&] { return m_link.RemoteCreateDirectory(devicePath.c_str()); });
}

int DeviceFs::Rmdir(const std::string& path) {
    std::string devicePath;
    if (!ToDevicePath(path, devicePath)) {
        return -ENOENT;
    }
    Entries entries;
    m_listings.Drop(devicePath);
    if (const int error = List(devicePath, entries); error != 0) {
        return error;
    }
    if (!entries.empty()) {
        return -ENOTEMPTY;
    }
    return ChangeFolder(devicePath,
                        [&] { return m_link.RemoteDeleteDirectory(devicePath.c_str()); });
}

int DeviceFs::Unlink(const std::string& path) {
    std::string devicePath;
    if (!ToDevicePath(path, devicePath)) {
        return -ENOENT;
    }
    const std::shared_ptr<OpenFile> pending = PendingFile(devicePath);
    if (pending != nullptr) {
        pending->Discard();
    }
    int error = 0;
    auto device = m_link.Acquire(error);
    if (error != 0) {
        return error;
    }
    Changed(devicePath);
    if (m_link.RemoteDeleteFile(devicePath.c_str())) {
        return 0;
    }
    if (pending != nullptr && !pending->OnDevice() && !m_link.LinkLost()) {
        // Staged but never sent: it was never on the device.
        return 0;
    }
    return ChangeRefused(devicePath, 0);
}

int DeviceFs::Rename(const std::string& from, const std::string& to, bool noReplace) {
    std::string source;
    std::string target;
    if (!ToDevicePath(from, source)) {
        return -ENOENT;
    }
    if (!ToDevicePath(to, target) || !NameFits(target)) {
        return -EINVAL;
    }
    WIN32_FIND_DATAA existing{};
    const int found = Find(target, existing);
    if (found != 0 && found != -ENOENT) {
        return found;
    }
    // A name that differs in case only is the same entry to the device.
    const bool sameEntry =
        FolderOf(source) == FolderOf(target) &&
        strcasecmp(copy::DeviceBaseName(source).c_str(), copy::DeviceBaseName(target).c_str()) == 0;
    if (found == 0 && !sameEntry && noReplace) {
        return -EEXIST;
    }
    int error = 0;
    auto device = m_link.Acquire(error);
    if (error != 0) {
        return error;
    }
    Changed(source);
    Changed(target);
    if (found == 0 && !sameEntry) {
        return MoveOver(source, target, existing);
    }
    if (found == 0) {
        return ChangeCase(source, target);
    }
    return m_link.RemoteMoveFile(source.c_str(), target.c_str()) ? 0 : ChangeRefused(target, 0);
}

// A device that finds names whatever their case may take a move to the same
// name in other letters for a move onto itself: the entry goes by a name of
// its own on the way.
int DeviceFs::ChangeCase(const std::string& from, const std::string& to) {
    const std::string between =
        copy::JoinDevicePath(FolderOf(to), copy::UploadJournal::NewTemporaryName());
    return MoveAsideFirst(from, between, between, to);
}

// Moves `first` to `aside`, then `from` to `to`; when the second move fails,
// the first is undone.
int DeviceFs::MoveAsideFirst(const std::string& first, const std::string& aside,
                             const std::string& from, const std::string& to) {
    if (!m_link.RemoteMoveFile(first.c_str(), aside.c_str())) {
        return ChangeRefused(first, 0);
    }
    if (!m_link.RemoteMoveFile(from.c_str(), to.c_str())) {
        const int error = ChangeRefused(to, 0);
        m_link.RemoteMoveFile(aside.c_str(), first.c_str());
        return error;
    }
    return 0;
}

int DeviceFs::MoveOver(const std::string& from, const std::string& to,
                       const WIN32_FIND_DATAA& target) {
    if (IsFolder(target)) {
        // Only an empty folder may be replaced, and only by a folder.
        Entries entries;
        if (!m_link.FindEntries(SearchOf(to), entries)) {
            return m_link.Failure();
        }
        if (!entries.empty()) {
            return -ENOTEMPTY;
        }
        if (!m_link.RemoteDeleteDirectory(to.c_str())) {
            return ChangeRefused(to, 0);
        }
        return m_link.RemoteMoveFile(from.c_str(), to.c_str()) ? 0 : ChangeRefused(to, 0);
    }
    // The device's move refuses an existing target: the old file steps aside
    // first and comes back if the move fails, so that it is never lost.
    const std::string aside =
        copy::JoinDevicePath(FolderOf(to), copy::UploadJournal::NewTemporaryName());
    const int error = MoveAsideFirst(to, aside, from, to);
    if (error == 0) {
        m_link.RemoteDeleteFile(aside.c_str());
    }
    return error;
}

int DeviceFs::StatFs(const std::string& path, struct statvfs& info) {
    std::string devicePath;
    if (!ToDevicePath(path, devicePath)) {
        return -ENOENT;
    }
    const std::string storage = devicePath == "\\" ? kFlashDisk : StorageOf(devicePath);
    int error = 0;
    auto device = m_link.Acquire(error);
    if (error != 0) {
        return error;
    }
    std::uint64_t freeBytes = 0;
    if (!m_link.RemoteGetDiskFreeSpace((storage + "\\").c_str(), freeBytes)) {
        return m_link.Failure();
    }
    info = {};
    info.f_bsize = kBlock;
    info.f_frsize = kBlock;
    // The device tells its free space only: the storage shows as all free.
    info.f_blocks = freeBytes / kBlock;
    info.f_bfree = info.f_blocks;
    info.f_bavail = info.f_blocks;
    info.f_namemax = MAX_PATH - 1;
    return 0;
}

std::uint64_t DeviceFs::FreeSpace(const std::string& devicePath) {
    int error = 0;
    auto device = m_link.Acquire(error);
    std::uint64_t freeBytes = 0;
    if (error != 0 ||
        !m_link.RemoteGetDiskFreeSpace((FolderOf(devicePath) + "\\").c_str(), freeBytes)) {
        // A device that cannot tell is tried; its refusal says the rest.
        return ~std::uint64_t{0};
    }
    return freeBytes;
}

int DeviceFs::ChangeRefused(const std::string& devicePath, std::uint64_t bytes) {
    if (m_link.LinkLost()) {
        return m_link.Failure();
    }
    const int refusal = m_link.Failure();
    if (refusal == -ENOENT || refusal == -EEXIST || refusal == -ENOSPC || refusal == -EINVAL) {
        return refusal;
    }
    std::uint64_t freeBytes = 0;
    if (bytes > 0 &&
        m_link.RemoteGetDiskFreeSpace((FolderOf(devicePath) + "\\").c_str(), freeBytes) &&
        freeBytes < bytes) {
        return -ENOSPC;
    }
    if (devicePath.find('\\', 1) != std::string::npos && !StorageWritable(devicePath)) {
        return -EROFS;
    }
    return refusal;
}

// With the link held: whether the storage of `devicePath` takes a new folder.
// The device's refusals do not tell a write-protected card from other causes.
bool DeviceFs::StorageWritable(const std::string& devicePath) {
    const std::string storage = StorageOf(devicePath);
    const std::string probe = copy::JoinDevicePath(storage, kProbeName);
    if (m_link.RemoteCreateDirectory(probe.c_str())) {
        m_link.RemoteDeleteDirectory(probe.c_str());
        return true;
    }
    if (m_link.LinkLost() || m_link.Failure() == -EEXIST) {
        m_link.RemoteDeleteDirectory(probe.c_str());
        return true;
    }
    std::lock_guard lock(m_readOnlyLock);
    m_readOnly[storage] = std::chrono::steady_clock::now();
    return false;
}

bool DeviceFs::KnownReadOnly(const std::string& devicePath) {
    std::lock_guard lock(m_readOnlyLock);
    const auto found = m_readOnly.find(StorageOf(devicePath));
    return found != m_readOnly.end() &&
           std::chrono::steady_clock::now() - found->second < kReadOnlyMemory;
}

} // namespace mount

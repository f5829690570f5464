// mount::DeviceFs: the device's file system as the mount's operations see it,
// in paths of the mount ("/My Flash Disk/MP3/a.mp3") and negative errno results.
// It lists folders through the listing cache, keeps the open files, turns the
// device's refusals into the errors a program expects (EINVAL for a name the
// device cannot hold, ENOSPC when it is full, EROFS on a write-protected card,
// EIO while it is gone) and drops what it cached of every folder it changes.
#pragma once

#include "mount/DeviceLink.h"
#include "mount/ListingCache.h"
#include "mount/OpenFile.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <vector>

namespace mount {

class DeviceFs {
public:
    DeviceFs();

    // Connects to the device, so the mount holds it from the start.
    void Start();

    int GetAttr(const std::string& path, struct stat& info);
    // Calls `add` with each name of the folder and what is known of it.
    int ReadDir(const std::string& path,
                const std::function<void(const std::string&, const struct stat&)>& add);
    int Mkdir(const std::string& path);
    int Rmdir(const std::string& path);
    int Unlink(const std::string& path);
    int Rename(const std::string& from, const std::string& to, bool noReplace);
    int Truncate(const std::string& path, std::uint64_t size);
    int StatFs(const std::string& path, struct statvfs& info);

    // Opens a file; `handle` names it in the calls that follow.
    int Open(const std::string& path, int flags, std::uint64_t& handle);
    int Create(const std::string& path, std::uint64_t& handle);
    int Read(std::uint64_t handle, char* buffer, std::size_t size, off_t offset);
    int Write(std::uint64_t handle, const char* buffer, std::size_t size, off_t offset);
    int TruncateOpen(std::uint64_t handle, std::uint64_t size);
    // Sends a changed file to the device (close and fsync).
    int Flush(std::uint64_t handle);
    int Release(std::uint64_t handle);

private:
    using Entries = ListingCache::Entries;

    int List(const std::string& folder, Entries& entries);
    int Find(const std::string& devicePath, WIN32_FIND_DATAA& entry);
    std::shared_ptr<OpenFile> Handle(std::uint64_t handle);
    std::shared_ptr<OpenFile> PendingFile(const std::string& devicePath);
    std::uint64_t Keep(std::shared_ptr<OpenFile> file);
    int Send(OpenFile& file);
    // Notes the temporary a file is being sent under, which listings leave out
    // until the file has its name.
    void Arriving(const std::string& temporary, bool arriving);
    bool IsArriving(const std::string& devicePath);
    // With the link held, after a refused change of `devicePath` that needed
    // `bytes` of room: why, as a negative errno.
    int ChangeRefused(const std::string& devicePath, std::uint64_t bytes);
    bool StorageWritable(const std::string& devicePath);
    bool KnownReadOnly(const std::string& devicePath);
    std::uint64_t FreeSpace(const std::string& devicePath);
    int ChangeCase(const std::string& from, const std::string& to);
    int MoveAsideFirst(const std::string& first, const std::string& aside, const std::string& from,
                       const std::string& to);
    int MoveOver(const std::string& from, const std::string& to, const WIN32_FIND_DATAA& target);
    void Changed(const std::string& devicePath);
    // Sends one request that creates or removes a folder, with the device held.
    int ChangeFolder(const std::string& devicePath, const std::function<bool()>& request);

    DeviceLink m_link;
    ListingCache m_listings;
    std::mutex m_filesLock;
    std::map<std::uint64_t, std::shared_ptr<OpenFile>> m_files;
    std::uint64_t m_nextHandle = 1;
    std::set<std::string> m_arriving;
    // Storages found write-protected lately, and when.
    std::mutex m_readOnlyLock;
    std::map<std::string, std::chrono::steady_clock::time_point> m_readOnly;
    const std::time_t m_mounted;
};

} // namespace mount

// The device's file system in the mount's terms: open files, their reads and
// writes, and sending a changed file to the device.
#include "mount/DeviceFs.h"
#include "mount/MountPath.h"

#include <cerrno>
#include <fcntl.h>
#include <strings.h>

namespace mount {
std::shared_ptr<OpenFile> DeviceFs::Handle(std::uint64_t handle) {
    std::lock_guard lock(m_filesLock);
    const auto found = m_files.find(handle);
    return found == m_files.end() ? nullptr : found->second;
}

std::shared_ptr<OpenFile> DeviceFs::PendingFile(const std::string& devicePath) {
    std::lock_guard lock(m_filesLock);
    for (const auto& [handle, file] : m_files) {
        if (file->Staged() && strcasecmp(file->DevicePath().c_str(), devicePath.c_str()) == 0) {
            return file;
        }
    }
    return nullptr;
}

std::uint64_t DeviceFs::Keep(std::shared_ptr<OpenFile> file) {
    std::lock_guard lock(m_filesLock);
    const std::uint64_t handle = m_nextHandle++;
    m_files.emplace(handle, std::move(file));
    return handle;
}

int DeviceFs::Open(const std::string& path, int flags, std::uint64_t& handle) {
    std::string devicePath;
    if (!ToDevicePath(path, devicePath)) {
        return -ENOENT;
    }
    WIN32_FIND_DATAA entry{};
    if (const int error = Find(devicePath, entry); error != 0) {
        return error;
    }
    const std::uint64_t size =
        (static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
    auto file = std::make_shared<OpenFile>(m_link, devicePath, size, true);
    if ((flags & O_ACCMODE) != O_RDONLY || (flags & O_TRUNC) != 0) {
        if (KnownReadOnly(devicePath)) {
            return -EROFS;
        }
        if (const int error = file->Stage((flags & O_TRUNC) != 0); error != 0) {
            return error;
        }
        file->SetRoom(FreeSpace(devicePath));
    }
    handle = Keep(std::move(file));
    return 0;
}

int DeviceFs::Create(const std::string& path, std::uint64_t& handle) {
    std::string devicePath;
    std::string why;
    if (!ToDevicePath(path, devicePath) ||
        !copy::IsDeviceName(copy::DeviceBaseName(devicePath), why)) {
        return -EINVAL;
    }
    if (KnownReadOnly(devicePath)) {
        return -EROFS;
    }
    WIN32_FIND_DATAA entry{};
    const bool exists = Find(devicePath, entry) == 0;
    auto file = std::make_shared<OpenFile>(m_link, devicePath, 0, exists);
    if (const int error = file->Stage(true); error != 0) {
        return error;
    }
    file->SetRoom(FreeSpace(devicePath));
    handle = Keep(std::move(file));
    return 0;
}

int DeviceFs::Read(std::uint64_t handle, char* buffer, std::size_t size, off_t offset) {
    const std::shared_ptr<OpenFile> file = Handle(handle);
    return file == nullptr ? -EBADF : file->Read(buffer, size, offset);
}

int DeviceFs::Write(std::uint64_t handle, const char* buffer, std::size_t size, off_t offset) {
    const std::shared_ptr<OpenFile> file = Handle(handle);
    if (file == nullptr) {
        return -EBADF;
    }
    return file->Write(buffer, size, offset);
}

int DeviceFs::TruncateOpen(std::uint64_t handle, std::uint64_t size) {
    const std::shared_ptr<OpenFile> file = Handle(handle);
    return file == nullptr ? -EBADF : file->Truncate(size);
}

int DeviceFs::Truncate(const std::string& path, std::uint64_t size) {
    std::uint64_t handle = 0;
    if (const int error = Open(path, size == 0 ? O_WRONLY | O_TRUNC : O_RDWR, handle); error != 0) {
        return error;
    }
    int error = TruncateOpen(handle, size);
    if (error == 0) {
        error = Flush(handle);
    }
    Release(handle);
    return error;
}

int DeviceFs::Flush(std::uint64_t handle) {
    const std::shared_ptr<OpenFile> file = Handle(handle);
    if (file == nullptr) {
        return -EBADF;
    }
    if (file->WriteError() != 0) {
        return file->WriteError();
    }
    return file->Dirty() ? Send(*file) : 0;
}

int DeviceFs::Send(OpenFile& file) {
    // The stage is taken before the link, as every other use of both does.
    const auto stage = file.HoldStage();
    int error = 0;
    auto device = m_link.Acquire(error);
    if (error != 0) {
        return error;
    }
    Changed(file.DevicePath());
    copy::UploadJournal journal;
    copy::CopyObserver observer;
    copy::SafeUpload upload(m_link, journal, observer);
    upload.SetSender([&](const std::string&, const std::string& temporary) {
        Arriving(temporary, true);
        const bool sent = file.SendStage(device, temporary);
        Arriving(temporary, false);
        return sent;
    });
    copy::CopyItem item;
    item.target = file.DevicePath();
    item.sourceStamp.exists = true;
    item.sourceStamp.size = file.StagedSize();
    // A new file, too, arrives under a temporary name and takes its own only once
    // whole: an unplug that leaves the device unable to remove a partial copy
    // must not leave it under the file's name.
    item.targetStamp.exists = true;
    std::string problem;
    DWORD code = 0;
    const bool sent = upload.Run(item, copy::CopyOptions(), problem, code);
    // Listed between two pieces, the folder showed the file as it was.
    Changed(file.DevicePath());
    if (sent) {
        file.Sent();
        return 0;
    }
    // The caller hears of the failure once; the stage is not sent again.
    file.Discard();
    return ChangeRefused(file.DevicePath(), file.StagedSize());
}

void DeviceFs::Arriving(const std::string& temporary, bool arriving) {
    std::lock_guard lock(m_filesLock);
    if (arriving) {
        m_arriving.insert(ListingCache::Key(temporary));
    } else {
        m_arriving.erase(ListingCache::Key(temporary));
    }
}

bool DeviceFs::IsArriving(const std::string& devicePath) {
    std::lock_guard lock(m_filesLock);
    return m_arriving.count(ListingCache::Key(devicePath)) != 0;
}

int DeviceFs::Release(std::uint64_t handle) {
    std::shared_ptr<OpenFile> file;
    {
        std::lock_guard lock(m_filesLock);
        const auto found = m_files.find(handle);
        if (found == m_files.end()) {
            return -EBADF;
        }
        file = found->second;
        m_files.erase(found);
    }
    // A file flushed already is sent; one changed since (by a write after its
    // last flush) is sent now, though no one hears of a failure any more.
    const int error = file->Dirty() ? Send(*file) : 0;
    file->Close();
    return error;
}

} // namespace mount

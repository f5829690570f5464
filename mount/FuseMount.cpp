// The FUSE 3 operations of the mount, each a call of DeviceFs.
#define FUSE_USE_VERSION 31
#include "mount/FuseMount.h"

#include "mount/DeviceFs.h"

#include <cerrno>
#include <cstring>
#include <fuse.h>

namespace mount {
namespace {

DeviceFs& Fs() {
    return *static_cast<DeviceFs*>(fuse_get_context()->private_data);
}

// How long the kernel may keep what it learnt of names and attributes; the
// device changes only through this mount or while unplugged.
constexpr double kAttributeLife = 1.0;
// The device answers one request at a time: more threads would only wait.
constexpr int kMaxThreads = 8;

void* Init(fuse_conn_info* connection, fuse_config* config) {
    (void)connection;
    config->attr_timeout = kAttributeLife;
    config->entry_timeout = kAttributeLife;
    config->negative_timeout = 0;
    // An open file removed is removed on the device, not renamed to a hidden name.
    config->hard_remove = 1;
    config->use_ino = 0;
    // The device client's threads start here, after FUSE went to the
    // background: its fork would have left them behind.
    auto* fs = new DeviceFs();
    fs->Start();
    return fs;
}

void Destroy(void* fs) {
    delete static_cast<DeviceFs*>(fs);
}

int GetAttr(const char* path, struct stat* info, fuse_file_info*) {
    return Fs().GetAttr(path, *info);
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
    fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return Fs().ReadDir(path, [&](const std::string& name, const struct stat& info) {
        fill(buffer, name.c_str(), &info, 0, static_cast<fuse_fill_dir_flags>(0));
    });
}

int Mkdir(const char* path, mode_t) {
    return Fs().Mkdir(path);
}

int Rmdir(const char* path) {
    return Fs().Rmdir(path);
}

int Unlink(const char* path) {
    return Fs().Unlink(path);
}

int Rename(const char* from, const char* to, unsigned int flags) {
    if ((flags & ~RENAME_NOREPLACE) != 0) {
        return -EINVAL;
    }
    return Fs().Rename(from, to, (flags & RENAME_NOREPLACE) != 0);
}

int Truncate(const char* path, off_t size, fuse_file_info* file) {
    if (size < 0) {
        return -EINVAL;
    }
    const auto bytes = static_cast<std::uint64_t>(size);
    return file != nullptr ? Fs().TruncateOpen(file->fh, bytes) : Fs().Truncate(path, bytes);
}

int Open(const char* path, fuse_file_info* file) {
    std::uint64_t handle = 0;
    const int error = Fs().Open(path, file->flags, handle);
    file->fh = handle;
    return error;
}

int Create(const char* path, mode_t, fuse_file_info* file) {
    std::uint64_t handle = 0;
    const int error = Fs().Create(path, handle);
    file->fh = handle;
    return error;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
    return Fs().Read(file->fh, buffer, size, offset);
}

int Write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* file) {
    return Fs().Write(file->fh, buffer, size, offset);
}

int Flush(const char*, fuse_file_info* file) {
    return Fs().Flush(file->fh);
}

int Fsync(const char*, int, fuse_file_info* file) {
    return Fs().Flush(file->fh);
}

int Release(const char*, fuse_file_info* file) {
    return Fs().Release(file->fh);
}

int StatFs(const char* path, struct statvfs* info) {
    return Fs().StatFs(path, *info);
}

// The device keeps no owners, modes or settable times: these change nothing,
// so that cp, rsync and touch go on.
int Chmod(const char*, mode_t, fuse_file_info*) {
    return 0;
}

int Chown(const char*, uid_t, gid_t, fuse_file_info*) {
    return 0;
}

int Utimens(const char*, const timespec*, fuse_file_info*) {
    return 0;
}

fuse_operations Operations() {
    fuse_operations operations{};
    operations.init = Init;
    operations.destroy = Destroy;
    operations.getattr = GetAttr;
    operations.readdir = ReadDir;
    operations.mkdir = Mkdir;
    operations.rmdir = Rmdir;
    operations.unlink = Unlink;
    operations.rename = Rename;
    operations.truncate = Truncate;
    operations.open = Open;
    operations.create = Create;
    operations.read = Read;
    operations.write = Write;
    operations.flush = Flush;
    operations.fsync = Fsync;
    operations.release = Release;
    operations.statfs = StatFs;
    operations.chmod = Chmod;
    operations.chown = Chown;
    operations.utimens = Utimens;
    return operations;
}

std::vector<std::string> FuseArguments(const MountRequest& request) {
    std::vector<std::string> arguments = {"kivo", request.mountPoint, "-o",
                                          std::string("fsname=") + FuseMount::kVolumeName +
                                              ",subtype=kivo",
                                          // Also keeps FUSE from complaining of its default.
                                          "-o",
                                          "max_threads=" + std::to_string(kMaxThreads) +
                                              ",max_idle_threads=" + std::to_string(kMaxThreads)};
    if (request.foreground) {
        arguments.push_back("-f");
    }
    for (const std::string& option : request.options) {
        arguments.push_back("-o");
        arguments.push_back(option);
    }
    return arguments;
}

} // namespace

int FuseMount::Run(const MountRequest& request) {
    std::vector<std::string> arguments = FuseArguments(request);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const fuse_operations operations = Operations();
    return fuse_main(static_cast<int>(argv.size()) - 1, argv.data(), &operations, nullptr) == 0 ? 0
                                                                                                : 1;
}

} // namespace mount

// The PC pane's places: the desktop's common folders and the mounted media.
#include "transfer/PcPlaces.h"

#include "transfer/LocalFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <algorithm>

namespace {

// File systems that hold no user files: kernel interfaces, memory file systems,
// package images and the automounter's placeholders.
constexpr const char* kPseudoFileSystems[] = {
    "autofs",     "binfmt_misc", "bpf",      "cgroup",   "cgroup2", "configfs",
    "debugfs",    "devpts",      "devtmpfs", "efivarfs", "fusectl", "hugetlbfs",
    "mqueue",     "nsfs",        "overlay",  "proc",     "pstore",  "ramfs",
    "rpc_pipefs", "securityfs",  "squashfs", "sysfs",    "tmpfs",   "tracefs"};

constexpr QStandardPaths::StandardLocation kCommonFolders[] = {QStandardPaths::MusicLocation,
                                                               QStandardPaths::PicturesLocation,
                                                               QStandardPaths::MoviesLocation};

QString WithSlash(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

bool Inside(const QString& folder, const QString& parent) {
    // The slash on `parent` keeps "/media2/disk" from counting as inside "/media". The second test
    // excludes the parent itself.
    return folder.startsWith(WithSlash(parent)) && WithSlash(folder) != WithSlash(parent);
}

void Add(QStringList& places, const QString& folder) {
    const QString place = WithSlash(folder);
    // Since each place gets its slash first, "/mnt/disk" and "/mnt/disk/" count as one.
    if (!places.contains(place)) {
        places << place;
    }
}

} // namespace

bool IsUserVolume(const QString& root, const QByteArray& fileSystem, const QString& home) {
    const bool pseudo = std::any_of(std::begin(kPseudoFileSystems), std::end(kPseudoFileSystems),
                                    [&fileSystem](const char* name) { return fileSystem == name; });
    if (pseudo) {
        return false;
    }
    const QString userRoots[] = {QStringLiteral("/media"), QStringLiteral("/run/media"),
                                 QStringLiteral("/mnt"), home};
    return std::any_of(std::begin(userRoots), std::end(userRoots), [&root](const QString& parent) {
        // Every mount point lies below "/", so a home of "/" would let all of them through; an
        // empty home is skipped for the same reason. A home folder on its own partition is not
        // inside itself and does not count here.
        return !parent.isEmpty() && parent != u"/" && Inside(root, parent);
    });
}

QStringList ListPcPlaces() {
    QStringList places;
    for (const std::string& drive : ListDriveFolders()) {
        Add(places, QString::fromLocal8Bit(drive));
    }
    const QString home = QDir::homePath();
    for (const auto location : kCommonFolders) {
        const QString folder = QStandardPaths::writableLocation(location);
        // Qt may answer with the home folder where the desktop defines no such folder, and it
        // names folders that do not exist; both are passed over.
        if (!folder.isEmpty() && WithSlash(folder) != WithSlash(home) &&
            QFileInfo(folder).isDir()) {
            Add(places, folder);
        }
    }
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() &&
            IsUserVolume(volume.rootPath(), volume.fileSystemType(), home)) {
            // A volume under /media/$USER may already have come from ListDriveFolders; Add drops
            // the repeat, and the volume keeps its earlier place.
            Add(places, volume.rootPath());
        }
    }
    return places;
}

// The PC pane's list of places, shown where the pane has no folder: the file
// system's root, the user's home folder and common folders (Music, Pictures,
// Videos as the desktop names them), and the media the user has mounted.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Whether a mounted volume is one a user would copy to or from: a volume mounted
// under /media, /run/media, /mnt or inside `home`, of a real file system (not
// proc, sysfs, tmpfs, cgroups, squashfs images and the like). `root` is where it
// is mounted, `fileSystem` its type as the mount table names it.
bool IsUserVolume(const QString& root, const QByteArray& fileSystem, const QString& home);

// The places, each a folder path ending in "/", without repeats: "/", the home
// folder, the common folders that exist, then the user's mounted volumes.
QStringList ListPcPlaces();

// Every file of a folder with its bytes, inode and modification time, so that
// a test can tell that a run left the folder exactly as it was.
#pragma once

#include "TempFolder.h"

#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>

namespace contacts::testing {

inline std::map<std::string, std::string> FolderSnapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        struct stat status {};
        stat(entry.path().c_str(), &status);
        files[entry.path().filename().string()] =
            ReadBytes(entry.path().string()) + "|" + std::to_string(status.st_ino) + "|" +
            std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
    }
    return files;
}

} // namespace contacts::testing

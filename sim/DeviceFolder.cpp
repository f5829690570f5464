// Resolving device paths inside the served folder.
#include "sim/DeviceFolder.h"

#include "platform/WinTypes.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <vector>

namespace sim {

// Translates backslash-separated device paths into local paths below one root folder and answers
// questions about them. Resolve matches the path part by part against the entries on disk, then
// lets InsideRoot check where the result leads. The card, read-only and storage root tests compare
// text with m_root and m_card, so they expect paths in the form Resolve returns. IsDeviceFileName
// judges a single name and is not part of Resolve.
bool IsDeviceFileName(const std::string& name) {
    if (name.empty() || name.back() == '.' || name.back() == ' ') {
        return false;
    }
    for (const char c : name) {
        // Without the unsigned cast, UTF-8 bytes above 0x7F could be negative and be taken for
        // control characters.
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("*?:<>|\"/\\", c) != nullptr) {
            return false;
        }
    }
    // Only the part before the first dot counts, so "con.tar.gz" is refused like "CON".
    std::string stem = name.substr(0, name.find('.'));
    for (char& c : stem) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Matches COM1 to COM9 and LPT1 to LPT9; COM0 and COM10 pass.
    const bool numbered = stem.size() == 4 &&
                          (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
                          stem[3] <= '9';
    return !numbered && stem != "CON" && stem != "PRN" && stem != "AUX" && stem != "NUL";
}
namespace {

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

std::vector<std::string> SplitDevicePath(const std::string& devicePath) {
    std::vector<std::string> parts;
    std::string part;
    // The added backslash flushes the last part. Empty parts are dropped, so "\a\\b" gives a and
    // b, and "\" gives none and resolves to the root.
    for (char c : devicePath + "\\") {
        if (c != '\\') {
            part.push_back(c);
        } else if (!part.empty()) {
            parts.push_back(part);
            part.clear();
        }
    }
    return parts;
}

// The entry of `folder` named `name`, matched exactly or else without regard to
// ASCII case; `name` itself when there is none.
std::string MatchName(const std::string& folder, const std::string& name) {
    struct stat info {};
    // lstat looks at the entry itself, so a link with a missing target still counts as an exact
    // match.
    if (lstat((folder + "/" + name).c_str(), &info) == 0) {
        return name;
    }
    std::string found = name;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (strcasecmp(entry->d_name, name.c_str()) == 0) {
                found = entry->d_name;
                break;
            }
        }
        closedir(dir);
    }
    return found;
}

} // namespace

// RealPath resolves links in the root once, so that InsideRoot can compare resolved paths as text.
// Members are initialised in the order of their declaration, so m_root has to be declared before
// m_card.
DeviceFolder::DeviceFolder(std::string root, bool noCard, bool cardReadOnly)
    : m_root(RealPath(root)), m_card(m_root + "/" + kStorageCard), m_noCard(noCard),
      m_cardReadOnly(cardReadOnly) {}

std::optional<std::string> DeviceFolder::Resolve(const std::string& devicePath) const {
    // The device's paths end at MAX_PATH characters; a longer one is refused before
    // any work that grows with its length.
    const auto characters = std::count_if(devicePath.begin(), devicePath.end(),
                                          [](char c) { return (c & 0xC0) != 0x80; });
    // UTF-8 continuation bytes are not counted, so "é" is one character. A path of exactly
    // MAX_PATH characters is already refused.
    if (characters >= MAX_PATH) {
        return std::nullopt;
    }
    std::string local = m_root;
    const std::vector<std::string> parts = SplitDevicePath(devicePath);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part == "." || part == ".." || part.find('/') != std::string::npos) {
            return std::nullopt;
        }
        // Each part is looked up in the folder matched so far. A part that does not exist keeps
        // its given spelling, which lets paths of new files resolve.
        local += "/" + MatchName(local, part);
        // Only the first part can mean the card; a deeper folder of the same name is an ordinary
        // one.
        if (i == 0 && strcasecmp(part.c_str(), kStorageCard) == 0 && !CardPresent()) {
            return std::nullopt;
        }
    }
    if (!InsideRoot(local)) {
        return std::nullopt;
    }
    return local;
}

bool DeviceFolder::InsideRoot(const std::string& localPath) const {
    // The deepest part that exists decides where the path really leads.
    std::string existing = localPath;
    std::string real = RealPath(existing);
    // realpath fails for missing entries, so names are cut off the end until one resolves: with
    // only "a" present, "a/new/x" takes two cuts.
    while (real.empty() && existing.size() > m_root.size()) {
        existing.erase(existing.rfind('/'));
        real = RealPath(existing);
    }
    // The added slash stops a root "/srv/dev" from matching "/srv/device".
    return real == m_root || real.rfind(m_root + "/", 0) == 0;
}

bool DeviceFolder::CardPresent() const {
    struct stat info {};
    // Looked up on each call, so adding or removing the card folder takes effect at once.
    return !m_noCard && stat(m_card.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool DeviceFolder::OnCard(const std::string& localPath) const {
    return localPath == m_card || localPath.rfind(m_card + "/", 0) == 0;
}

bool DeviceFolder::IsReadOnly(const std::string& localPath) const {
    return m_cardReadOnly && OnCard(localPath);
}

void DeviceFolder::SetReportedFreeSpace(std::optional<std::uint64_t> flash,
                                        std::optional<std::uint64_t> card) {
    m_flashFree = flash;
    m_cardFree = card;
}

std::optional<std::uint64_t> DeviceFolder::ReportedFreeSpace(const std::string& localPath) const {
    return OnCard(localPath) ? m_cardFree : m_flashFree;
}

std::optional<std::uint64_t> DeviceFolder::FreeSpace(const std::string& localPath) const {
    struct statvfs info {};
    if (statvfs(localPath.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // A reported value replaces the measured one, even when it is 0. The cast widens the block
    // count before the multiplication.
    return ReportedFreeSpace(localPath).value_or(static_cast<std::uint64_t>(info.f_bavail) *
                                                 info.f_frsize);
}

bool DeviceFolder::IsStorageRoot(const std::string& localPath) const {
    return localPath == m_root || localPath == m_card || localPath == m_root + "/" + kFlashDisk;
}

} // namespace sim

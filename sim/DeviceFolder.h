// sim::DeviceFolder: the device's file system, a local folder. Device paths
// ("\My Flash Disk\MP3\a.mp3") are resolved inside it only: components "." and
// "..", and components holding "/", are refused, names are matched without regard
// to ASCII case, and a resolved path whose existing part leads outside the folder
// through a symbolic link is refused. The storage card is there exactly while its
// folder exists, so that it can be taken out and put back while the device runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

inline constexpr char kFlashDisk[] = "My Flash Disk";
inline constexpr char kStorageCard[] = "Storage Card";

// Whether the device's file system can hold a file or folder of this name (UTF-8):
// not empty, none of * ? : < > | " / \ or a control character, no trailing dot or
// space, and none of the reserved device names CON, PRN, AUX, NUL, COM1 to COM9,
// LPT1 to LPT9, with or without an extension, in any case.
bool IsDeviceFileName(const std::string& name);

class DeviceFolder {
public:
    DeviceFolder(std::string root, bool noCard, bool cardReadOnly);

    const std::string& Root() const { return m_root; }

    // The local path of a device path (UTF-8), or nothing when it is refused.
    // The last component need not exist; its folder must lie inside the root.
    std::optional<std::string> Resolve(const std::string& devicePath) const;
    // Whether a device path names something on the write-protected card.
    bool IsReadOnly(const std::string& localPath) const;
    // Whether the local path is one of the storage roots, which stay.
    bool IsStorageRoot(const std::string& localPath) const;
    // Free bytes to report for a local path instead of its file system's, if set.
    void SetReportedFreeSpace(std::optional<std::uint64_t> flash,
                              std::optional<std::uint64_t> card);
    std::optional<std::uint64_t> ReportedFreeSpace(const std::string& localPath) const;
    // The free bytes of the storage that holds the existing `localPath`: those to
    // report, if set, else its file system's; nothing when it cannot be asked.
    std::optional<std::uint64_t> FreeSpace(const std::string& localPath) const;

private:
    bool InsideRoot(const std::string& localPath) const;
    bool OnCard(const std::string& localPath) const;
    bool CardPresent() const;

    std::string m_root;
    std::string m_card;
    bool m_noCard;
    bool m_cardReadOnly;
    std::optional<std::uint64_t> m_flashFree;
    std::optional<std::uint64_t> m_cardFree;
};

} // namespace sim

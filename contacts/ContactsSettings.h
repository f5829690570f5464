// CContactsSettings: what the synchronisation reads of the program's settings
// file, ~/.config/Kivo/KivoTransfer.conf, which the program reads and writes as
// an INI file through its settings class. The reader here is free of Qt, so
// that the command line synchronises the same vCard folder as the program.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace contacts {

// Where the keys of the synchronisation live in the settings file.
inline constexpr const char* SETTINGS_GROUP = "Contacts";
inline constexpr const char* VCARD_FOLDER_KEY = "VCardFolder";

class CContactsSettings {
public:
    // $XDG_CONFIG_HOME/Kivo/KivoTransfer.conf, else ~/.config/Kivo/KivoTransfer.conf;
    // empty when neither names a folder.
    static std::filesystem::path DefaultFile();
    // The user's address book when none is configured: "contacts" in the user's
    // data folder, where contact managers and synchronisers keep their vCard
    // folders; empty when neither XDG_DATA_HOME nor HOME names a folder.
    static std::filesystem::path DefaultVCardFolder();

    // Reads file; a file that is missing or cannot be read holds no setting.
    explicit CContactsSettings(const std::filesystem::path& file = DefaultFile());

    // The text of key in group ("General" for the keys before any group), as
    // the program's settings class reads it back; nothing when the key is
    // missing or holds a list or another kind of value.
    std::optional<std::string> Value(const std::string& group, const std::string& key) const;
    // The configured vCard folder; empty when none is configured.
    std::filesystem::path ConfiguredVCardFolder() const;

private:
    std::map<std::string, std::string> m_values; // "group/key" to the raw text
};

} // namespace contacts

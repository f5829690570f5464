// The desktop address book of a Linux desktop: a vdir, that is a folder of
// vCard files with one contact each, as contact managers and calendar and
// contact synchronisers keep it. Items are the folder's ".vcf" files in name
// order; a file is only ever replaced whole, through a temporary file.
#pragma once

#include "contacts/ContactSource.h"
#include "contacts/VCard.h"

#include <filesystem>
#include <string>
#include <vector>

namespace contacts {

class CVdirContactSource : public IContactSource {
public:
    enum class CreateFolder {
        Never,    // a missing folder fails the synchronisation
        Always,   // a missing folder is created
        FirstRun, // created only for a device that no address book was synchronised with
    };

    explicit CVdirContactSource(std::filesystem::path folder,
                                CreateFolder create = CreateFolder::Always);

    // Folders that Open made and that nothing was written to are removed again.
    ~CVdirContactSource() override;
    CVdirContactSource(const CVdirContactSource&) = delete;
    CVdirContactSource& operator=(const CVdirContactSource&) = delete;

    void SetDeviceSynchronised(bool synchronised) override { m_deviceSynchronised = synchronised; }
    void SetDryRun(bool dryRun) override { m_dryRun = dryRun; }

    OpenResult Open() override;
    std::string FolderIdentifier() override;
    int ItemCount() override;
    bool SelectItem(int position) override;
    std::unique_ptr<CContactRecord> ReadItem() override;
    void DeleteItem() override;
    void WriteText(int index, const std::string& text) override;
    void WriteDate(double date) override;
    void SaveItem() override;
    bool CreateItem() override;
    std::string ReadIdentifier() override;
    std::string ItemIdentifier(int position) override;
    std::vector<int> InexactFields() override;
    void Close() override;
    std::optional<std::string> ReadSyncState(const std::string& device) override;
    void WriteSyncState(const std::string& device, const std::string& text) override;

    // What this run should tell the user: files passed over and why, and a
    // language whose code page differs from the one the folder keeps.
    const std::vector<std::string>& Warnings() const { return m_warnings; }

    // The hidden file in the folder that keeps what belongs to its
    // synchronisation: the code page of the device's contact texts.
    static constexpr const char* kStateFileName = ".kivo-contacts";
    // Beside it, what the folder and one device held after their last
    // synchronisation: this name followed by "-" and the device's word.
    static constexpr const char* kSyncStatePrefix = ".kivo-contacts-";

private:
    struct CurrentItem {
        std::filesystem::path file;
        std::string original; // the file's bytes when it was read
        CVCard card;
        bool changed = false;
        bool isNew = false;
        std::vector<int> inexact; // fields the code page cannot hold as they are
    };

    CurrentItem& Current();
    std::filesystem::path SyncStateFile(const std::string& device) const;
    std::string FileIdentifier(const std::filesystem::path& file) const;
    // False when the folder is missing and a dry run only pretends to make it.
    bool OpenFolder();
    void UseRecordedCodePage();
    void RecordCodePage();
    void PassOver(const std::filesystem::path& file, const std::string& reason);

    std::filesystem::path m_folder;
    CreateFolder m_create;
    bool m_deviceSynchronised = false;
    bool m_dryRun = false;
    // The folders Open made, the innermost first.
    std::vector<std::filesystem::path> m_createdFolders;
    unsigned m_codePageToRecord = 0; // the code page still to be written to the state file
    std::vector<std::string> m_warnings;
    std::string m_folderIdentifier;
    std::vector<std::filesystem::path> m_files;
    std::unique_ptr<CurrentItem> m_current;
};

} // namespace contacts

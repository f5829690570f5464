// The desktop address book of a Linux desktop: a vdir, that is a folder of
// vCard files with one contact each, as contact managers and calendar and
// contact synchronisers keep it. Items are the folder's ".vcf" files in name
// order; a file is only ever replaced whole, through a temporary file.
#pragma once

#include "ContactSource.h"
#include "VCard.h"

#include <filesystem>
#include <string>
#include <vector>

namespace contacts {

class CVdirContactSource : public IContactSource {
public:
    // The folder is created when it does not exist yet.
    explicit CVdirContactSource(std::filesystem::path folder);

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
    void Close() override;

private:
    struct CurrentItem {
        std::filesystem::path file;
        std::string original; // the file's bytes when it was read
        CVCard card;
        bool changed = false;
        bool isNew = false;
    };

    CurrentItem& Current();
    std::string ItemIdentifier(const std::filesystem::path& file) const;

    std::filesystem::path m_folder;
    std::string m_folderIdentifier;
    std::vector<std::filesystem::path> m_files;
    std::unique_ptr<CurrentItem> m_current;
};

} // namespace contacts

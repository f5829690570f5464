// A desktop address book seen through a dry run: everything is read from it,
// nothing is written to it. New items are contacts that are never stored.
#pragma once

#include "contacts/ContactSource.h"

namespace contacts {

class CDryRunContactSource : public IContactSource {
public:
    explicit CDryRunContactSource(IContactSource& source) : m_source(source) {}

    OpenResult Open() override;
    std::string FolderIdentifier() override { return m_source.FolderIdentifier(); }
    int ItemCount() override { return m_source.ItemCount(); }
    bool SelectItem(int position) override { return m_source.SelectItem(position); }
    std::unique_ptr<CContactRecord> ReadItem() override { return m_source.ReadItem(); }
    void DeleteItem() override {}
    void WriteText(int /*index*/, const std::string& /*text*/) override {}
    void WriteDate(double /*date*/) override {}
    void SaveItem() override {}
    bool CreateItem() override { return true; }
    std::string ReadIdentifier() override { return {}; }
    void Close() override { m_source.Close(); }
    std::string ItemIdentifier(int position) override { return m_source.ItemIdentifier(position); }
    void SetDeviceSynchronised(bool synchronised) override {
        m_source.SetDeviceSynchronised(synchronised);
    }
    std::optional<std::string> ReadSyncState(const std::string& device) override {
        return m_source.ReadSyncState(device);
    }
    void WriteSyncState(const std::string& /*device*/, const std::string& /*text*/) override {}
    void SetDryRun(bool /*dryRun*/) override {}
    std::vector<int> InexactFields() override { return m_source.InexactFields(); }

private:
    IContactSource& m_source;
};

} // namespace contacts

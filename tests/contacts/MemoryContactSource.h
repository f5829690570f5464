// A desktop address book held in memory, for the merge tests and the benchmark:
// items by position, a log of every call, and a call that can be made to fail.
#pragma once

#include "contacts/Contacts.h"

#include <map>
#include <string>
#include <vector>

namespace contacts::testing {

struct MemoryItem {
    CContactRecord record;
    bool isContact = true;
};

class CMemoryContactSource : public IContactSource {
public:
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
    void Close() override;
    std::optional<std::string> ReadSyncState(const std::string& device) override;
    void WriteSyncState(const std::string& device, const std::string& text) override;

    // A contact item with the given key, and an identifier of this folder.
    MemoryItem& AddContact(const std::string& key, const std::string& name = {});

    std::vector<MemoryItem> items;
    std::string folderIdentifier = "FOLDER-0123456789-0123456789-0123456789-";
    OpenResult openResult = OpenResult::Opened;
    bool createsContacts = true;
    bool logCalls = true;
    // The call with this number (counting from 1 over every call) throws.
    int failingCall = 0;
    std::vector<std::string> calls;
    int closeCount = 0;
    // The synchronisation states kept, by device word; not logged as calls.
    std::map<std::string, std::string> syncStates;

private:
    void Record(const std::string& call);
    MemoryItem& Current();

    int m_current = -1;
    int m_callCount = 0;
    int m_created = 0;
};

} // namespace contacts::testing

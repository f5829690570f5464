// One contacts synchronisation: the device's records and deleted-items log,
// merged with the desktop address book under a conflict policy into the new
// device list.
#pragma once

#include "ContactList.h"
#include "ContactPrompt.h"
#include "ContactSource.h"
#include "DeletedItemsLog.h"

#include <string>

namespace contacts {

// What happens to a contact present both on the device and on the desktop.
enum ConflictPolicy {
    ConflictNotSync = 0,    // both keep their values
    ConflictReplacePC = 1,  // the desktop item takes the device's values
    ConflictReplacePDA = 2, // the device record takes the desktop's values
};

enum SyncResult {
    SyncResultOK = 0,
    SyncResultNotConnected = 1,
    SyncResultFailed = 3,
};

// Items whose first identifier bytes differ belong to different desktop stores.
inline constexpr std::size_t kStoreIdentityLength = 40;

class CContactSync {
public:
    explicit CContactSync(IContactPrompt& prompt);
    CContactSync(const CContactSync&) = delete;
    CContactSync& operator=(const CContactSync&) = delete;
    virtual ~CContactSync() = default;

    void LoadDeletedItems(const std::string& path) { m_deletedItems.Load(path); }
    void SaveDeletedItems(const std::string& path) const { m_deletedItems.Save(path); }
    bool TakeDeletedItem(const std::string& identifier) { return m_deletedItems.Take(identifier); }

    // False when the device was last synchronised with another desktop store and
    // the user declines to start over; when the user accepts, the device list
    // and the deleted-items list are emptied.
    bool CheckIdentity(const std::string& folderIdentifier);

    // Merges the device list with the desktop into the result list (which must
    // start empty). True: the result list is complete and the device list empty.
    // False: the desktop could not be used, the user declined the new-PC
    // question, or a desktop call failed; desktop changes already made stay.
    bool MergeContacts(IContactSource& source);

    void SetPolicy(int policy) { m_policy = policy; }
    int Policy() const { return m_policy; }
    int Result() const { return m_result; }

    CContactList& DeviceList() { return m_deviceList; }
    CContactList& ResultList() { return m_resultList; }
    CDeletedItemsLog& DeletedItems() { return m_deletedItems; }

private:
    bool MergeOpened(IContactSource& source);

    IContactPrompt& m_prompt;
    CContactList m_resultList;
    CContactList m_deviceList;
    CDeletedItemsLog m_deletedItems;
    int m_policy = ConflictNotSync;
    int m_result = SyncResultOK;
};

} // namespace contacts

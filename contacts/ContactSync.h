// One contacts synchronisation: the device's records and deleted-items log,
// merged with the desktop address book under a conflict policy into the new
// device list.
#pragma once

#include "contacts/ContactDevice.h"
#include "contacts/ContactList.h"
#include "contacts/ContactPrompt.h"
#include "contacts/ContactSource.h"
#include "contacts/DeletedItemsLog.h"
#include "contacts/DesktopError.h"
#include "contacts/SyncReport.h"
#include "contacts/SyncState.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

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

inline constexpr const char* DEVICE_PIM_FOLDER = "\\My Flash Disk\\PIM";
inline constexpr const char* STORE_FILE_NAME = "Contacts.pcd";
inline constexpr const char* LOG_FILE_NAME = "ConDeletedItems.dat";
// The new store on its way to the device, put in place once it is there whole.
inline constexpr const char* INCOMING_STORE_NAME = "Contacts.pcd.new";
// The copy of a device store that ended inside a record, beside the temporary copies.
inline constexpr const char* CUT_STORE_COPY_NAME = "Contacts (cut short).pcd";
// The word that tells this device from others, so that what an address book
// recorded of its last synchronisation is used with that device only.
inline constexpr const char* DEVICE_WORD_NAME = "KivoSync.id";

// Items whose first identifier bytes differ belong to different desktop stores.
inline constexpr std::size_t STORE_IDENTITY_LENGTH = 40;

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

    // The sync job: fetches the device's store and log into the temporary
    // folder, merges them with the desktop, and sends both back. False on
    // failure; Result() says what the user is told.
    bool Run(int policy, IContactDevice& device, IContactSource& source);
    // The folder for the temporary copies, with its trailing "/"; the user's
    // private temporary folder unless set.
    void SetTempFolder(std::string folder) { m_tempFolder = std::move(folder); }
    std::string TempStorePath() const { return m_tempFolder + STORE_FILE_NAME; }
    std::string TempLogPath() const { return m_tempFolder + LOG_FILE_NAME; }

    // A dry run fetches and merges, and changes nothing on either side:
    // Report() then says what a run would do.
    void SetDryRun(bool dryRun) { m_dryRun = dryRun; }
    void SetPolicy(int policy) { m_policy = policy; }
    int Policy() const { return m_policy; }
    int Result() const { return m_result; }
    // Why the last Run or MergeContacts failed; empty when it did not.
    const std::string& Failure() const { return m_failure; }
    // The desktop error, with its result code and text, that ended the last Run
    // or MergeContacts; null when none did.
    const CDesktopError* DesktopError() const {
        return m_desktopError ? &*m_desktopError : nullptr;
    }
    // What the last Run passed over or changed on its own, for the user.
    const std::vector<std::string>& Warnings() const { return m_warnings; }

    // The device's word, which names the synchronisation state the desktop
    // keeps for it; without one the merge uses and keeps no state.
    void SetDeviceWord(std::string word) { m_deviceWord = std::move(word); }
    const std::string& DeviceWord() const { return m_deviceWord; }
    // What both sides hold after the last merge, to be kept for the next one.
    const CSyncState& NewState() const { return m_newState; }
    // What the last merge did, or with a dry run would do, to each side.
    const CSyncReport& Report() const { return m_report; }
    const SyncCounts& Counts() const { return m_report.Counts(); }

    CContactList& DeviceList() { return m_deviceList; }
    CContactList& ResultList() { return m_resultList; }
    CDeletedItemsLog& DeletedItems() { return m_deletedItems; }

private:
    bool MergeOpened(IContactSource& source);
    void LoadLastState(IContactSource& source);
    void KeepNewState(IContactSource& source);
    const SyncStateEntry* LastEntry(const std::string& desktopIdentifier,
                                    const std::string& deviceIdentifier) const;
    void MergeUnpairedItem(IContactSource& source, std::unique_ptr<CContactRecord> desktop,
                           std::vector<std::unique_ptr<CContactRecord>>& newOnDesktop);
    std::unique_ptr<CContactRecord> MergePair(IContactSource& source,
                                              const CContactRecord& deviceRecord,
                                              const CContactRecord& desktop);
    void ApplyPolicy(IContactSource& source, CContactRecord& device, const CContactRecord& desktop,
                     CContactRecord* desktopAfter);
    // Whether the merge keeps a state for the next run: only with a device word.
    bool KeepsState() const { return !m_deviceWord.empty(); }
    void NoteUpdate(SyncSide side, const CContactRecord& after, std::vector<int> fields);
    void WarnInexact(const CContactRecord& sent, const std::vector<int>& fields);
    bool DeletedOnDesktop(const CContactRecord& record,
                          const std::unordered_set<std::string>* presentItems) const;
    std::unique_ptr<CContactRecord> StoreOnDesktop(IContactSource& source,
                                                   const CContactRecord& record);
    void CarryLastState(const CContactRecord& record);
    void ReadDeviceWord();
    bool SendDeviceWord(IContactDevice& device);
    bool RunSteps(IContactDevice& device, IContactSource& source);
    bool SendStore(IContactDevice& device);
    void LoadDeviceStore();
    bool Fail(std::string failure);

    IContactPrompt& m_prompt;
    CContactList m_resultList;
    CContactList m_deviceList;
    CDeletedItemsLog m_deletedItems;
    int m_policy = ConflictNotSync;
    bool m_dryRun = false;
    int m_result = SyncResultOK;
    std::string m_tempFolder;
    std::string m_failure;
    std::optional<CDesktopError> m_desktopError;
    std::vector<std::string> m_warnings;
    std::string m_deviceWord;
    bool m_deviceWordIsNew = false;
    std::optional<CSyncState> m_lastState;
    CSyncState m_newState;
    CSyncReport m_report;
    // The fields of the desktop item read last that the device gets only in
    // their nearest form.
    std::vector<int> m_inexact;
};

} // namespace contacts

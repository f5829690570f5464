// The sync job, the identity check and the two-way merge of device records
// with desktop items.
#include "contacts/ContactSync.h"

#include "contacts/ContactCodePage.h"
#include "contacts/DesktopError.h"
#include "contacts/DeviceRecordIndex.h"
#include "contacts/DryRunContactSource.h"
#include "contacts/SyncLock.h"
#include "platform/ComRegistry.h"
#include "platform/PrivateTempFolder.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <system_error>
#include <unistd.h>

namespace contacts {
namespace {

// Closes the source on every way out of the merge.
class SourceCloser {
public:
    explicit SourceCloser(IContactSource& source) : m_source(source) {}
    ~SourceCloser() { m_source.Close(); }
    SourceCloser(const SourceCloser&) = delete;
    SourceCloser& operator=(const SourceCloser&) = delete;

private:
    IContactSource& m_source;
};

std::string StoreIdentity(const std::string& identifier) {
    return identifier.substr(0, STORE_IDENTITY_LENGTH);
}

// Whether the device's text is what the desktop holds, seen through what a
// vCard can carry and what the store can hold: a line break the desktop keeps
// as a space, or the store's shortened copy of a long desktop text, is no
// change. Letter case counts only where the desktop's values win.
bool SameText(const std::string& device, const std::string& desktop,
              const CContactCodePage& codePage, bool caseCounts) {
    const auto same = [&](std::string_view a, std::string_view b) {
        return caseCounts ? a == b : codePage.EqualNoCase(a, b);
    };
    if (same(device, desktop)) {
        return true;
    }
    const std::string portable = codePage.Portable(device);
    return same(portable, desktop) || same(portable, codePage.Cut(desktop, MAX_STORED_TEXT));
}

// Whether the desktop's values would change the device record.
bool SameValues(const CContactRecord& device, const CContactRecord& desktop,
                const CContactCodePage& codePage) {
    for (int index = 0; index < FIELD_COUNT; ++index) {
        const CContactField& mine = device.Field(index);
        const CContactField& theirs = desktop.Field(index);
        if (mine.IsDate() ? mine.Date() != theirs.Date()
                          : !SameText(mine.Text(), theirs.Text(), codePage, true)) {
            return false;
        }
    }
    return true;
}

// Writes the device's values over the desktop item where they differ, and
// saves it; after, unless null, becomes what the item then holds. Letter case counts where
// the device's change is the one to keep.
std::vector<int> WriteChangedFields(IContactSource& source, const CContactRecord& device,
                                    const CContactRecord& desktop, const CContactCodePage& codePage,
                                    bool caseCounts, CContactRecord* after) {
    std::vector<int> written;
    for (int index = 0; index < FIELD_COUNT; ++index) {
        const CContactField& mine = device.Field(index);
        const CContactField& theirs = desktop.Field(index);
        if (mine.IsDate()) {
            if (mine.Date() != theirs.Date()) {
                source.WriteDate(mine.Date());
                if (after) {
                    after->Field(index).SetDate(mine.Date());
                }
                written.push_back(index);
            }
        } else if (!SameText(mine.Text(), theirs.Text(), codePage, caseCounts)) {
            source.WriteText(index, mine.Text());
            if (after) {
                after->Field(index).SetText(mine.Text());
            }
            written.push_back(index);
        }
    }
    source.SaveItem();
    return written;
}

// The device record takes the desktop item's values; a device text the
// desktop holds only as a vCard can carry it stays as it is, so that a second
// run changes nothing. The fields that changed; none when the values were the
// same already.
std::vector<int> TakeDesktopValues(CContactRecord& device, const CContactRecord& desktop,
                                   const CContactCodePage& codePage) {
    std::vector<int> changed;
    if (!SameValues(device, desktop, codePage)) {
        for (int index = 0; index < FIELD_COUNT; ++index) {
            const CContactField& mine = device.Field(index);
            const CContactField& theirs = desktop.Field(index);
            if (mine.Date() != theirs.Date() || mine.Text() != theirs.Text()) {
                changed.push_back(index);
            }
        }
        device.Copy(desktop);
    }
    device.SetIdentifier(desktop.Identifier());
    return changed;
}

// A word of 32 hexadecimal digits, new for every device that has none.
std::string NewDeviceWord() {
    std::random_device random;
    std::string word;
    static constexpr char kHex[] = "0123456789abcdef";
    for (int digit = 0; digit < 32; ++digit) {
        word += kHex[random() & 0xF];
    }
    return word;
}

bool IsDeviceWord(const std::string& word) {
    return word.size() == 32 && word.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool HasIdentifier(const CContactList& list) {
    for (int position = 0; position < list.Size(); ++position) {
        if (!list.At(position)->Identifier().empty()) {
            return true;
        }
    }
    return false;
}

std::string Describe(const CDesktopError& error) {
    return error.InterfaceId().empty() ? error.what()
                                       : std::string(error.what()) + ": " + error.InterfaceId();
}

void WriteAllFields(IContactSource& source, const CContactRecord& device) {
    for (int index = 0; index < FIELD_COUNT; ++index) {
        const CContactField& field = device.Field(index);
        if (field.IsDate()) {
            source.WriteDate(field.Date());
        } else {
            source.WriteText(index, field.Text());
        }
    }
    source.SaveItem();
}

std::string DevicePath(const char* fileName) {
    return std::string(DEVICE_PIM_FOLDER) + "\\" + fileName;
}

// Leaves an empty file, so that nothing of an earlier job can be taken for
// what the device sent.
void EmptyFile(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "emptying " + path);
    }
    close(fd);
}

// Initialises the object layer for this thread for as long as the job runs.
class ComApartment {
public:
    ComApartment() { platform::CoInitializeEx(nullptr, platform::COINIT_APARTMENTTHREADED); }
    ~ComApartment() { platform::CoUninitialize(); }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
};

} // namespace

CContactSync::CContactSync(IContactPrompt& prompt) : m_prompt(prompt) {}

bool CContactSync::CheckIdentity(const std::string& folderIdentifier) {
    for (int position = 0; position < m_deviceList.Size(); ++position) {
        const std::string& identifier = m_deviceList.At(position)->Identifier();
        if (identifier.empty()) {
            continue;
        }
        if (ContactCodePage().EqualNoCase(StoreIdentity(identifier),
                                          StoreIdentity(folderIdentifier))) {
            return true;
        }
        if (!m_prompt.AskContinueWithNewPc()) {
            return false;
        }
        m_deviceList.Clear();
        m_deletedItems.Clear();
        m_lastState.reset();
        return true;
    }
    return true;
}

bool CContactSync::MergeContacts(IContactSource& source) {
    m_desktopError.reset();
    SourceCloser closer(source);
    try {
        switch (source.Open()) {
        case IContactSource::OpenResult::Opened:
            break;
        case IContactSource::OpenResult::Unavailable:
            return Fail("the desktop address book cannot be used");
        case IContactSource::OpenResult::NoFolder:
            return Fail("the desktop address book has no contacts folder");
        }
        return MergeOpened(source);
    } catch (const CDesktopError& error) {
        m_desktopError = error;
        return Fail(Describe(error));
    }
}

bool CContactSync::Fail(std::string failure) {
    m_failure = std::move(failure);
    return false;
}

bool CContactSync::MergeOpened(IContactSource& source) {
    LoadLastState(source);
    if (!CheckIdentity(source.FolderIdentifier())) {
        return Fail("the device was synchronised with another address book, and starting "
                    "over was declined");
    }
    m_newState.Clear();
    m_report.Clear();
    // The code page can be the folder's own, known only once it is open.
    const CContactCodePage& codePage = ContactCodePage();
    CDeviceRecordIndex index(m_deviceList, codePage);
    const int count = source.ItemCount();
    // The items there are, so that a contact is never taken for deleted from
    // the desktop while its item is there but cannot be read.
    std::unordered_set<std::string> present;
    bool allKnown = true;
    for (int position = 1; position <= count; ++position) {
        const std::string identifier = source.ItemIdentifier(position);
        index.AddItem(position, identifier);
        allKnown = allKnown && !identifier.empty();
        if (m_lastState) {
            present.insert(identifier);
        }
    }
    // Contacts the device had keep its order among contacts that sort alike,
    // ahead of the new ones, so that the next run writes the same store.
    std::vector<std::unique_ptr<CContactRecord>> fromDevice(
        static_cast<std::size_t>(m_deviceList.Size()));
    std::vector<std::unique_ptr<CContactRecord>> newOnDesktop;

    // From the last item to the first, so that deleting an item shifts no
    // position still to be visited.
    for (int position = count; position >= 1; --position) {
        if (!source.SelectItem(position)) {
            continue;
        }
        std::unique_ptr<CContactRecord> desktop = source.ReadItem();
        m_inexact = source.InexactFields();
        const int paired = index.Find(position, *desktop);
        if (paired < 0) {
            MergeUnpairedItem(source, std::move(desktop), newOnDesktop);
            continue;
        }
        fromDevice[static_cast<std::size_t>(paired)] =
            MergePair(source, *m_deviceList.At(paired), *desktop);
        index.Pair(paired);
    }

    // What no desktop item paired with is new on the device, or was deleted on
    // the desktop: unchanged since the last run it goes from the device too,
    // else it is stored on the desktop as a new item. A record whose item is
    // there but could not be read this time is kept as it is.
    for (int position = m_deviceList.Size() - 1; position >= 0; --position) {
        if (index.IsPaired(position)) {
            continue;
        }
        const CContactRecord& record = *m_deviceList.At(position);
        if (index.IsReserved(position)) {
            CarryLastState(record);
            fromDevice[static_cast<std::size_t>(position)] =
                std::make_unique<CContactRecord>(record);
        } else if (DeletedOnDesktop(record, allKnown ? &present : nullptr)) {
            m_report.Add(SyncSide::Device, SyncAction::Deleted, record.Key());
        } else {
            fromDevice[static_cast<std::size_t>(position)] = StoreOnDesktop(source, record);
        }
    }

    m_deviceList.Clear();
    std::move(newOnDesktop.begin(), newOnDesktop.end(), std::back_inserter(fromDevice));
    m_resultList.InsertSortedAll(std::move(fromDevice), KEY_FIELD);
    return true;
}

// A state that is missing leaves the merge as on the first run; one that is
// damaged too, and the user is told.
void CContactSync::LoadLastState(IContactSource& source) {
    m_lastState.reset();
    if (m_deviceWord.empty()) {
        return;
    }
    const std::optional<std::string> text = source.ReadSyncState(m_deviceWord);
    if (!text) {
        return;
    }
    m_lastState.emplace();
    if (!m_lastState->Parse(*text)) {
        m_lastState.reset();
        m_warnings.push_back("the record of the last synchronisation with this device is "
                             "damaged: every contact is merged as on a first synchronisation, "
                             "and nothing is deleted");
    }
}

// Kept only once both sides hold what it says. A state that cannot be kept
// is removed, so that the next run never compares with an older one.
void CContactSync::KeepNewState(IContactSource& source) {
    if (m_deviceWord.empty()) {
        return;
    }
    try {
        source.WriteSyncState(m_deviceWord,
                              m_newState.Size() == 0 ? std::string() : m_newState.Serialize());
    } catch (const CDesktopError& error) {
        m_warnings.push_back("the record of this synchronisation could not be kept (" +
                             error.InterfaceId() + "): the next one merges as the first one");
        try {
            source.WriteSyncState(m_deviceWord, {});
        } catch (const CDesktopError&) {
            // Nothing more can be done; the warning above stands.
        }
    }
}

const SyncStateEntry* CContactSync::LastEntry(const std::string& desktopIdentifier,
                                              const std::string& deviceIdentifier) const {
    if (!m_lastState) {
        return nullptr;
    }
    const SyncStateEntry* entry = m_lastState->FindByDesktop(desktopIdentifier);
    return entry && entry->deviceIdentifier == deviceIdentifier ? entry : nullptr;
}

// A desktop item with no device record: new on the desktop, or deleted on the
// device. One changed on the desktop since the last run comes back to the
// device rather than being deleted.
void CContactSync::MergeUnpairedItem(IContactSource& source,
                                     std::unique_ptr<CContactRecord> desktop,
                                     std::vector<std::unique_ptr<CContactRecord>>& newOnDesktop) {
    const std::uint64_t digest = KeepsState() ? CSyncState::Digest(*desktop, ContactCodePage()) : 0;
    const SyncStateEntry* last =
        m_lastState ? m_lastState->FindByDesktop(desktop->Identifier()) : nullptr;
    const bool changedSince = m_lastState && (!last || last->desktopDigest != digest);
    if (TakeDeletedItem(desktop->Identifier()) && !changedSince) {
        source.DeleteItem();
        m_report.Add(SyncSide::Desktop, SyncAction::Deleted, desktop->Key());
        return;
    }
    if (KeepsState()) {
        m_newState.Set(desktop->Identifier(), {desktop->Identifier(), digest, digest});
    }
    m_report.Add(SyncSide::Device, SyncAction::Added, desktop->Key());
    WarnInexact(*desktop, m_inexact);
    newOnDesktop.push_back(std::move(desktop));
}

// A contact on both sides. Changed on one side only since the last run, it
// takes that side's values; the policy decides the rest.
std::unique_ptr<CContactRecord> CContactSync::MergePair(IContactSource& source,
                                                        const CContactRecord& deviceRecord,
                                                        const CContactRecord& desktop) {
    const CContactCodePage& codePage = ContactCodePage();
    auto device = std::make_unique<CContactRecord>(deviceRecord);
    const bool keep = KeepsState();
    const SyncStateEntry* last = LastEntry(desktop.Identifier(), deviceRecord.Identifier());
    const std::uint64_t deviceDigest = keep ? CSyncState::Digest(deviceRecord, codePage) : 0;
    const std::uint64_t desktopDigest = keep ? CSyncState::Digest(desktop, codePage) : 0;
    const bool deviceChanged = !last || deviceDigest != last->deviceDigest;
    const bool desktopChanged = !last || desktopDigest != last->desktopDigest;
    // What the desktop item holds after the writes, tracked only for the state.
    std::optional<CContactRecord> desktopAfter;
    CContactRecord* after = keep && deviceChanged ? &desktopAfter.emplace(desktop) : nullptr;
    if (deviceChanged && !desktopChanged) {
        NoteUpdate(SyncSide::Desktop, *device,
                   WriteChangedFields(source, *device, desktop, codePage, true, after));
    } else if (desktopChanged && !deviceChanged) {
        NoteUpdate(SyncSide::Device, *device, TakeDesktopValues(*device, desktop, codePage));
    } else if (deviceChanged) {
        ApplyPolicy(source, *device, desktop, after);
    }
    if (keep) {
        m_newState.Set(desktop.Identifier(),
                       {device->Identifier(),
                        desktopChanged ? CSyncState::Digest(*device, codePage) : deviceDigest,
                        deviceChanged ? CSyncState::Digest(*after, codePage) : desktopDigest});
    }
    return device;
}

void CContactSync::ApplyPolicy(IContactSource& source, CContactRecord& device,
                               const CContactRecord& desktop, CContactRecord* desktopAfter) {
    const CContactCodePage& codePage = ContactCodePage();
    if (m_policy == ConflictReplacePDA) {
        NoteUpdate(SyncSide::Device, device, TakeDesktopValues(device, desktop, codePage));
    } else if (m_policy == ConflictReplacePC) {
        NoteUpdate(SyncSide::Desktop, device,
                   WriteChangedFields(source, device, desktop, codePage, false, desktopAfter));
    }
}

// after is the record whose values that side now holds.
void CContactSync::NoteUpdate(SyncSide side, const CContactRecord& after, std::vector<int> fields) {
    if (fields.empty()) {
        return;
    }
    if (side == SyncSide::Device) {
        WarnInexact(after, fields);
    }
    m_report.Add(side, SyncAction::Updated, after.Key(), std::move(fields));
}

// Told once, when the text goes to the device: later runs that leave it
// alone say nothing.
void CContactSync::WarnInexact(const CContactRecord& sent, const std::vector<int>& fields) {
    const CContactCodePage& codePage = ContactCodePage();
    for (const int field : fields) {
        if (std::find(m_inexact.begin(), m_inexact.end(), field) == m_inexact.end()) {
            continue;
        }
        m_warnings.push_back(codePage.ToUtf8(sent.Key()) + ": code page " +
                             std::to_string(codePage.Number()) + " of the device cannot hold the " +
                             CSyncReport::FieldName(field) + " as it is; the device gets \"" +
                             codePage.ToUtf8(sent.Field(field).Text()) + "\"");
    }
}

// Whether the record's contact was deleted from the desktop since the last
// run and is unchanged on the device since; never when the items there are
// not all known.
bool CContactSync::DeletedOnDesktop(const CContactRecord& record,
                                    const std::unordered_set<std::string>* presentItems) const {
    if (!m_lastState || presentItems == nullptr) {
        return false;
    }
    std::string desktopIdentifier;
    const SyncStateEntry* last = m_lastState->FindByDevice(record.Identifier(), desktopIdentifier);
    return last && !presentItems->contains(desktopIdentifier) &&
           CSyncState::Digest(record, ContactCodePage()) == last->deviceDigest;
}

std::unique_ptr<CContactRecord> CContactSync::StoreOnDesktop(IContactSource& source,
                                                             const CContactRecord& record) {
    auto device = std::make_unique<CContactRecord>(record);
    if (source.CreateItem()) {
        WriteAllFields(source, *device);
        device->SetIdentifier(source.ReadIdentifier());
        if (KeepsState()) {
            const std::uint64_t digest = CSyncState::Digest(*device, ContactCodePage());
            m_newState.Set(device->Identifier(), {device->Identifier(), digest, digest});
        }
        m_report.Add(SyncSide::Desktop, SyncAction::Added, device->Key());
    }
    return device;
}

// A contact whose item could not be read this time keeps what was known of it.
void CContactSync::CarryLastState(const CContactRecord& record) {
    std::string desktopIdentifier;
    if (const SyncStateEntry* last =
            m_lastState ? m_lastState->FindByDevice(record.Identifier(), desktopIdentifier)
                        : nullptr) {
        m_newState.Set(desktopIdentifier, *last);
    }
}

bool CContactSync::Run(int policy, IContactDevice& device, IContactSource& source) {
    m_policy = policy;
    m_deviceList.Clear();
    m_resultList.Clear();
    m_deletedItems.Clear();
    m_failure.clear();
    m_desktopError.reset();
    m_warnings.clear();
    device.SetBlocking(true);
    bool done = false;
    try {
        CDryRunContactSource dryRun(source);
        done = RunSteps(device, m_dryRun ? static_cast<IContactSource&>(dryRun) : source);
    } catch (const std::system_error& error) {
        done = Fail(error.what());
    } catch (const std::bad_alloc&) {
        done = Fail("out of memory");
    }
    device.SetBlocking(false);
    if (!done && m_result == SyncResultOK) {
        m_result = SyncResultFailed;
    }
    return done || m_result == SyncResultNotConnected;
}

bool CContactSync::RunSteps(IContactDevice& device, IContactSource& source) {
    if (m_tempFolder.empty()) {
        m_tempFolder = platform::PrivateTempFolder();
    }
    const CSyncLock lock(m_tempFolder);
    if (!lock.Held()) {
        return Fail("another synchronisation of this user's contacts is running; "
                    "try again when it has finished");
    }
    if (!m_dryRun) {
        device.CreateDirectory(DEVICE_PIM_FOLDER);
    }
    EmptyFile(TempStorePath());
    EmptyFile(TempLogPath());
    EmptyFile(m_tempFolder + DEVICE_WORD_NAME);
    // A file the device does not have is an empty one; any other failure
    // leaves nothing to merge with, and merging an empty list would replace
    // the device's contacts with the desktop's.
    for (const char* name : {STORE_FILE_NAME, LOG_FILE_NAME, DEVICE_WORD_NAME}) {
        const std::string path = DevicePath(name);
        if (device.Download(path, m_tempFolder + name) == IContactDevice::DownloadResult::Failed) {
            return Fail("the device's " + path + " could not be fetched");
        }
    }
    LoadDeletedItems(TempLogPath());
    LoadDeviceStore();
    ReadDeviceWord();
    source.SetDeviceSynchronised(HasIdentifier(m_deviceList));

    ComApartment apartment;
    if (!MergeContacts(source)) {
        return false;
    }
    if (m_dryRun) {
        return true;
    }
    std::remove(TempStorePath().c_str());
    m_resultList.Save(TempStorePath());
    std::remove(TempLogPath().c_str());
    SaveDeletedItems(TempLogPath());
    if (!device.Connected()) {
        m_result = SyncResultNotConnected;
        return Fail("the device is no longer connected");
    }
    if (!SendStore(device)) {
        return false;
    }
    const std::string log = DevicePath(LOG_FILE_NAME);
    if (!device.Upload(TempLogPath(), log)) {
        return Fail(log + " could not be sent to the device");
    }
    if (!SendDeviceWord(device)) {
        return false;
    }
    KeepNewState(source);
    return true;
}

// A device without a word of its own, or with one that is not a word, gets
// a new one; no state kept for another device then applies to it.
void CContactSync::ReadDeviceWord() {
    std::string word;
    std::ifstream(m_tempFolder + DEVICE_WORD_NAME) >> word;
    m_deviceWordIsNew = !IsDeviceWord(word);
    m_deviceWord = m_deviceWordIsNew ? NewDeviceWord() : word;
}

bool CContactSync::SendDeviceWord(IContactDevice& device) {
    if (!m_deviceWordIsNew) {
        return true;
    }
    const std::string local = m_tempFolder + DEVICE_WORD_NAME;
    std::ofstream(local, std::ios::trunc) << m_deviceWord << "\n";
    const std::string path = DevicePath(DEVICE_WORD_NAME);
    if (!device.Upload(local, path)) {
        return Fail(path + " could not be sent to the device");
    }
    m_deviceWordIsNew = false;
    return true;
}

// The store goes to the device under a name of its own and replaces the
// device's store only once it is there whole: a link that fails on the way
// leaves the device's contacts as they were.
bool CContactSync::SendStore(IContactDevice& device) {
    const std::string store = DevicePath(STORE_FILE_NAME);
    const std::string incoming = DevicePath(INCOMING_STORE_NAME);
    if (!device.Upload(TempStorePath(), incoming)) {
        device.DeleteFile(incoming);
        return Fail(store + " could not be sent to the device");
    }
    device.DeleteFile(store);
    if (!device.MoveFile(incoming, store)) {
        return Fail("the new " + store + " could not be put in place; the device holds it as " +
                    incoming);
    }
    return true;
}

// A store that ends inside a record lost its end on the way: the partial
// record means nothing and is dropped, and the user keeps a copy of the
// file as the device had it.
void CContactSync::LoadDeviceStore() {
    m_deviceList.Load(TempStorePath());
    const std::size_t dropped = m_deviceList.DroppedBytes();
    if (dropped == 0) {
        return;
    }
    const std::string copy = m_tempFolder + CUT_STORE_COPY_NAME;
    std::filesystem::copy_file(TempStorePath(), copy,
                               std::filesystem::copy_options::overwrite_existing);
    m_warnings.push_back("the device's " + DevicePath(STORE_FILE_NAME) +
                         " ends inside a record: " + "its last " + std::to_string(dropped) +
                         " bytes were dropped; the device's file is kept as " + copy);
}

} // namespace contacts

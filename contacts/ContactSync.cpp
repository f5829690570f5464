// The sync job, the identity check and the two-way merge of device records
// with desktop items.
#include "contacts/ContactSync.h"

#include "contacts/ContactCodePage.h"
#include "contacts/DesktopError.h"
#include "contacts/DeviceRecordIndex.h"
#include "contacts/SyncLock.h"
#include "platform/ComRegistry.h"
#include "platform/PrivateTempFolder.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <new>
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
    return identifier.substr(0, kStoreIdentityLength);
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
    return same(portable, desktop) || same(portable, codePage.Cut(desktop, kMaxStoredText));
}

// Whether the desktop's values would change the device record.
bool SameValues(const CContactRecord& device, const CContactRecord& desktop,
                const CContactCodePage& codePage) {
    for (int index = 0; index < kFieldCount; ++index) {
        const CContactField& mine = device.Field(index);
        const CContactField& theirs = desktop.Field(index);
        if (mine.IsDate() ? mine.Date() != theirs.Date()
                          : !SameText(mine.Text(), theirs.Text(), codePage, true)) {
            return false;
        }
    }
    return true;
}

// Writes the device's values over the desktop item where they differ, and saves it.
void WriteChangedFields(IContactSource& source, const CContactRecord& device,
                        const CContactRecord& desktop, const CContactCodePage& codePage) {
    for (int index = 0; index < kFieldCount; ++index) {
        const CContactField& mine = device.Field(index);
        const CContactField& theirs = desktop.Field(index);
        if (mine.IsDate()) {
            if (mine.Date() != theirs.Date()) {
                source.WriteDate(mine.Date());
            }
        } else if (!SameText(mine.Text(), theirs.Text(), codePage, false)) {
            source.WriteText(index, mine.Text());
        }
    }
    source.SaveItem();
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
    for (int index = 0; index < kFieldCount; ++index) {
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
    return std::string(kDevicePimFolder) + "\\" + fileName;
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
    if (!CheckIdentity(source.FolderIdentifier())) {
        return Fail("the device was synchronised with another address book, and starting "
                    "over was declined");
    }
    // The code page can be the folder's own, known only once it is open.
    const CContactCodePage& codePage = ContactCodePage();
    CDeviceRecordIndex index(m_deviceList, codePage);
    const int count = source.ItemCount();
    for (int position = 1; position <= count; ++position) {
        index.AddItem(position, source.ItemIdentifier(position));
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
        const int paired = index.Find(position, *desktop);
        if (paired < 0) {
            if (TakeDeletedItem(desktop->Identifier())) {
                source.DeleteItem();
            } else {
                newOnDesktop.push_back(std::move(desktop));
            }
            continue;
        }
        auto device = std::make_unique<CContactRecord>(*m_deviceList.At(paired));
        // A device text the desktop holds only as a vCard can carry it stays
        // as it is, so that a second run changes nothing.
        if (m_policy == ConflictReplacePDA && SameValues(*device, *desktop, codePage)) {
            device->SetIdentifier(desktop->Identifier());
        } else if (m_policy == ConflictReplacePDA) {
            device->Copy(*desktop);
        } else if (m_policy == ConflictReplacePC) {
            WriteChangedFields(source, *device, *desktop, codePage);
        }
        fromDevice[static_cast<std::size_t>(paired)] = std::move(device);
        index.Pair(paired);
    }

    // What no desktop item paired with is new on the device, or was deleted on
    // the desktop: it is stored on the desktop as a new item. A record whose
    // item is there but could not be read this time is kept as it is.
    for (int position = m_deviceList.Size() - 1; position >= 0; --position) {
        if (index.IsPaired(position)) {
            continue;
        }
        auto device = std::make_unique<CContactRecord>(*m_deviceList.At(position));
        if (!index.IsReserved(position) && source.CreateItem()) {
            WriteAllFields(source, *device);
            device->SetIdentifier(source.ReadIdentifier());
        }
        fromDevice[static_cast<std::size_t>(position)] = std::move(device);
    }

    m_deviceList.Clear();
    std::move(newOnDesktop.begin(), newOnDesktop.end(), std::back_inserter(fromDevice));
    m_resultList.InsertSortedAll(std::move(fromDevice), kKeyField);
    return true;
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
        done = RunSteps(device, source);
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
    device.CreateDirectory(kDevicePimFolder);
    EmptyFile(TempStorePath());
    EmptyFile(TempLogPath());
    // A file the device does not have is an empty one; any other failure
    // leaves nothing to merge with, and merging an empty list would replace
    // the device's contacts with the desktop's.
    for (const char* name : {kStoreFileName, kLogFileName}) {
        const std::string path = DevicePath(name);
        if (device.Download(path, m_tempFolder + name) == IContactDevice::DownloadResult::Failed) {
            return Fail("the device's " + path + " could not be fetched");
        }
    }
    LoadDeletedItems(TempLogPath());
    LoadDeviceStore();
    source.SetDeviceSynchronised(HasIdentifier(m_deviceList));

    ComApartment apartment;
    if (!MergeContacts(source)) {
        return false;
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
    const std::string log = DevicePath(kLogFileName);
    if (!device.Upload(TempLogPath(), log)) {
        return Fail(log + " could not be sent to the device");
    }
    return true;
}

// The store goes to the device under a name of its own and replaces the
// device's store only once it is there whole: a link that fails on the way
// leaves the device's contacts as they were.
bool CContactSync::SendStore(IContactDevice& device) {
    const std::string store = DevicePath(kStoreFileName);
    const std::string incoming = DevicePath(kIncomingStoreName);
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
    const std::string copy = m_tempFolder + kCutStoreCopyName;
    std::filesystem::copy_file(TempStorePath(), copy,
                               std::filesystem::copy_options::overwrite_existing);
    m_warnings.push_back("the device's " + DevicePath(kStoreFileName) +
                         " ends inside a record: " + "its last " + std::to_string(dropped) +
                         " bytes were dropped; the device's file is kept as " + copy);
}

} // namespace contacts

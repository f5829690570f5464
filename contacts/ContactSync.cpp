// The sync job, the identity check and the two-way merge of device records
// with desktop items.
#include "ContactSync.h"

#include "ComRegistry.h"
#include "ContactCodePage.h"
#include "DesktopError.h"
#include "DeviceRecordIndex.h"
#include "PrivateTempFolder.h"

#include <cstdio>
#include <fcntl.h>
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

// Writes the device's values over the desktop item where they differ, and saves it.
void WriteChangedFields(IContactSource& source, const CContactRecord& device,
                        const CContactRecord& desktop, const CContactCodePage& codePage) {
    for (int index = 0; index < kFieldCount; ++index) {
        const CContactField& mine = device.Field(index);
        const CContactField& theirs = desktop.Field(index);
        if (mine.IsDate()) {
            if (mine.Date() != theirs.Date())
                source.WriteDate(mine.Date());
        } else if (!codePage.EqualNoCase(mine.Text(), theirs.Text())) {
            source.WriteText(index, mine.Text());
        }
    }
    source.SaveItem();
}

void WriteAllFields(IContactSource& source, const CContactRecord& device) {
    for (int index = 0; index < kFieldCount; ++index) {
        const CContactField& field = device.Field(index);
        if (field.IsDate())
            source.WriteDate(field.Date());
        else
            source.WriteText(index, field.Text());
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
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "emptying " + path);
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
        if (identifier.empty())
            continue;
        if (ContactCodePage().EqualNoCase(StoreIdentity(identifier),
                                          StoreIdentity(folderIdentifier)))
            return true;
        if (!m_prompt.AskContinueWithNewPc())
            return false;
        m_deviceList.Clear();
        m_deletedItems.Clear();
        return true;
    }
    return true;
}

bool CContactSync::MergeContacts(IContactSource& source) {
    SourceCloser closer(source);
    try {
        if (source.Open() != IContactSource::OpenResult::Opened)
            return false;
        return MergeOpened(source);
    } catch (const CDesktopError&) {
        return false;
    }
}

bool CContactSync::MergeOpened(IContactSource& source) {
    if (!CheckIdentity(source.FolderIdentifier()))
        return false;
    const CContactCodePage& codePage = ContactCodePage();
    CDeviceRecordIndex index(m_deviceList, codePage);
    std::vector<std::unique_ptr<CContactRecord>> merged;

    // From the last item to the first, so that deleting an item shifts no
    // position still to be visited.
    for (int position = source.ItemCount(); position >= 1; --position) {
        if (!source.SelectItem(position))
            continue;
        std::unique_ptr<CContactRecord> desktop = source.ReadItem();
        const int paired = index.Find(*desktop);
        if (paired < 0) {
            if (TakeDeletedItem(desktop->Identifier()))
                source.DeleteItem();
            else
                merged.push_back(std::move(desktop));
            continue;
        }
        auto device = std::make_unique<CContactRecord>(*m_deviceList.At(paired));
        if (m_policy == ConflictReplacePDA)
            device->Copy(*desktop);
        else if (m_policy == ConflictReplacePC)
            WriteChangedFields(source, *device, *desktop, codePage);
        merged.push_back(std::move(device));
        index.Pair(paired);
    }

    // What no desktop item paired with is new on the device, or was deleted or
    // renamed on the desktop: it is stored on the desktop as a new item.
    for (int position = m_deviceList.Size() - 1; position >= 0; --position) {
        if (index.IsPaired(position))
            continue;
        auto device = std::make_unique<CContactRecord>(*m_deviceList.At(position));
        if (source.CreateItem()) {
            WriteAllFields(source, *device);
            device->SetIdentifier(source.ReadIdentifier());
        }
        merged.push_back(std::move(device));
    }

    m_deviceList.Clear();
    m_resultList.InsertSortedAll(std::move(merged), kKeyField);
    return true;
}

bool CContactSync::Run(int policy, IContactDevice& device, IContactSource& source) {
    m_policy = policy;
    m_deviceList.Clear();
    m_resultList.Clear();
    m_deletedItems.Clear();
    device.SetBlocking(true);
    bool done = false;
    try {
        done = RunSteps(device, source);
    } catch (const std::system_error&) {
        done = false;
    } catch (const std::bad_alloc&) {
        done = false;
    }
    device.SetBlocking(false);
    if (!done && m_result == SyncResultOK)
        m_result = SyncResultFailed;
    return done || m_result == SyncResultNotConnected;
}

bool CContactSync::RunSteps(IContactDevice& device, IContactSource& source) {
    if (m_tempFolder.empty())
        m_tempFolder = platform::PrivateTempFolder();
    device.CreateDirectory(kDevicePimFolder);
    EmptyFile(TempStorePath());
    EmptyFile(TempLogPath());
    // A file the device does not have is an empty one; any other failure
    // leaves nothing to merge with, and merging an empty list would replace
    // the device's contacts with the desktop's.
    if (device.Download(DevicePath(kStoreFileName), TempStorePath()) ==
            IContactDevice::DownloadResult::Failed ||
        device.Download(DevicePath(kLogFileName), TempLogPath()) ==
            IContactDevice::DownloadResult::Failed)
        return false;
    LoadDeletedItems(TempLogPath());
    m_deviceList.Load(TempStorePath());

    ComApartment apartment;
    if (!MergeContacts(source))
        return false;
    std::remove(TempStorePath().c_str());
    m_resultList.Save(TempStorePath());
    std::remove(TempLogPath().c_str());
    SaveDeletedItems(TempLogPath());
    if (!device.Connected()) {
        m_result = SyncResultNotConnected;
        return false;
    }
    return device.Upload(TempStorePath(), DevicePath(kStoreFileName)) &&
           device.Upload(TempLogPath(), DevicePath(kLogFileName));
}

} // namespace contacts

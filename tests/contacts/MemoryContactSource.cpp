// The in-memory desktop address book of the merge tests.
#include "MemoryContactSource.h"

namespace contacts::testing {
namespace {
// Stands in for a live desktop address book with a plain vector of items. SelectItem and
// CreateItem set the current item, and the read, write, save and delete calls reach it through
// Current(). The calls that the merge test may log or break pass through Record, which counts them
// and throws at a chosen number. Closing, looking up an identifier by position and the sync states
// bypass Record, so they do not shift the call numbers.
constexpr std::int32_t kFailure = static_cast<std::int32_t>(0x80004005);
constexpr std::int32_t kNoCurrentItem = static_cast<std::int32_t>(0x80004003);
} // namespace

// The count starts at 1, so a failingCall of 0 matches nothing. The failing call is thrown before
// it is logged, and later calls go on as normal because the count has moved past it. With logCalls
// off, calls still count.
void CMemoryContactSource::Record(const std::string& call) {
    if (++m_callCount == failingCall) {
        throw CDesktopError(kFailure, "memory source", call);
    }
    if (logCalls) {
        calls.push_back(call);
    }
}

MemoryItem& CMemoryContactSource::Current() {
    if (m_current < 0) {
        throw CDesktopError(kNoCurrentItem, "memory source", "current item");
    }
    return items.at(static_cast<std::size_t>(m_current));
}

IContactSource::OpenResult CMemoryContactSource::Open() {
    Record("Open");
    return openResult;
}

std::string CMemoryContactSource::FolderIdentifier() {
    Record("FolderIdentifier");
    return folderIdentifier;
}

int CMemoryContactSource::ItemCount() {
    Record("ItemCount");
    return static_cast<int>(items.size());
}

// Positions count from 1, so position 1 is items[0]. Position 0 or one past the end makes at()
// throw std::out_of_range, leaving the earlier selection as it was.
bool CMemoryContactSource::SelectItem(int position) {
    Record("SelectItem " + std::to_string(position));
    const MemoryItem& item = items.at(static_cast<std::size_t>(position - 1));
    m_current = item.isContact ? position - 1 : -1;
    return item.isContact;
}

std::unique_ptr<CContactRecord> CMemoryContactSource::ReadItem() {
    Record("ReadItem");
    return std::make_unique<CContactRecord>(Current().record);
}

void CMemoryContactSource::DeleteItem() {
    // Current() runs before Record, so a delete without a current item throws without using up a
    // call number.
    Record("DeleteItem " + Current().record.Key());
    items.erase(items.begin() + m_current);
    // The erase moves later items down by one, so the old index would now mean the next item.
    m_current = -1;
}

void CMemoryContactSource::WriteText(int index, const std::string& text) {
    Record("WriteText " + std::to_string(index) + " " + text);
    Current().record.Field(index).SetText(text);
}

void CMemoryContactSource::WriteDate(double date) {
    Record("WriteDate " + std::to_string(date));
    Current().record.Field(DATE_FIELD).SetDate(date);
}

void CMemoryContactSource::SaveItem() {
    Record("SaveItem " + Current().record.Key());
}

bool CMemoryContactSource::CreateItem() {
    Record("CreateItem");
    MemoryItem item;
    item.isContact = createsContacts;
    // The counter does not go down on a delete, so identifiers are not handed out twice.
    item.record.SetIdentifier(folderIdentifier + "new-" + std::to_string(++m_created));
    items.push_back(item);
    m_current = createsContacts ? static_cast<int>(items.size()) - 1 : -1;
    return createsContacts;
}

std::string CMemoryContactSource::ReadIdentifier() {
    Record("ReadIdentifier");
    return Current().record.Identifier();
}

// Not logged: the merge asks for every item's identifier before its pass.
std::string CMemoryContactSource::ItemIdentifier(int position) {
    if (position < 1 || static_cast<std::size_t>(position) > items.size()) {
        return {};
    }
    return items[static_cast<std::size_t>(position - 1)].record.Identifier();
}

void CMemoryContactSource::Close() {
    ++closeCount;
    m_current = -1;
}

std::optional<std::string> CMemoryContactSource::ReadSyncState(const std::string& device) {
    const auto found = syncStates.find(device);
    return found == syncStates.end() ? std::nullopt : std::optional<std::string>(found->second);
}

void CMemoryContactSource::WriteSyncState(const std::string& device, const std::string& text) {
    // An empty text removes the entry, and a later ReadSyncState then gives no value instead of an
    // empty string.
    if (text.empty()) {
        syncStates.erase(device);
    } else {
        syncStates[device] = text;
    }
}

// The reference points into the vector, so adding another item may invalidate it. The current item
// stays as it was.
MemoryItem& CMemoryContactSource::AddContact(const std::string& key, const std::string& name) {
    MemoryItem item;
    item.record.SetIdentifier(folderIdentifier + "item-" + (name.empty() ? key : name));
    item.record.Field(KEY_FIELD).SetText(key);
    items.push_back(item);
    return items.back();
}

} // namespace contacts::testing

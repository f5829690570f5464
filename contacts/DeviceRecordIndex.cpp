// Hash queues of device records by identifier and by folded key.
#include "contacts/DeviceRecordIndex.h"

#include <algorithm>
#include <functional>

namespace contacts {

// Matches desktop items to device records through two structures built once from the device list:
// an array of identifiers sorted by hash, and a queue of positions for each folded key. AddItem
// reserves the records that were stored from an item. Find then tries the item's first own record,
// next an unpaired one with the same identifier, and last the key queue. Find marks nothing
// itself: until the caller calls Pair, it can return the same record again. The list and the code
// page are held by reference, so they must outlive the index, and the list must keep its order.
CDeviceRecordIndex::CDeviceRecordIndex(const CContactList& deviceList,
                                       const CContactCodePage& codePage)
    : m_deviceList(deviceList), m_codePage(codePage),
      m_paired(static_cast<std::size_t>(deviceList.Size()), false), m_reserved(m_paired) {
    m_byIdentifier.reserve(m_paired.size());
    for (int position = 0; position < deviceList.Size(); ++position) {
        const CContactRecord& record = *deviceList.At(position);
        if (!record.Key().empty()) {
            m_byKey[codePage.Fold(record.Key())].positions.push_back(position);
        }
        if (!record.Identifier().empty()) {
            m_byIdentifier.push_back({std::hash<std::string>()(record.Identifier()), position});
        }
    }
    std::sort(m_byIdentifier.begin(), m_byIdentifier.end());
}

template <typename Visit>
int CDeviceRecordIndex::ForEachOfIdentifier(const std::string& identifier, Visit visit) const {
    const std::size_t hash = std::hash<std::string>()(identifier);
    // Position -1 sorts before the real positions of the same hash, so the search lands on the
    // first of them. Different identifiers can share a hash, hence the comparison of the full text
    // in the loop.
    for (auto entry = std::lower_bound(m_byIdentifier.begin(), m_byIdentifier.end(),
                                       IdentifierEntry{hash, -1});
         entry != m_byIdentifier.end() && entry->hash == hash; ++entry) {
        if (m_deviceList.At(entry->position)->Identifier() == identifier &&
            visit(entry->position)) {
            return entry->position;
        }
    }
    return -1;
}

void CDeviceRecordIndex::AddItem(int position, const std::string& identifier) {
    const auto item = static_cast<std::size_t>(position);
    if (m_recordOfItem.size() <= item) {
        m_recordOfItem.resize(item + 1, -1);
    }
    if (identifier.empty()) {
        return;
    }
    // The visitor returns false to go through all matches. If records 2 and 5 carry the
    // identifier, both are reserved and 2 is remembered; once 2 is paired, Find reaches 5 through
    // the identifier.
    ForEachOfIdentifier(identifier, [&](int record) {
        m_reserved[static_cast<std::size_t>(record)] = true;
        if (m_recordOfItem[item] < 0) {
            m_recordOfItem[item] = record;
        }
        return false;
    });
}

int CDeviceRecordIndex::FrontByKey(const std::string& foldedKey) {
    const auto found = m_byKey.find(foldedKey);
    if (found == m_byKey.end()) {
        return -1;
    }
    // A reserved record stays reserved, so the queue passes it for good, as
    // it passes paired ones.
    Queue& queue = found->second;
    while (queue.next < queue.positions.size() &&
           (IsPaired(queue.positions[queue.next]) || IsReserved(queue.positions[queue.next]))) {
        ++queue.next;
    }
    // The front record is returned but not consumed; next moves past it only after Pair has marked
    // it.
    return queue.next < queue.positions.size() ? queue.positions[queue.next] : -1;
}

int CDeviceRecordIndex::Find(int itemPosition, const CContactRecord& item) {
    // The record stored from this very item comes first: pairing by key alone
    // would take another contact of the same name for it.
    const auto known = static_cast<std::size_t>(itemPosition);
    if (known < m_recordOfItem.size() && m_recordOfItem[known] >= 0 &&
        !IsPaired(m_recordOfItem[known])) {
        return m_recordOfItem[known];
    }
    if (!item.Identifier().empty()) {
        const int byIdentifier =
            ForEachOfIdentifier(item.Identifier(), [&](int record) { return !IsPaired(record); });
        if (byIdentifier >= 0) {
            return byIdentifier;
        }
    }
    if (item.Key().empty()) {
        return -1;
    }
    return FrontByKey(m_codePage.Fold(item.Key()));
}

void CDeviceRecordIndex::Pair(int position) {
    m_paired[static_cast<std::size_t>(position)] = true;
}

} // namespace contacts

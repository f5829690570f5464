// Hash queues of device records by identifier and by folded key.
#include "DeviceRecordIndex.h"

namespace contacts {

CDeviceRecordIndex::CDeviceRecordIndex(const CContactList& deviceList,
                                       const CContactCodePage& codePage)
    : m_codePage(codePage), m_paired(static_cast<std::size_t>(deviceList.Size()), false),
      m_reserved(m_paired) {
    m_byIdentifier.reserve(m_paired.size());
    for (int position = 0; position < deviceList.Size(); ++position) {
        const CContactRecord& record = *deviceList.At(position);
        if (!record.Key().empty())
            m_byKey[codePage.Fold(record.Key())].positions.push_back(position);
        if (!record.Identifier().empty())
            m_byIdentifier.emplace(record.Identifier(), position);
    }
}

void CDeviceRecordIndex::ReserveForItem(const std::string& identifier) {
    if (identifier.empty())
        return;
    const auto [first, last] = m_byIdentifier.equal_range(identifier);
    for (auto entry = first; entry != last; ++entry)
        m_reserved[static_cast<std::size_t>(entry->second)] = true;
}

int CDeviceRecordIndex::FrontByKey(const std::string& foldedKey) {
    const auto found = m_byKey.find(foldedKey);
    if (found == m_byKey.end())
        return -1;
    // A reserved record stays reserved, so the queue passes it for good, as
    // it passes paired ones.
    Queue& queue = found->second;
    while (queue.next < queue.positions.size() &&
           (IsPaired(queue.positions[queue.next]) || IsReserved(queue.positions[queue.next])))
        ++queue.next;
    return queue.next < queue.positions.size() ? queue.positions[queue.next] : -1;
}

int CDeviceRecordIndex::FrontByIdentifier(const std::string& identifier) const {
    int front = -1;
    const auto [first, last] = m_byIdentifier.equal_range(identifier);
    for (auto entry = first; entry != last; ++entry) {
        if (!IsPaired(entry->second) && (front < 0 || entry->second < front))
            front = entry->second;
    }
    return front;
}

int CDeviceRecordIndex::Find(const CContactRecord& item) {
    // The record stored from this very item comes first: pairing by key alone
    // would take another contact of the same name for it.
    if (!item.Identifier().empty()) {
        const int byIdentifier = FrontByIdentifier(item.Identifier());
        if (byIdentifier >= 0)
            return byIdentifier;
    }
    if (item.Key().empty())
        return -1;
    return FrontByKey(m_codePage.Fold(item.Key()));
}

void CDeviceRecordIndex::Pair(int position) {
    m_paired[static_cast<std::size_t>(position)] = true;
}

} // namespace contacts

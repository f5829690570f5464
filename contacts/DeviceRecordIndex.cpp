// Hash queues of device records by folded identifier and by folded key.
#include "DeviceRecordIndex.h"

namespace contacts {

CDeviceRecordIndex::CDeviceRecordIndex(const CContactList& deviceList,
                                       const CContactCodePage& codePage)
    : m_codePage(codePage), m_paired(static_cast<std::size_t>(deviceList.Size()), false),
      m_reserved(m_paired) {
    for (int position = 0; position < deviceList.Size(); ++position) {
        const CContactRecord& record = *deviceList.At(position);
        if (!record.Key().empty())
            m_byKey[codePage.Fold(record.Key())].positions.push_back(position);
        if (!record.Identifier().empty())
            m_byIdentifier[codePage.Fold(record.Identifier())].positions.push_back(position);
    }
}

void CDeviceRecordIndex::ReserveForItem(const std::string& identifier) {
    if (identifier.empty())
        return;
    const auto found = m_byIdentifier.find(m_codePage.Fold(identifier));
    if (found == m_byIdentifier.end())
        return;
    for (const int position : found->second.positions)
        m_reserved[static_cast<std::size_t>(position)] = true;
}

int CDeviceRecordIndex::Front(std::unordered_map<std::string, Queue>& queues,
                              const std::string& text, bool skipReserved) {
    const auto found = queues.find(m_codePage.Fold(text));
    if (found == queues.end())
        return -1;
    // A reserved record stays reserved, so a queue that skips them can pass
    // them for good, as it passes paired ones.
    Queue& queue = found->second;
    while (queue.next < queue.positions.size() &&
           (IsPaired(queue.positions[queue.next]) ||
            (skipReserved && IsReserved(queue.positions[queue.next]))))
        ++queue.next;
    return queue.next < queue.positions.size() ? queue.positions[queue.next] : -1;
}

int CDeviceRecordIndex::Find(const CContactRecord& item) {
    // The record stored from this very item comes first: pairing by key alone
    // would take another contact of the same name for it.
    if (!item.Identifier().empty()) {
        const int byIdentifier = Front(m_byIdentifier, item.Identifier(), false);
        if (byIdentifier >= 0)
            return byIdentifier;
    }
    if (item.Key().empty())
        return -1;
    return Front(m_byKey, item.Key(), true);
}

void CDeviceRecordIndex::Pair(int position) {
    m_paired[static_cast<std::size_t>(position)] = true;
}

} // namespace contacts

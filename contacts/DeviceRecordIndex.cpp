// Hash queues of device records by folded key and, for keyless records, by
// folded identifier.
#include "DeviceRecordIndex.h"

namespace contacts {

CDeviceRecordIndex::CDeviceRecordIndex(const CContactList& deviceList,
                                       const CContactCodePage& codePage)
    : m_codePage(codePage), m_paired(static_cast<std::size_t>(deviceList.Size()), false) {
    for (int position = 0; position < deviceList.Size(); ++position) {
        const CContactRecord& record = *deviceList.At(position);
        if (!record.Key().empty())
            m_byKey[codePage.Fold(record.Key())].positions.push_back(position);
        else if (!record.Identifier().empty())
            m_keylessByIdentifier[codePage.Fold(record.Identifier())].positions.push_back(position);
    }
}

int CDeviceRecordIndex::Front(std::unordered_map<std::string, Queue>& queues,
                              const std::string& text) {
    const auto found = queues.find(m_codePage.Fold(text));
    if (found == queues.end())
        return -1;
    Queue& queue = found->second;
    while (queue.next < queue.positions.size() && IsPaired(queue.positions[queue.next]))
        ++queue.next;
    return queue.next < queue.positions.size() ? queue.positions[queue.next] : -1;
}

int CDeviceRecordIndex::Find(const CContactRecord& item) {
    if (!item.Key().empty()) {
        const int byKey = Front(m_byKey, item.Key());
        if (byKey >= 0)
            return byKey;
    }
    // A device record without a key can only be found through the identifier of
    // the desktop item it was stored as; otherwise it would be stored again on
    // the desktop at every synchronisation.
    if (item.Identifier().empty())
        return -1;
    return Front(m_keylessByIdentifier, item.Identifier());
}

void CDeviceRecordIndex::Pair(int position) {
    m_paired[static_cast<std::size_t>(position)] = true;
}

} // namespace contacts

// Finds the device record that a desktop item pairs with, without scanning the
// device list: by key, without regard to case, the first record not yet paired;
// for records without a key, by identifier instead.
#pragma once

#include "ContactCodePage.h"
#include "ContactList.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace contacts {

class CDeviceRecordIndex {
public:
    CDeviceRecordIndex(const CContactList& deviceList, const CContactCodePage& codePage);

    // The position of the record that item pairs with, or -1.
    int Find(const CContactRecord& item);
    // Marks the record at position as paired, so that no later item finds it.
    void Pair(int position);
    bool IsPaired(int position) const { return m_paired[static_cast<std::size_t>(position)]; }

private:
    // Positions of the records of one folded key or identifier, the first not
    // yet paired one at next.
    struct Queue {
        std::vector<int> positions;
        std::size_t next = 0;
    };

    int Front(std::unordered_map<std::string, Queue>& queues, const std::string& text);

    const CContactCodePage& m_codePage;
    std::unordered_map<std::string, Queue> m_byKey;
    std::unordered_map<std::string, Queue> m_keylessByIdentifier;
    std::vector<bool> m_paired;
};

} // namespace contacts

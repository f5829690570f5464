// Finds the device record that a desktop item pairs with, without scanning the
// device list: first by the item's identifier, then by key, without regard to
// case, the first record not yet paired that belongs to no other item.
#pragma once

#include "ContactCodePage.h"
#include "ContactList.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace contacts {

class CDeviceRecordIndex {
public:
    CDeviceRecordIndex(const CContactList& deviceList, const CContactCodePage& codePage);

    // Marks the records stored from the desktop item with this identifier as
    // that item's own: no other item pairs with them by key.
    void ReserveForItem(const std::string& identifier);
    // Whether the record at position is reserved for an item.
    bool IsReserved(int position) const { return m_reserved[static_cast<std::size_t>(position)]; }

    // The position of the record that item pairs with, or -1.
    int Find(const CContactRecord& item);
    // Marks the record at position as paired, so that no later item finds it.
    void Pair(int position);
    bool IsPaired(int position) const { return m_paired[static_cast<std::size_t>(position)]; }

private:
    // Positions of the records of one folded key, the first not yet paired one
    // at next.
    struct Queue {
        std::vector<int> positions;
        std::size_t next = 0;
    };

    // The first record of the key's queue that is neither paired nor reserved.
    int FrontByKey(const std::string& foldedKey);
    // The first record not yet paired that was stored from the item.
    int FrontByIdentifier(const std::string& identifier) const;

    const CContactCodePage& m_codePage;
    std::unordered_map<std::string, Queue> m_byKey;
    // Identifiers are the desktop's own, stored as they came, so they are
    // matched byte for byte; the views point into the device list, which
    // outlives the index.
    std::unordered_multimap<std::string_view, int> m_byIdentifier;
    std::vector<bool> m_paired;
    std::vector<bool> m_reserved;
};

} // namespace contacts

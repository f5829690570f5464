// Finds the device record that a desktop item pairs with, without scanning the
// device list: first by the item's identifier, then by key, without regard to
// case, the first record not yet paired that belongs to no other item.
#pragma once

#include "contacts/ContactCodePage.h"
#include "contacts/ContactList.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace contacts {

class CDeviceRecordIndex {
public:
    CDeviceRecordIndex(const CContactList& deviceList, const CContactCodePage& codePage);

    // Tells the index the identifier of the item at position (from 1), before
    // any Find: the records stored from that item become its own, and no other
    // item pairs with them by key.
    void AddItem(int position, const std::string& identifier);
    // Whether the record at position belongs to an item of the desktop.
    bool IsReserved(int position) const { return m_reserved[static_cast<std::size_t>(position)]; }

    // The position of the record that the item at itemPosition pairs with, or -1.
    int Find(int itemPosition, const CContactRecord& item);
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

    // A record with an identifier, found through the identifier's hash.
    struct IdentifierEntry {
        std::size_t hash;
        int position;
        bool operator<(const IdentifierEntry& other) const {
            return hash != other.hash ? hash < other.hash : position < other.position;
        }
    };

    // The first record of the key's queue that is neither paired nor reserved.
    int FrontByKey(const std::string& foldedKey);
    // The records stored from the item with this identifier, in list order,
    // each given to visit until it returns true; the position it stopped at, or -1.
    template <typename Visit>
    int ForEachOfIdentifier(const std::string& identifier, Visit visit) const;

    const CContactList& m_deviceList;
    const CContactCodePage& m_codePage;
    std::unordered_map<std::string, Queue> m_byKey;
    // Identifiers are the desktop's own, stored as they came, so they are
    // matched byte for byte. A sorted array rather than a hash table: one
    // allocation for all records instead of one each.
    std::vector<IdentifierEntry> m_byIdentifier;
    std::vector<bool> m_paired;
    std::vector<bool> m_reserved;
    // For each item position, the first record stored from the item, or -1.
    std::vector<int> m_recordOfItem;
};

} // namespace contacts

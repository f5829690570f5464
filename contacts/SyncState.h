// What both sides of every paired contact held after the last synchronisation
// of one address book with one device: the identifiers on each side and a
// digest of the values on each side. With it a change made on one side only
// can be told from a conflict.
#pragma once

#include "contacts/ContactCodePage.h"
#include "contacts/ContactRecord.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace contacts {

struct SyncStateEntry {
    std::string deviceIdentifier;
    std::uint64_t deviceDigest = 0;
    std::uint64_t desktopDigest = 0;
};

class CSyncState {
public:
    // The values of a contact (not its identifier) as both sides can hold
    // them: texts cut to what the store keeps, in the form a desktop text comes
    // back in, so that a value carried across counts as unchanged.
    static std::uint64_t Digest(const CContactRecord& record, const CContactCodePage& codePage);

    // False, with the state empty, when text is not a whole state.
    bool Parse(const std::string& text);
    // The same entries always give the same text.
    std::string Serialize() const;

    // The entry of the desktop item with this identifier; null when none.
    const SyncStateEntry* FindByDesktop(const std::string& desktopIdentifier) const;
    // The entry whose device record has this identifier, and the desktop
    // item's identifier; null when none.
    const SyncStateEntry* FindByDevice(const std::string& deviceIdentifier,
                                       std::string& desktopIdentifier) const;
    // Nothing is kept for an empty desktop identifier.
    void Set(const std::string& desktopIdentifier, SyncStateEntry entry);
    void Clear();
    std::size_t Size() const { return m_entries.size(); }

private:
    // One entry: two identifiers and two digests, separated by single spaces.
    bool ParseLine(std::string_view line);

    std::unordered_map<std::string, SyncStateEntry> m_entries;
    // Device identifiers that differ from their desktop item's, to that item.
    std::unordered_map<std::string, std::string> m_desktopOfDevice;
};

} // namespace contacts

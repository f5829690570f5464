// The identifiers of contacts deleted on the device since the last
// synchronisation, and the device file that holds them in 257-byte records.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace contacts {

class CDeletedItemsLog {
public:
    static constexpr std::size_t kRecordSize = 257;

    // Appends the entry of every whole 257-byte record of the file; a shorter
    // last record is ignored, and so is a file that cannot be opened.
    void Load(const std::string& path);
    // Writes the entries not yet taken, in order. Nothing happens when the file
    // cannot be created; throws std::system_error when a write fails.
    void Save(const std::string& path) const;

    void Add(std::string identifier);
    // Removes the first entry equal to identifier without regard to case; false
    // for an empty identifier or when there is none.
    bool Take(const std::string& identifier);
    void Clear();

    // The entries not yet taken, in order.
    std::vector<std::string> Entries() const;
    bool Empty() const { return m_remaining == 0; }

private:
    struct Entry {
        std::string identifier;
        bool taken = false;
    };
    // Positions of the entries of each folded identifier, the first not taken
    // one at the front, so that taking an entry costs no scan of the log.
    struct Positions {
        std::vector<std::size_t> positions;
        std::size_t next = 0;
    };

    std::vector<Entry> m_entries;
    std::unordered_map<std::string, Positions> m_byIdentifier;
    std::size_t m_remaining = 0;
};

} // namespace contacts

// The mount's cache of device folder listings.
#include "mount/ListingCache.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

namespace mount {

// Folds ASCII letters only; bytes from 0x80 up pass unchanged, so multi-byte names stay whole.
// \MP3\Live becomes \mp3\live.
std::string ListingCache::Key(const std::string& folder) {
    std::string key = folder;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) {
        return static_cast<char>(c < 0x80 ? std::tolower(c) : c);
    });
    return key;
}

// An expired listing counts as missing but stays in the map, where a call with `stale` still finds
// it. The caller gets a copy, usable after the lock is released.
std::optional<ListingCache::Entries> ListingCache::Find(const std::string& folder,
                                                        bool stale) const {
    std::lock_guard lock(m_lock);
    const auto found = m_listings.find(Key(folder));
    if (found == m_listings.end() || (!stale && Clock::now() - found->second.taken > m_life)) {
        return std::nullopt;
    }
    return found->second.entries;
}

void ListingCache::Keep(const std::string& folder, Entries entries) {
    std::lock_guard lock(m_lock);
    m_listings[Key(folder)] = Listing{std::move(entries), Clock::now()};
}

void ListingCache::Drop(const std::string& folder) {
    const std::string key = Key(folder);
    // The added backslash spares siblings: dropping \MP3 erases \mp3 and \mp3\live but not \mp3
    // old. The root already ends in one.
    const std::string below = key == "\\" ? key : key + "\\";
    std::lock_guard lock(m_lock);
    for (auto it = m_listings.begin(); it != m_listings.end();) {
        if (it->first == key || it->first.starts_with(below)) {
            it = m_listings.erase(it);
        } else {
            ++it;
        }
    }
}

// The pointer leads into `entries` and lasts no longer than that vector's contents.
const WIN32_FIND_DATAA* ListingCache::Entry(const Entries& entries, const std::string& name) {
    for (const WIN32_FIND_DATAA& entry : entries) {
        if (strcasecmp(entry.cFileName, name.c_str()) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace mount

// mount::ListingCache: the device folders listed lately, by their device path,
// so that the stream of lookups a file manager, find or du makes costs one
// listing per folder. A listing lives a short while; the mount drops a folder's
// listing as soon as it changes the folder itself. While the device is busy
// with a long transfer, an expired listing still answers.
#pragma once

#include "platform/WinTypes.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mount {

class ListingCache {
public:
    using Clock = std::chrono::steady_clock;
    using Entries = std::vector<WIN32_FIND_DATAA>;

    explicit ListingCache(Clock::duration life) : m_life(life) {}

    // The listing of `folder` while it is fresh, or with `stale` however old.
    std::optional<Entries> Find(const std::string& folder, bool stale = false) const;
    void Keep(const std::string& folder, Entries entries);
    // Forgets `folder` and every folder below it.
    void Drop(const std::string& folder);

    // The entry `name` of a listing, compared the device's way (case does not matter).
    static const WIN32_FIND_DATAA* Entry(const Entries& entries, const std::string& name);
    // A device path as the cache files it: case does not matter.
    static std::string Key(const std::string& folder);

private:
    struct Listing {
        Entries entries;
        Clock::time_point taken;
    };

    Clock::duration m_life;
    mutable std::mutex m_lock;
    std::map<std::string, Listing> m_listings;
};

} // namespace mount

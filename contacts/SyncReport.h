// What a synchronisation did, or would do, to each side: one change a
// contact, and the counts of the run.
#pragma once

#include <string>
#include <vector>

namespace contacts {

enum class SyncSide { Device, Desktop };
enum class SyncAction { Added, Updated, Deleted };

struct SyncChange {
    SyncSide side;
    SyncAction action;
    std::string key;         // the contact's key, in the contact code page
    std::vector<int> fields; // the fields an update changed
};

struct SyncCounts {
    int deviceAdded = 0;
    int deviceUpdated = 0;
    int deviceDeleted = 0;
    int desktopAdded = 0;
    int desktopUpdated = 0;
    int desktopDeleted = 0;
};

class CSyncReport {
public:
    // key is in the contact code page.
    void Add(SyncSide side, SyncAction action, const std::string& key,
             std::vector<int> fields = {});
    void Clear();

    const std::vector<SyncChange>& Changes() const { return m_changes; }
    const SyncCounts& Counts() const { return m_counts; }

    // The field's name as the user knows it: "email", "work phone".
    static const char* FieldName(int index);
    // "updated on the desktop: Jane Doe (email, title)"
    static std::string Describe(const SyncChange& change);
    // "Device: 1 added, 0 updated, 0 deleted; desktop: 0 added, 2 updated, 1 deleted."
    std::string CountsLine() const;

private:
    std::vector<SyncChange> m_changes;
    SyncCounts m_counts;
};

} // namespace contacts

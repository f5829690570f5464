// Loading, saving and consuming the deleted-items log.
#include "contacts/DeletedItemsLog.h"

#include "contacts/ContactCodePage.h"
#include "contacts/LockedFile.h"

#include <cstring>
#include <fcntl.h>

namespace contacts {
namespace {

// Fills an in-memory log from fixed-size records, hands entries out by folded identifier and
// writes back those not handed out. Load passes each record to Add, which appends the entry and
// queues its position under the folded identifier. Take marks the entry at the front of that queue
// instead of erasing it, so the stored positions stay valid, and Save and Entries skip what is
// marked. m_remaining counts the unmarked entries, so it has to change together with the flags.
constexpr std::size_t kRecordsPerWrite = 100;

bool ReadRecord(CLockedFile& file, char* record) {
    std::size_t got = 0;
    while (got < CDeletedItemsLog::kRecordSize) {
        const std::size_t n = file.Read(record + got, CDeletedItemsLog::kRecordSize - got);
        if (n == 0) {
            return false;
        }
        got += n;
    }
    return true;
}

} // namespace

void CDeletedItemsLog::Load(const std::string& path) {
    CLockedFile file(path, O_RDONLY);
    if (!file.IsOpen()) {
        return;
    }
    char record[kRecordSize];
    while (ReadRecord(file, record)) {
        Add(std::string(record, strnlen(record, kRecordSize)));
    }
}

void CDeletedItemsLog::Save(const std::string& path) const {
    CLockedFile file(path, O_WRONLY | O_CREAT);
    if (!file.IsOpen()) {
        return;
    }
    // The file is emptied here and not by O_TRUNC at opening, because only now is the lock held;
    // opening with O_TRUNC would wipe a file that another holder has locked.
    file.Truncate();
    std::string batch;
    std::size_t inBatch = 0;
    for (const Entry& entry : m_entries) {
        if (entry.taken) {
            continue;
        }
        // An entry read from a record without terminator keeps all its 257
        // bytes, so that it is written back as it was read.
        std::string record = entry.identifier.substr(0, kRecordSize);
        record.resize(kRecordSize, '\0');
        batch += record;
        // With 250 entries left this writes 100 and 100 records, and the last 50 go out after the
        // loop. An exact multiple of 100 leaves an empty batch there, for which Write does
        // nothing.
        if (++inBatch == kRecordsPerWrite) {
            file.Write(batch);
            batch.clear();
            inBatch = 0;
        }
    }
    file.Write(batch);
}

void CDeletedItemsLog::Add(std::string identifier) {
    Positions& positions = m_byIdentifier[ContactCodePage().Fold(identifier)];
    // The size before the push below is the position the new entry gets, so this line must come
    // first.
    positions.positions.push_back(m_entries.size());
    m_entries.push_back(Entry{std::move(identifier)});
    ++m_remaining;
}

bool CDeletedItemsLog::Take(const std::string& identifier) {
    if (identifier.empty() || m_remaining == 0) {
        return false;
    }
    const auto found = m_byIdentifier.find(ContactCodePage().Fold(identifier));
    if (found == m_byIdentifier.end()) {
        return false;
    }
    Positions& positions = found->second;
    if (positions.next == positions.positions.size()) {
        return false;
    }
    // If "A1", "B2" and "a1" were added, positions 0 and 2 share a queue: the first Take of "a1"
    // marks 0, the second marks 2 and the third returns false.
    m_entries[positions.positions[positions.next++]].taken = true;
    --m_remaining;
    return true;
}

void CDeletedItemsLog::Clear() {
    m_entries.clear();
    m_byIdentifier.clear();
    m_remaining = 0;
}

std::vector<std::string> CDeletedItemsLog::Entries() const {
    std::vector<std::string> entries;
    for (const Entry& entry : m_entries) {
        if (!entry.taken) {
            entries.push_back(entry.identifier);
        }
    }
    return entries;
}

} // namespace contacts

// The record list and the loading and saving of the contact store file.
#include "contacts/ContactList.h"

#include "contacts/ContactCodePage.h"
#include "contacts/ContactOrdering.h"
#include "contacts/ContactStoreFormat.h"
#include "contacts/LockedFile.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <numeric>

namespace contacts {
namespace {

// Keeps contact records in an ordered vector that owns them, and moves them to and from the store
// file. Load reads the file chunk by chunk into a RecordParser, which carries unfinished items
// from one chunk to the next and hands finished records to Add, behind those already listed. Save
// builds the bytes with AppendRecord and writes them in stages. The sorted inserts and FindByKey
// both go through the current contact code page, so sorted order holds only while that page and
// the sort field stay the same.
constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kSaveStaging = 30720;

// Takes the file's bytes in chunks of any size and gives the records they hold.
class RecordParser {
public:
    explicit RecordParser(CContactList& list) : m_list(list) {}

    void Feed(const char* bytes, std::size_t size) {
        while (size > 0) {
            // Item 11 is the date, after the identifier and fields 0 to 9; it is taken by length,
            // since its bytes may be zero.
            const std::size_t used =
                IsDateItem(m_item) ? FeedDate(bytes, size) : FeedText(bytes, size);
            bytes += used;
            size -= used;
            // The item that completes a record belongs to no partial one.
            m_partialBytes = m_completed ? 0 : m_partialBytes + used;
            m_completed = false;
        }
    }

    // The bytes of a record that the file ends inside of; they are dropped.
    std::size_t PartialBytes() const { return m_partialBytes; }

private:
    std::size_t FeedText(const char* bytes, std::size_t size) {
        const void* end = std::memchr(bytes, '\0', size);
        if (!end) {
            // No end yet: the piece waits in m_text, and the next chunk continues the same item.
            m_text.append(bytes, size);
            return size;
        }
        const auto length = static_cast<std::size_t>(static_cast<const char*>(end) - bytes);
        m_text.append(bytes, length);
        StoreText();
        NextItem();
        return length + 1;
    }

    std::size_t FeedDate(const char* bytes, std::size_t size) {
        // With 10 date bytes at the end of one chunk, the next call takes only the remaining 6.
        const std::size_t take = std::min(size, DATE_ITEM_SIZE - m_dateBytes);
        std::memcpy(m_date + m_dateBytes, bytes, take);
        m_dateBytes += take;
        if (m_dateBytes == DATE_ITEM_SIZE) {
            m_record->Field(DATE_FIELD).SetDate(DecodeDate(m_date));
            m_dateBytes = 0;
            NextItem();
        }
        return take;
    }

    void StoreText() {
        if (m_item == 0) {
            m_record->SetIdentifier(std::move(m_text));
        } else {
            m_record->Field(m_item - 1).SetText(std::move(m_text));
        }
        // A moved-from string has unspecified contents, and the next text is appended to this one.
        m_text.clear();
    }

    void NextItem() {
        if (++m_item < ITEMS_PER_RECORD) {
            return;
        }
        // Add takes the record away, so a fresh one must exist before the next item is stored.
        m_list.Add(std::move(m_record));
        m_record = std::make_unique<CContactRecord>();
        m_item = 0;
        m_completed = true;
    }

    CContactList& m_list;
    std::unique_ptr<CContactRecord> m_record = std::make_unique<CContactRecord>();
    int m_item = 0;
    std::size_t m_partialBytes = 0;
    bool m_completed = false;
    std::string m_text;
    unsigned char m_date[DATE_ITEM_SIZE] = {};
    std::size_t m_dateBytes = 0;
};

} // namespace

// A failed open leaves the dropped byte count of an earlier load in place.
bool CContactList::Load(const std::string& path) {
    CLockedFile file(path, O_RDONLY);
    if (!file.IsOpen()) {
        return false;
    }
    RecordParser parser(*this);
    char chunk[kReadChunk];
    while (const std::size_t got = file.Read(chunk, sizeof chunk)) {
        parser.Feed(chunk, got);
    }
    m_droppedBytes = parser.PartialBytes();
    return true;
}

bool CContactList::Save(const std::string& path) const {
    // Opened without O_TRUNC, so the old contents are cut off only after the open is known to have
    // succeeded.
    CLockedFile file(path, O_WRONLY | O_CREAT);
    if (!file.IsOpen()) {
        return false;
    }
    file.Truncate();
    const CContactCodePage& codePage = ContactCodePage();
    std::string staged;
    staged.reserve(kSaveStaging);
    for (const auto& record : m_records) {
        AppendRecord(staged, *record, codePage);
        // Tested after whole records, so a stage can exceed 30720 bytes by part of its last
        // record.
        if (staged.size() >= kSaveStaging) {
            file.Write(staged);
            staged.clear();
        }
    }
    file.Write(staged);
    return true;
}

int CContactList::InsertSorted(std::unique_ptr<CContactRecord> record, int fieldIndex) {
    if (!record) {
        return -1;
    }
    const CContactCodePage& codePage = ContactCodePage();
    const ContactSortKey key = MakeSortKey(record->Field(fieldIndex), codePage);
    // Stopping at the first greater key keeps equals in order: among keys a, b, b, c a new b lands
    // at position 3.
    const auto place = std::find_if(m_records.begin(), m_records.end(), [&](const auto& other) {
        return key < MakeSortKey(other->Field(fieldIndex), codePage);
    });
    // Taken before the insert, which invalidates the iterator.
    const auto position = place - m_records.begin();
    m_records.insert(place, std::move(record));
    return static_cast<int>(position);
}

void CContactList::InsertSortedAll(std::vector<std::unique_ptr<CContactRecord>> records,
                                   int fieldIndex) {
    if (!m_records.empty()) {
        for (auto& record : records) {
            InsertSorted(std::move(record), fieldIndex);
        }
        return;
    }
    // Null entries must go before the key loop dereferences each record.
    std::erase(records, nullptr);
    const CContactCodePage& codePage = ContactCodePage();
    std::vector<ContactSortKey> keys;
    keys.reserve(records.size());
    for (const auto& record : records) {
        keys.push_back(MakeSortKey(record->Field(fieldIndex), codePage));
    }
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorting positions keeps keys and records aligned; being stable, it turns keys b, a, b into
    // the order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    m_records.reserve(records.size());
    for (const std::size_t index : order) {
        m_records.push_back(std::move(records[index]));
    }
}

int CContactList::InsertAt(int index, std::unique_ptr<CContactRecord> record) {
    if (!record) {
        return -1;
    }
    // In a list of three, both -1 and 3 append and return 3.
    if (index < 0 || index >= Size()) {
        return Add(std::move(record));
    }
    m_records.insert(m_records.begin() + index, std::move(record));
    return index;
}

int CContactList::Add(std::unique_ptr<CContactRecord> record) {
    if (!record) {
        return -1;
    }
    m_records.push_back(std::move(record));
    return Size() - 1;
}

int CContactList::FindByKey(const std::string& key) const {
    if (key.empty()) {
        return -1;
    }
    const CContactCodePage& codePage = ContactCodePage();
    const std::string folded = codePage.Fold(key);
    for (int index = 0; index < Size(); ++index) {
        if (codePage.Fold(At(index)->Key()) == folded) {
            return index;
        }
    }
    return -1;
}

// Destroys the record, so pointers to it from At dangle, and later records move down one position.
void CContactList::RemoveAt(int index) {
    if (index >= 0 && index < Size()) {
        m_records.erase(m_records.begin() + index);
    }
}

} // namespace contacts

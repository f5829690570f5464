// An ordered list of owned contact records, and the device's contact store file
// that holds such a list: records back to back, each an identifier, 22 texts
// ended by a zero byte and one 16-byte date between the 10th and 11th field.
#pragma once

#include "contacts/ContactRecord.h"

#include <memory>
#include <string>
#include <vector>

namespace contacts {

class CContactList {
public:
    CContactList() = default;
    CContactList(const CContactList&) = delete;
    CContactList& operator=(const CContactList&) = delete;
    virtual ~CContactList() = default;

    // Appends the records of the file to the list in file order. False, with the
    // list unchanged, when the file cannot be opened or is locked by another user.
    // The bytes of a record that the file ends inside of are dropped, and
    // DroppedBytes says how many there were.
    virtual bool Load(const std::string& path);
    std::size_t DroppedBytes() const { return m_droppedBytes; }
    // Writes the list over the file, every text cut to what the device program
    // reads. False, having written nothing, when the file cannot be created;
    // throws std::system_error when a write fails.
    bool Save(const std::string& path) const;

    // Inserts before the first record whose field fieldIndex sorts after the new
    // one's (equal keys keep their insertion order); -1 for a null record.
    virtual int InsertSorted(std::unique_ptr<CContactRecord> record, int fieldIndex);
    // Inserts before position index, or appends when index is outside the list.
    virtual int InsertAt(int index, std::unique_ptr<CContactRecord> record);
    virtual int Add(std::unique_ptr<CContactRecord> record);
    // The same as InsertSorted of every record in turn, sorting at once where
    // the list starts empty.
    void InsertSortedAll(std::vector<std::unique_ptr<CContactRecord>> records, int fieldIndex);

    // The first record whose key equals key without regard to case; -1 for an
    // empty key or none.
    int FindByKey(const std::string& key) const;
    void RemoveAt(int index);
    void Clear() { m_records.clear(); }

    int Size() const { return static_cast<int>(m_records.size()); }
    bool Empty() const { return m_records.empty(); }
    CContactRecord* At(int index) const {
        return m_records.at(static_cast<std::size_t>(index)).get();
    }
    // Hands the records over, emptying the list.
    std::vector<std::unique_ptr<CContactRecord>> TakeAll() { return std::move(m_records); }

private:
    std::vector<std::unique_ptr<CContactRecord>> m_records;
    std::size_t m_droppedBytes = 0;
};

} // namespace contacts

// The desktop address book as the merge sees it: a folder of items reached by
// position, one of them the current item. Every operation except WriteText,
// WriteDate and Close may throw CDesktopError.
#pragma once

#include "contacts/ContactRecord.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace contacts {

class IContactSource {
public:
    enum class OpenResult { Opened, Unavailable, NoFolder };

    virtual ~IContactSource() = default;

    // Unavailable: the address book cannot be reached, and the user has been told.
    // NoFolder: its contacts folder or the folder's items are missing; nothing shown.
    virtual OpenResult Open() = 0;
    // At most 256 bytes; every item identifier of the folder begins with the same
    // 40 bytes.
    virtual std::string FolderIdentifier() = 0;
    virtual int ItemCount() = 0;
    // position counts from 1. True when the item is a contact, which becomes current.
    virtual bool SelectItem(int position) = 0;
    // The current item with line breaks in texts read as spaces, its identifier
    // cut to its rightmost 256 bytes and the no-date value read as 0.0.
    virtual std::unique_ptr<CContactRecord> ReadItem() = 0;
    virtual void DeleteItem() = 0;
    // A write that the address book refuses is ignored.
    virtual void WriteText(int index, const std::string& text) = 0;
    virtual void WriteDate(double date) = 0;
    virtual void SaveItem() = 0;
    // True when the new item is a contact, which becomes current.
    virtual bool CreateItem() = 0;
    virtual std::string ReadIdentifier() = 0;
    virtual void Close() = 0;

    // The identifier of the item at position (from 1) without reading the item,
    // so that a device record can be told to belong to an item even when the
    // item cannot be read; empty when the source cannot tell.
    virtual std::string ItemIdentifier(int /*position*/) { return {}; }
    // Told before Open whether the device holds contacts that an address book
    // gave it, so that a source can refuse to start an empty address book then.
    virtual void SetDeviceSynchronised(bool /*synchronised*/) {}
    // The text fields of the item read last that the contact code page cannot
    // hold as they are: the device gets their nearest form.
    virtual std::vector<int> InexactFields() { return {}; }
    // Told before Open that the run only looks: the source then writes
    // nothing, not even what it keeps of its own.
    virtual void SetDryRun(bool /*dryRun*/) {}

    // The synchronisation state kept for the opened folder and the device
    // named by device (a word of letters and digits); nothing when the source
    // keeps none, or none could be read.
    virtual std::optional<std::string> ReadSyncState(const std::string& /*device*/) {
        return std::nullopt;
    }
    // Keeps text as that state, replacing the one before whole; an empty text
    // removes it. Throws CDesktopError when it cannot.
    virtual void WriteSyncState(const std::string& /*device*/, const std::string& /*text*/) {}
};

} // namespace contacts

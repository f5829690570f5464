// The changes of a synchronisation in words, with the fields named as the
// user knows them.
#include "contacts/SyncReport.h"

#include "contacts/ContactCodePage.h"
#include "contacts/ContactField.h"

#include <array>

namespace contacts {
namespace {

// Looked up by field index, so the order has to follow the field numbering. A name too many does
// not compile, but one too few would leave a null pointer in the last place for Describe() to
// append.
constexpr std::array<const char*, FIELD_COUNT> kFieldNames = {
    "name",         "home street",      "home city",
    "home region",  "home postal code", "home country",
    "home phone",   "mobile",           "home fax",
    "email",        "birthday",         "company",
    "title",        "department",       "work street",
    "work city",    "work region",      "work postal code",
    "work country", "work phone",       "work fax",
    "second email", "web page"};

std::string Where(SyncSide side, SyncAction action) {
    const std::string place = side == SyncSide::Device ? "the device" : "the desktop";
    switch (action) {
    case SyncAction::Added:
        return "added to " + place;
    case SyncAction::Updated:
        return "updated on " + place;
    // Deleted leaves the switch for the return below it, so the function ends in a return whatever
    // action it is given.
    case SyncAction::Deleted:
        break;
    }
    return "deleted from " + place;
}

std::string Counted(int added, int updated, int deleted) {
    return std::to_string(added) + " added, " + std::to_string(updated) + " updated, " +
           std::to_string(deleted) + " deleted";
}

} // namespace

void CSyncReport::Add(SyncSide side, SyncAction action, const std::string& key,
                      std::vector<int> fields) {
    const bool device = side == SyncSide::Device;
    // Binds to the one counter that fits side and action; what is neither Added nor Updated counts
    // as deleted. Raising it together with the push below keeps the counts in step with the list.
    int& count = action == SyncAction::Added
                     ? (device ? m_counts.deviceAdded : m_counts.desktopAdded)
                 : action == SyncAction::Updated
                     ? (device ? m_counts.deviceUpdated : m_counts.desktopUpdated)
                     : (device ? m_counts.deviceDeleted : m_counts.desktopDeleted);
    ++count;
    m_changes.push_back({side, action, key, std::move(fields)});
}

void CSyncReport::Clear() {
    m_changes.clear();
    m_counts = {};
}

std::string CSyncReport::Describe(const SyncChange& change) {
    // The key stays in the contact code page until here; ReplaceControlCharacters() then works on
    // the UTF-8 text that goes into the line.
    std::string name = ContactCodePage().ToUtf8(change.key);
    ReplaceControlCharacters(name);
    std::string line =
        Where(change.side, change.action) + ": " + (name.empty() ? "(no name)" : name);
    // The first field opens the bracket and later ones take a comma: fields 9 and 12 give "
    // (email, title)". Without fields no bracket is opened, so none is closed below.
    const char* separator = " (";
    for (const int field : change.fields) {
        line += separator;
        line += FieldName(field);
        separator = ", ";
    }
    return change.fields.empty() ? line : line + ")";
}

const char* CSyncReport::FieldName(int index) {
    // at() throws std::out_of_range for a bad index; a negative one becomes a huge unsigned number
    // and throws too.
    return kFieldNames.at(static_cast<std::size_t>(index));
}

std::string CSyncReport::CountsLine() const {
    return "Device: " +
           Counted(m_counts.deviceAdded, m_counts.deviceUpdated, m_counts.deviceDeleted) +
           "; desktop: " +
           Counted(m_counts.desktopAdded, m_counts.desktopUpdated, m_counts.desktopDeleted) + ".";
}

} // namespace contacts

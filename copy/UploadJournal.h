// copy::UploadJournal: the device's temporary upload files that are in flight,
// written down on the PC so that the next connection removes what a killed
// process or an unplugged device left behind. Kept per device directory in the
// user's private temporary folder; only names of the temporary pattern are ever
// written or removed. A temporary that arrived whole is marked with the file it
// replaces before that file is deleted: if the copy ends between the delete and
// the move, the temporary is then the only copy and must be finished, not removed.
// A line holds the temporary's path, and for a whole one a tab and its target; a
// line without a target is a temporary still arriving.
#pragma once

#include <string>
#include <vector>

namespace copy {

class UploadJournal {
public:
    // The journal of the devices found through the current KIVO_DEVICE_DIR (or the
    // standard directories).
    UploadJournal();
    explicit UploadJournal(std::string file) : m_file(std::move(file)) {}

    struct Entry {
        std::string temporary;
        // Empty while the temporary is still arriving.
        std::string target;
        bool operator==(const Entry&) const = default;
    };

    void Add(const std::string& devicePath);
    // The temporary arrived whole and is about to replace `target`.
    void MarkWhole(const std::string& devicePath, const std::string& target);
    void Remove(const std::string& devicePath);
    std::vector<Entry> Entries() const;
    // The entry of a temporary path (compared without case), if the journal has one.
    static const Entry* Find(const std::vector<Entry>& entries, const std::string& devicePath);

    // A fresh temporary name: "~kivo-" and eight hexadecimal digits, then ".tmp".
    static std::string NewTemporaryName();
    static bool IsTemporaryName(const std::string& name);

private:
    void Write(const std::vector<Entry>& entries) const;

    std::string m_file;
};

} // namespace copy

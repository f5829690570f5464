// The journal of temporary upload files on the device.
#include "copy/UploadJournal.h"

#include "copy/DevicePath.h"
#include "platform/PrivateTempFolder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <system_error>

namespace copy {
namespace {

// Keeps a text file on the PC that names the temporary upload files still on the device, one per
// line, with the final target after a tab once the upload is whole. Every change reads the whole
// list, alters it in memory and writes it back, so the object holds only the file's path and no
// entries. An empty path turns reading and writing into no-ops, and uploads go on without a
// journal.
constexpr char kPrefix[] = "~kivo-";
constexpr char kSuffix[] = ".tmp";
constexpr std::size_t kDigits = 8;
constexpr char kTargetSeparator = '\t';

// The hash of KIVO_DEVICE_DIR in the name gives different settings separate journals; an unset
// variable and an empty one share the same file.
std::string JournalFile() {
    const char* deviceDir = std::getenv("KIVO_DEVICE_DIR");
    char name[48];
    std::snprintf(name, sizeof(name), "device-uploads-%016zx",
                  std::hash<std::string>{}(deviceDir != nullptr ? deviceDir : ""));
    try {
        return platform::PrivateTempFolder() + name;
    } catch (const std::system_error&) {
        // Without a private folder nothing is written down; the folder sweep of the
        // next upload still finds what is left.
        return std::string();
    }
}

} // namespace

UploadJournal::UploadJournal() : m_file(JournalFile()) {}

void UploadJournal::Add(const std::string& devicePath) {
    std::vector<Entry> entries = Entries();
    entries.push_back(Entry{devicePath, std::string()});
    Write(entries);
}

// Drops the plain entry before appending the one with a target, so the name is listed once. A
// target in an entry is what tells a whole upload from a partial one.
void UploadJournal::MarkWhole(const std::string& devicePath, const std::string& target) {
    std::vector<Entry> entries = Entries();
    std::erase_if(entries, [&](const Entry& entry) { return entry.temporary == devicePath; });
    entries.push_back(Entry{devicePath, target});
    Write(entries);
}

void UploadJournal::Remove(const std::string& devicePath) {
    std::vector<Entry> entries = Entries();
    std::erase_if(entries, [&](const Entry& entry) { return entry.temporary == devicePath; });
    Write(entries);
}

// A line without a tab gives an entry with an empty target, since substr up to npos takes it all.
// Lines whose base name is not of the temporary form are skipped, and so vanish at the next write.
// A missing file reads as an empty list.
std::vector<UploadJournal::Entry> UploadJournal::Entries() const {
    std::vector<Entry> entries;
    if (m_file.empty()) {
        return entries;
    }
    std::ifstream in(m_file);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t separator = line.find(kTargetSeparator);
        Entry entry{line.substr(0, separator), std::string()};
        if (separator != std::string::npos) {
            entry.target = line.substr(separator + 1);
        }
        if (IsTemporaryName(DeviceBaseName(entry.temporary))) {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

// The result points into the caller's vector and is valid only while that stays unchanged.
const UploadJournal::Entry* UploadJournal::Find(const std::vector<Entry>& entries,
                                                const std::string& devicePath) {
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) {
        return SameDevicePath(entry.temporary, devicePath);
    });
    return found != entries.end() ? &*found : nullptr;
}

void UploadJournal::Write(const std::vector<Entry>& entries) const {
    if (m_file.empty()) {
        return;
    }
    if (entries.empty()) {
        std::remove(m_file.c_str());
        return;
    }
    // Replaced whole, so a kill while writing leaves the old journal or the new one.
    const std::string next = m_file + ".new";
    {
        // The enclosing block closes the stream, flushing it, before the rename.
        std::ofstream out(next, std::ios::trunc);
        for (const Entry& entry : entries) {
            out << entry.temporary;
            if (!entry.target.empty()) {
                out << kTargetSeparator << entry.target;
            }
            out << '\n';
        }
    }
    std::rename(next.c_str(), m_file.c_str());
}

std::string UploadJournal::NewTemporaryName() {
    static std::mt19937 generator{std::random_device{}()};
    char digits[kDigits + 1];
    // Padding keeps the length fixed: 0x1a2b becomes "~kivo-00001a2b.tmp", the form
    // IsTemporaryName accepts.
    std::snprintf(digits, sizeof(digits), "%08x", static_cast<unsigned>(generator()));
    return std::string(kPrefix) + digits + kSuffix;
}

bool UploadJournal::IsTemporaryName(const std::string& name) {
    const std::size_t prefix = sizeof(kPrefix) - 1;
    const std::size_t suffix = sizeof(kSuffix) - 1;
    // The length, 6 + 8 + 4 = 18, is tested first, which keeps the later offsets in range.
    if (name.size() != prefix + kDigits + suffix || name.compare(0, prefix, kPrefix) != 0 ||
        name.compare(prefix + kDigits, suffix, kSuffix) != 0) {
        return false;
    }
    return std::all_of(name.begin() + prefix, name.begin() + prefix + kDigits,
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

} // namespace copy

// Listing device folders into directory entries.
#include "sim/FolderListing.h"

#include "platform/CodePage.h"
#include "platform/FileTime.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>

namespace sim {
namespace {

// Turns a folder search into one packet of directory entries. List splits the request's text into
// folder and pattern, MatchingNames reads the folder and returns sorted names, and Entries packs
// the attributes and encoded name of each behind a count. List answers failures itself and then
// returns nothing, so its two callers send a payload only when there is one. Attributes also
// describes single files for other requests.
constexpr std::size_t kEntryFixedPart = 36;

// The wire form of a UTF-8 name: plain when it is ASCII, marked otherwise. The
// device's names are never escaped text, so the PC's encoder, which reads "%41%4E"
// as one escaped unit, is not the one for them.
bool EncodeName(const std::string& name, std::vector<BYTE>& out) {
    // This form ends in one zero byte: "ab" becomes 61 62 00.
    if (dtp::IsPlainAscii(name.c_str())) {
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
        return true;
    }
    std::u16string units;
    // Converted before the first byte is added, so a failure leaves out unchanged.
    if (!platform::CodePage("UTF-8").ToUtf16(name, units)) {
        return false;
    }
    out.push_back(0xFF);
    out.push_back(0xFE);
    // The units are copied in the machine's own byte order, while the mark FF FE stands for
    // little-endian. On a little-endian machine "é" becomes FF FE E9 00 00 00, the last two bytes
    // being the end mark.
    const BYTE* raw = reinterpret_cast<const BYTE*>(units.data());
    out.insert(out.end(), raw, raw + units.size() * 2);
    out.push_back(0);
    out.push_back(0);
    return true;
}

// The fnmatch pattern of a search name; "*.*" matches names without a dot too.
std::string SearchPattern(const std::string& name) {
    // The name is also empty when the searched path ends in a backslash, which then lists the
    // whole folder.
    return name.empty() || name == "*.*" ? std::string(1, '*') : name;
}

} // namespace

WIN32_FILE_ATTRIBUTE_DATA FolderListing::Attributes(const std::string& name,
                                                    const struct stat& info) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    data.dwFileAttributes =
        S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if ((info.st_mode & S_IWUSR) == 0) {
        data.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    }
    if (!name.empty() && name[0] == '.') {
        data.dwFileAttributes |= FILE_ATTRIBUTE_HIDDEN;
    }
    data.ftCreationTime = platform::FileTimeFromUnix(info.st_ctim.tv_sec, info.st_ctim.tv_nsec);
    data.ftLastAccessTime = platform::FileTimeFromUnix(info.st_atim.tv_sec, info.st_atim.tv_nsec);
    data.ftLastWriteTime = platform::FileTimeFromUnix(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    // A folder reports size 0. A file of 5 GiB splits into a high half of 1 and a low half of
    // 1073741824.
    const auto size = static_cast<unsigned long long>(S_ISDIR(info.st_mode) ? 0 : info.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
    return data;
}

void FolderListing::EnumFiles(ServiceRequest& request) const {
    if (const auto payload = List(request, request.Type() == dtp::DTP_EnumAllFiles)) {
        request.AnswerPayload(*payload);
    }
}

void FolderListing::FindFirstFile(ServiceRequest& request) const {
    if (const auto payload = List(request, true)) {
        request.AnswerPayload(*payload);
    }
}

std::optional<std::vector<BYTE>> FolderListing::List(ServiceRequest& request, bool hidden) const {
    std::size_t used = 0;
    const std::optional<std::string> text = request.TextAt(12, used);
    // "\My Flash Disk\MP3\*.mp3" splits into the folder "\My Flash Disk\MP3" and the pattern
    // "*.mp3". Missing text and text without a backslash both end up as npos.
    const std::size_t split = text ? text->rfind('\\') : std::string::npos;
    if (split == std::string::npos) {
        request.Answer(dtp::DTP_RESULT_ErrorFormat);
        return std::nullopt;
    }
    const std::string devicePath = text->substr(0, split);
    const std::optional<std::string> local = m_folder.Resolve(devicePath);
    // A folder that does not resolve and one that cannot be opened both leave names unset, which
    // is a failure. A folder without matches gives an empty list, and so an answer with a count of
    // 0.
    const std::optional<std::vector<std::string>> names =
        local ? MatchingNames(devicePath, *local, SearchPattern(text->substr(split + 1)), hidden)
              : std::nullopt;
    if (!names) {
        request.Answer(dtp::DTP_RESULT_FindFirstFileFailure);
        return std::nullopt;
    }
    return Entries(*local, *names);
}

std::optional<std::vector<std::string>> FolderListing::MatchingNames(const std::string& devicePath,
                                                                     const std::string& local,
                                                                     const std::string& pattern,
                                                                     bool hidden) const {
    DIR* dir = opendir(local.c_str());
    if (dir == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // The last test drops a name whose device path is refused or leads to a different entry,
        // as can happen when two names differ only in case. An empty result of Resolve compares
        // unequal to the string, so it needs no test of its own.
        if (name == "." || name == ".." || (!hidden && name[0] == '.') ||
            fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0 ||
            m_folder.Resolve(devicePath + "\\" + name) != local + "/" + name) {
            continue;
        }
        names.push_back(name);
    }
    closedir(dir);
    // readdir promises no order; sorting by bytes makes the answer repeatable and settles which
    // names remain when it is cut.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<BYTE> FolderListing::Entries(const std::string& local,
                                         const std::vector<std::string>& names) {
    // The answer is cut to the whole entries that fit one packet.
    const std::size_t room = dtp::DTP_MAX_PACKET - 16;
    // The first 4 bytes are kept for the count, which is known only after the loop.
    std::vector<BYTE> payload(4, 0);
    DWORD count = 0;
    for (const std::string& name : names) {
        struct stat info {};
        // An entry that vanished since the folder was read is left out and not counted.
        if (lstat((local + "/" + name).c_str(), &info) != 0) {
            continue;
        }
        // The fixed part is the whole WIN32_FILE_ATTRIBUTE_DATA: 4 bytes of attributes, three
        // times of 8 and two size halves of 4, 36 in all. With the name "a.mp3" and its zero byte
        // the entry takes 42.
        std::vector<BYTE> entry(kEntryFixedPart);
        const WIN32_FILE_ATTRIBUTE_DATA data = Attributes(name, info);
        std::memcpy(entry.data(), &data, kEntryFixedPart);
        if (!EncodeName(name, entry)) {
            continue;
        }
        // The count's 4 bytes are left out of this sum. The first entry that does not fit ends the
        // listing, even if a later, shorter one would.
        if (payload.size() - 4 + entry.size() > room) {
            break;
        }
        payload.insert(payload.end(), entry.begin(), entry.end());
        ++count;
    }
    std::memcpy(payload.data(), &count, 4);
    return payload;
}

} // namespace sim

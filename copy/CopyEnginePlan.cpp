// Planning a batch: the sources walked, their targets, totals and conflicts.
#include "copy/CopyEngine.h"
#include "copy/DevicePath.h"
#include "copy/SafeDownload.h"
#include "platform/FileTime.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>

namespace copy {
namespace {

// Sizes travel as 32 bits; 0xFFFFFFFF means a size that cannot be read.
constexpr std::uint64_t kLargestFile = 0xFFFFFFFEull;

// Gives the keys of the listing maps, so that "Song.MP3" and "song.mp3" meet in one entry. The
// characters go through unsigned char because tolower is undefined for negative values.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "/home/music/" gives "music". A path without a slash comes back whole, because npos + 1 is 0,
// and "/" alone gives an empty name.
std::string LocalBaseName(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path.substr(path.find_last_of('/') + 1);
}

// Only whole seconds are kept, which suits a comparison that allows 2 seconds either way. For a
// struct stat this overload is preferred to the template below.
FileStamp StampOf(const struct stat& info) {
    FileStamp stamp;
    stamp.exists = true;
    stamp.folder = S_ISDIR(info.st_mode);
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modified = info.st_mtim.tv_sec;
    return stamp;
}

// Of a listing's entry or of a file's attributes, which share these fields.
template <typename Record>
FileStamp StampOf(const Record& entry) {
    FileStamp stamp;
    stamp.exists = true;
    stamp.folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The two halves form one 64-bit size: high 1 and low 0 give 4294967296 bytes, which the size
    // limit then turns away.
    stamp.size = (std::uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
    stamp.modified = platform::UnixFromFileTime(entry.ftLastWriteTime);
    return stamp;
}

// lstat looks at a link itself, so a link to a folder does not pass for a folder. A path that
// cannot be examined gives the default stamp, as a missing one does.
FileStamp LocalStamp(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? StampOf(info) : FileStamp{};
}

// The entry goes to passedOver and not to items, so Run reports it as a failure without trying it,
// and the other sources are still planned.
void PassOver(CopyPlan& plan, const std::string& source, const std::string& target,
              const std::string& reason, DWORD code = 0) {
    FileOutcome outcome;
    outcome.source = source;
    outcome.target = target;
    outcome.kind = OutcomeKind::Failed;
    outcome.reason = reason;
    outcome.code = code;
    plan.passedOver.push_back(outcome);
}

// Device names too long for an entry record are longer than a file name here may
// be: each is named, so that no file of a folder is passed over without a word.
void PassOverTooLong(CopyPlan& plan, const std::string& folder, const std::string& target,
                     const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        PassOver(plan, JoinDevicePath(folder, name), target,
                 "name too long for the PC (" + std::to_string(name.size()) + " bytes, at most " +
                     std::to_string(NAME_MAX) + ")");
    }
}

// `readable` tells a folder that could not be opened from an empty one, since both return no
// names. Sorting makes the plan's order independent of the order in which the file system lists
// the names.
std::vector<std::string> SortedNames(const std::string& folder, bool& readable) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    readable = dir != nullptr;
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string LocalJoin(const std::string& folder, const std::string& name) {
    // An empty folder leaves the name as it is, and a folder ending in "/" gets no second slash.
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

bool CopyEngine::StartPlan(CopyDirection direction, const std::vector<std::string>& sources,
                           const std::string& target, const CopyOptions& options, CopyPlan& plan,
                           std::string& problem) {
    // The caller's plan is wiped, so the totals that FinishPlan adds up start afresh even when a
    // plan object is used again.
    plan = CopyPlan{};
    plan.direction = direction;
    plan.options = options;
    // The device may have changed since the last plan.
    m_deviceFolders.clear();
    m_unlistedFolders.clear();
    // Both planners look at the last character of the target, which an empty string does not have;
    // this test must come before that.
    if (sources.empty() || target.empty()) {
        problem = "nothing to copy";
        return false;
    }
    return true;
}

bool CopyEngine::PlanUpload(const std::vector<std::string>& sources, const std::string& target,
                            const CopyOptions& options, CopyPlan& plan, std::string& problem) {
    if (!StartPlan(CopyDirection::ToDevice, sources, target, options, plan, problem)) {
        return false;
    }
    std::string folder = target;
    // A trailing backslash alone declares the target a folder, without asking the device. The
    // backslashes are then stripped, but a lone "\" stays as the root.
    bool into = folder.back() == '\\';
    while (folder.size() > 1 && folder.back() == '\\') {
        folder.pop_back();
    }
    // Without the trailing backslash, the target is a folder only if the device already has one of
    // that name; otherwise it is the path of the copy itself.
    if (!into) {
        const FileStamp stamp = DeviceStamp(folder);
        into = stamp.exists && stamp.folder;
    }
    if (!into && sources.size() > 1) {
        problem = "several sources go into a device folder: " + target + " is not one";
        return false;
    }
    for (const std::string& source : sources) {
        // With the target "\Music\", the source "/home/a/song.mp3" is planned as "song.mp3" inside
        // "\Music". With a named target, the source's own name plays no part.
        const std::string copyPath = into ? JoinDevicePath(folder, LocalBaseName(source)) : folder;
        AddUploadSource(source, copyPath, !into, plan);
    }
    FinishPlan(plan);
    // True even when every source was passed over; the reasons are then in the plan.
    return true;
}

void CopyEngine::AddUploadSource(const std::string& source, const std::string& target, bool named,
                                 CopyPlan& plan) {
    // stat follows links, so a link to a file is copied as the file it points to. A link to a
    // folder given as a source is followed too; WalkLocalFolder holds back those found deeper in
    // the tree.
    struct stat info {};
    if (stat(source.c_str(), &info) != 0) {
        PassOver(plan, source, target, "no such file or folder");
        return;
    }
    std::string why;
    // A name taken from the PC must be one the device can hold. A target the caller named is not
    // checked here.
    if (!named && !IsDeviceName(DeviceBaseName(target), why)) {
        PassOver(plan, source, target, why);
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        if (!plan.options.recursive) {
            PassOver(plan, source, target, "is a folder (use -r)");
            return;
        }
        CopyItem item;
        item.source = source;
        item.target = target;
        item.folder = true;
        item.sourceStamp = StampOf(info);
        item.targetStamp = DeviceStamp(target);
        // The folder's contents could not be placed below a file, so the whole branch is passed
        // over with one entry.
        if (item.targetStamp.exists && !item.targetStamp.folder) {
            PassOver(plan, source, target, "a file of that name is in the way on the device");
            return;
        }
        // The folder goes in before its contents are walked, because Run works through the items
        // in order and the files need it to exist.
        plan.items.push_back(item);
        WalkLocalFolder(source, target, plan);
        return;
    }
    // Pipes, sockets and device nodes end up here.
    if (!S_ISREG(info.st_mode)) {
        PassOver(plan, source, target, "not a file that can be copied");
        return;
    }
    AddUploadFile(source, target, StampOf(info), plan);
}

void CopyEngine::WalkLocalFolder(const std::string& folder, const std::string& target,
                                 CopyPlan& plan) {
    bool readable = false;
    const std::vector<std::string> names = SortedNames(folder, readable);
    // The folder's own item is already in the plan, so the folder is still created; this entry
    // says why nothing is copied into it.
    if (!readable) {
        PassOver(plan, folder, target, "the folder cannot be read");
        return;
    }
    for (const std::string& name : names) {
        const std::string source = LocalJoin(folder, name);
        struct stat link {};
        struct stat info {};
        // Both calls are needed: lstat to see that it is a link, stat to see where it leads. A
        // link to a file passes on and is copied, and a broken one is reported by AddUploadSource
        // as missing.
        if (lstat(source.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
            stat(source.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            // A link to a folder could lead round in a circle or out of the tree.
            PassOver(plan, source, JoinDevicePath(target, name),
                     "a link to a folder, not followed");
            continue;
        }
        // This call leads back here for a subfolder, so the tree is planned depth first. The name
        // counts as not named by the caller, so it is checked for the device at each level.
        AddUploadSource(source, JoinDevicePath(target, name), false, plan);
    }
}

void CopyEngine::AddUploadFile(const std::string& source, const std::string& target,
                               const FileStamp& stamp, CopyPlan& plan) {
    // A size of 4294967294 bytes still passes; 4294967295 does not, as that value is reserved on
    // the link.
    if (stamp.size > kLargestFile) {
        PassOver(plan, source, target, "files of 4 GiB or more cannot be copied to the device");
        return;
    }
    CopyItem item;
    item.source = source;
    item.target = target;
    item.sourceStamp = stamp;
    // Usually answered from the listing of the target's folder, so many files going into one
    // folder share one request.
    item.targetStamp = DeviceStamp(target);
    if (item.targetStamp.folder) {
        PassOver(plan, source, target, "a folder of that name is in the way on the device");
        return;
    }
    plan.items.push_back(item);
}

// Lists a folder at most once per plan and remembers the result, refusals included. The returned
// reference stays valid while more folders are added, because a std::map does not move its
// elements.
const CopyEngine::Listing& CopyEngine::DeviceFolder(const std::string& folder) {
    const std::string key = Lower(folder);
    if (const auto known = m_deviceFolders.find(key); known != m_deviceFolders.end()) {
        return known->second;
    }
    // The empty listing stored here also answers for deeper levels: if "\Music" shows no "New",
    // then "New" gets an empty listing, and a "Sub" below it is known to be absent too.
    if (KnownAbsent(folder)) {
        // A folder the copy is about to create holds nothing yet: no request needed.
        return m_deviceFolders[key];
    }
    Listing& listing = m_deviceFolders[key];
    std::vector<WIN32_FIND_DATAA> entries;
    if (!m_client.FindEntries(JoinDevicePath(folder, "*.*"), entries)) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        // A folder that is there but cannot be listed tells nothing of its files:
        // each is then asked for on its own, so none is taken for absent.
        if (folder.empty() || m_client.RemoteGetFileAttributesEx(folder.c_str(), data)) {
            m_unlistedFolders.insert(key);
        }
        return listing;
    }
    const std::vector<UploadJournal::Entry> journalled = m_journal.Entries();
    for (const WIN32_FIND_DATAA& entry : entries) {
        // Temporary files never enter the listing under their own names; a folder with such a name
        // is treated as an ordinary entry.
        if (UploadJournal::IsTemporaryName(entry.cFileName) &&
            (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            SettleListedTemporary(folder, entry, journalled, listing);
            continue;
        }
        listing[Lower(entry.cFileName)] = StampOf(entry);
    }
    return listing;
}

void CopyEngine::SettleListedTemporary(const std::string& folder, const WIN32_FIND_DATAA& entry,
                                       const std::vector<UploadJournal::Entry>& journalled,
                                       Listing& listing) {
    // Only what the journal names is ours to settle: a temporary it does not name
    // may be a new copy a failed move left, which the user was told to find there.
    const UploadJournal::Entry* known =
        UploadJournal::Find(journalled, JoinDevicePath(folder, entry.cFileName));
    // Only a finished replace changes what the folder holds under an ordinary name. After the
    // other results there is nothing to add.
    if (known == nullptr || SettleLeftover(*known) != Leftover::Finished) {
        return;
    }
    // The moved file keeps the size and time the listing gave for the temporary, so only the name
    // is exchanged. Without this entry, the plan would take the target for absent and miss the
    // conflict.
    WIN32_FIND_DATAA finished = entry;
    std::snprintf(finished.cFileName, sizeof(finished.cFileName), "%s",
                  DeviceBaseName(known->target).c_str());
    listing[Lower(finished.cFileName)] = StampOf(finished);
}

// Answers from listings already made and sends no request. False means "not known" as well as
// "present": the parent may not have been listed yet, or may have refused.
bool CopyEngine::KnownAbsent(const std::string& folder) const {
    if (folder.empty()) {
        return false;
    }
    const std::string parent = Lower(DeviceFolderOf(folder));
    const auto listed = m_deviceFolders.find(parent);
    return listed != m_deviceFolders.end() && m_unlistedFolders.count(parent) == 0 &&
           listed->second.count(Lower(DeviceBaseName(folder))) == 0;
}

FileStamp CopyEngine::DeviceStamp(const std::string& path) {
    // The root has no parent folder whose listing could show it, so its stamp is made up here.
    if (path.empty() || path == "\\") {
        FileStamp root;
        root.exists = true;
        root.folder = true;
        return root;
    }
    const std::string folder = DeviceFolderOf(path);
    // This must come before the test below, since DeviceFolder is what records a folder as
    // unlisted.
    const Listing& listing = DeviceFolder(folder);
    if (m_unlistedFolders.count(Lower(folder)) != 0) {
        return AskedStamp(path);
    }
    const auto found = listing.find(Lower(DeviceBaseName(path)));
    return found == listing.end() ? FileStamp{} : found->second;
}

FileStamp CopyEngine::AskedStamp(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    FileStamp stamp;
    // A failed request does not tell a missing file from one the device will not describe. The
    // stamp then has no real size or time, and FinishPlan counts it as a conflict.
    if (!m_client.RemoteGetFileAttributesEx(path.c_str(), data)) {
        // Unknown is taken as present: a copy then replaces it the safe way.
        stamp.exists = true;
        return stamp;
    }
    return StampOf(data);
}

bool CopyEngine::PlanDownload(const std::vector<std::string>& sources, const std::string& target,
                              const CopyOptions& options, CopyPlan& plan, std::string& problem) {
    if (!StartPlan(CopyDirection::ToPc, sources, target, options, plan, problem)) {
        return false;
    }
    std::vector<std::pair<std::string, FileStamp>> found;
    // The sources are resolved before the target is judged, because a pattern requires a folder
    // even if it matches a single file.
    const bool pattern = ResolveDeviceSources(sources, plan, found);
    if (SafeDownload::NamesStandardOutput(target)) {
        // Several files would run together in one stream. A pattern is refused however many files
        // it matches.
        if (pattern || sources.size() > 1) {
            problem = "standard output takes one file";
            return false;
        }
        for (const auto& [source, stamp] : found) {
            AddDownloadSource(source, stamp, target, plan);
        }
        FinishPlan(plan);
        return true;
    }
    struct stat info {};
    // stat follows links, so a link to a folder is accepted as the target the caller chose, unlike
    // links met below it.
    const bool isFolder = stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    const bool into = isFolder || pattern || sources.size() > 1 || target.back() == '/';
    // The target folder is not created: "music/" is refused when no such folder exists. A single
    // plain source without the trailing slash may name a new path.
    if (into && !isFolder) {
        problem = "several files go into a folder: " + target + " is not one";
        return false;
    }
    for (const auto& [source, stamp] : found) {
        std::string copyPath = target;
        // A name that cannot be turned into a path below the target costs only that source; the
        // rest of the batch goes on.
        if (into && !dtp::MakeLocalPath(target, DeviceBaseName(source).c_str(), copyPath)) {
            PassOver(plan, source, target, "not a name that can be stored here");
            continue;
        }
        AddDownloadSource(source, stamp, copyPath, plan);
        if (!into && !plan.items.empty()) {
            plan.items.back().namedTarget = true;
        }
    }
    FinishPlan(plan);
    return true;
}

// Turns the sources into single device paths with their stamps. The return value says whether any
// source was a pattern, whatever it matched.
bool CopyEngine::ResolveDeviceSources(const std::vector<std::string>& sources, CopyPlan& plan,
                                      std::vector<std::pair<std::string, FileStamp>>& found) {
    bool pattern = false;
    for (const std::string& source : sources) {
        if (!HasDeviceWildcard(source)) {
            // A path the listing does not show is still asked for: the device's own
            // answer says best why it cannot be copied.
            found.emplace_back(source, DeviceStamp(source));
            continue;
        }
        pattern = true;
        std::vector<WIN32_FIND_DATAA> entries;
        std::vector<std::string> tooLong;
        // A refused listing is noted with the device's own text and code, and the remaining
        // sources are still looked at.
        if (!m_client.FindEntries(source, entries, &tooLong)) {
            PassOver(plan, source, "", m_client.GetStringResult(), m_client.GetResult());
            continue;
        }
        PassOverTooLong(plan, DeviceFolderOf(source), "", tooLong);
        // When names were found but were too long, each already has its own entry, so saying that
        // nothing matched would be untrue.
        if (entries.empty() && tooLong.empty()) {
            PassOver(plan, source, "", "no file on the device matches");
        }
        for (const WIN32_FIND_DATAA& entry : entries) {
            found.emplace_back(JoinDevicePath(DeviceFolderOf(source), entry.cFileName),
                               StampOf(entry));
        }
    }
    return pattern;
}

void CopyEngine::AddDownloadSource(const std::string& source, const FileStamp& stamp,
                                   const std::string& target, CopyPlan& plan) {
    CopyItem item;
    item.source = source;
    item.target = target;
    item.sourceStamp = stamp;
    const bool toStandardOutput = SafeDownload::NamesStandardOutput(target);
    // Standard output has nothing to replace, so it never counts as a conflict.
    item.targetStamp = toStandardOutput ? FileStamp{} : LocalStamp(target);
    item.folder = stamp.folder;
    if (stamp.folder) {
        if (toStandardOutput) {
            PassOver(plan, source, target, "is a folder: standard output takes one file");
            return;
        }
        if (!plan.options.recursive) {
            PassOver(plan, source, target, "is a folder (use -r)");
            return;
        }
        if (item.targetStamp.exists && !item.targetStamp.folder) {
            // Never into a link or through a file: the copy stays inside the target.
            PassOver(plan, source, target, "something other than a folder is in the way here");
            return;
        }
        // As in an upload, the folder comes before its contents so that it exists when they
        // arrive.
        plan.items.push_back(item);
        WalkDeviceFolder(source, target, plan);
        return;
    }
    // Checked for standard output too, as the limit lies in the link and not in the target.
    if (stamp.size > kLargestFile) {
        PassOver(plan, source, target, "larger than the link can carry (4 GiB)");
        return;
    }
    plan.items.push_back(item);
}

void CopyEngine::WalkDeviceFolder(const std::string& folder, const std::string& target,
                                  CopyPlan& plan) {
    std::vector<WIN32_FIND_DATAA> entries;
    std::vector<std::string> tooLong;
    // The folder itself is already planned and will be created; only its contents are missing, and
    // this entry gives the device's reason.
    if (!m_client.FindEntries(JoinDevicePath(folder, "*.*"), entries, &tooLong)) {
        PassOver(plan, folder, target, m_client.GetStringResult(), m_client.GetResult());
        return;
    }
    PassOverTooLong(plan, folder, target, tooLong);
    // The names are fixed character arrays, which would compare by address; string_view compares
    // their text. The order is then the same from one plan to the next.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return std::string_view(a.cFileName) < std::string_view(b.cFileName);
    });
    for (const WIN32_FIND_DATAA& entry : entries) {
        const std::string source = JoinDevicePath(folder, entry.cFileName);
        std::string copyPath;
        if (!dtp::MakeLocalPath(target, entry.cFileName, copyPath)) {
            PassOver(plan, source, target, "not a name that can be stored here");
            continue;
        }
        // A subfolder leads back here through AddDownloadSource. The recursive option was checked
        // for the top folder and holds for the whole plan.
        AddDownloadSource(source, StampOf(entry), copyPath, plan);
    }
}

// Called once, after all sources are added, since it adds to the totals StartPlan reset. A folder
// with files of 100 and 50 bytes gives 2 files and 150 bytes; Run starts its progress meter with
// these numbers.
void CopyEngine::FinishPlan(CopyPlan& plan) const {
    for (const CopyItem& item : plan.items) {
        if (item.folder) {
            continue;
        }
        ++plan.totalFiles;
        plan.totalBytes += item.sourceStamp.size;
        // Files that skipExisting will later leave alone are counted here too, so this is the
        // number of targets already present and not of files that will be replaced.
        if (item.targetStamp.exists) {
            ++plan.conflicts;
        }
    }
}

} // namespace copy

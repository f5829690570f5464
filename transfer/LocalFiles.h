// The local file helpers of the transfer page, free of Qt so that the command-line
// client can use them too: path helpers in the device form (backslashes) and the
// local form ("/"), the drive list, folder listings into sorted entry arrays,
// recursive deletion, name validation, free space, and the texts of sizes and times.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// One entry of a pane: the platform's record and, where the record's name field
// cannot hold the name (a device may name a file with 90 CJK characters, 270
// bytes here), the whole name; the record's name is then empty.
struct FileEntry : WIN32_FIND_DATAA {
    FileEntry() = default;
    // A record whose name field holds the name.
    FileEntry(const WIN32_FIND_DATAA& record) : WIN32_FIND_DATAA(record) {}
    // The name is kept in the record when it fits there, else beside it.
    FileEntry(const WIN32_FIND_DATAA& record, const std::string& name);

    const char* Name() const { return longName.empty() ? cFileName : longName.c_str(); }

    std::string longName;
};

// The entries of one pane side, folders and files apart.
using EntryArray = std::vector<FileEntry>;

// What ValidateFileName answers.
enum FileNameCheck {
    FILE_NAME_VALID = 1,
    FILE_NAME_TOO_LONG = 2,
    FILE_NAME_BAD_CHARACTER = 3,
    FILE_NAME_EMPTY = 4,
    FILE_NAME_DOT_FIRST = 5,
};

// Compares two names without regard to case, character by character in the
// locale's character set; bytes that do not form a character compare as bytes.
int CompareNoCase(const char* left, const char* right);

// Device paths: removes trailing backslashes and appends exactly one ("" gives "\").
void AddTrailingBackslash(std::string& path);
// The parent of a device folder with one trailing backslash; empty for "\".
std::string ParentFolder(const std::string& path);

// Local paths: removes trailing slashes and appends exactly one ("" gives "/").
void AddTrailingSlash(std::string& path);
// The parent of a local folder with one trailing "/"; empty (the drive list) for
// "/" and for every entry of the drive list.
std::string LocalParentFolder(const std::string& path);

// The drive list: "/", the user's home folder and the mounted removable volumes
// under /media/$USER and /run/media/$USER, in that order, each ending in "/".
std::vector<std::string> ListDriveFolders();
// Fills `folders` with the drive list as folder entries and empties `files`.
void ListDrives(EntryArray& folders, EntryArray& files);
// The same with `drives` (folder paths ending in "/") in their order.
void ListDrives(const std::vector<std::string>& drives, EntryArray& folders, EntryArray& files);
// Fills the arrays with the visible entries of a local folder (names starting with
// "." are hidden), each sorted by name; both stay empty when it cannot be read.
void ListLocalFolder(const std::string& folder, EntryArray& folders, EntryArray& files);
// Inserts a copy of `entry` after every entry whose name is not greater; returns
// its index.
std::size_t InsertSortedByName(EntryArray& entries, const FileEntry& entry);
// Sorts as InsertSortedByName would have inserted the entries one by one.
void SortByName(EntryArray& entries);
bool NameExists(const char* name, const EntryArray& entries);

// Deletes a local folder with everything below it. Symbolic links are removed,
// never followed. False when the folder itself could not be removed.
bool DeleteTree(const std::string& folder);

FileNameCheck ValidateFileName(const std::string& name);

// Renames a local file or folder; false when it cannot, and always when `to`
// already names an entry: nothing is ever replaced.
bool MoveLocalEntry(const std::string& from, const std::string& to);
// Deletes one local file (a symbolic link itself, never what it points to). A
// read-only file is left in place: false.
bool DeleteLocalFile(const std::string& path);
// Creates a local folder; false when it cannot or when `path` already exists.
bool CreateLocalFolder(const std::string& path);

// Free bytes available to the user on the file system of `path`, else of "/",
// else 0.
std::uint64_t GetLocalFreeSpace(const std::string& path);

// "0B", "512B", "1KB", "1.01KB", "1.50GB", "2048GB".
std::string FormatSize(std::uint64_t bytes);
// "day-month-year hour:minute" without leading zeros: "5-3-2007 9:7".
std::string FormatFileTime(const SYSTEMTIME& time);
// The calendar fields of a modification time: as stored (device entries), or in the
// local time zone (PC entries, whose times are UTC). False for a time that has none.
bool StoredFileTime(const FILETIME& time, SYSTEMTIME& fields);
bool LocalFileTime(const FILETIME& time, SYSTEMTIME& fields);

// The local file helpers: path helpers in both forms, sorted insertion, name
// validation, sizes and times as text, listing a folder, deleting a tree or a file,
// renaming without replacing, creating a folder.
#include "transfer/LocalFiles.h"

#include "platform/FileTime.h"

#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Makes an entry in memory, without a file behind it. Everything but the name and the low size
// word is zero, and the name is copied without a length check, so it must fit cFileName.
WIN32_FIND_DATAA Named(const char* name, DWORD size = 0) {
    WIN32_FIND_DATAA entry{};
    std::strcpy(entry.cFileName, name);
    entry.nFileSizeLow = size;
    return entry;
}

std::vector<std::string> Names(const EntryArray& entries) {
    std::vector<std::string> names;
    for (const WIN32_FIND_DATAA& entry : entries) {
        names.emplace_back(entry.cFileName);
    }
    return names;
}

// Owns a folder of its own for one test and removes it at the end, even when the test has taken
// permissions away inside it.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the X's in place, so it needs a writable string and not a constant.
        std::string pattern = (fs::temp_directory_path() / "kivo-local-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        // Permissions come back from the top down, because a folder without them can be neither
        // listed nor emptied by remove_all. Errors go into the ignored code, so a failing step
        // does not throw out of the destructor.
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (const auto& entry : fs::recursive_directory_iterator(
                 m_path, fs::directory_options::skip_permission_denied, ignored)) {
            // The iterator enters a folder only when it moves on, so the folder is opened up just
            // before its contents are read. Links are left out because the permission change would
            // reach their target.
            if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
            }
        }
        fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }
    std::string Folder() const { return m_path.string() + "/"; }

private:
    fs::path m_path;
};

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// when the function returns.
void WriteFile(const fs::path& path, std::size_t size = 3) {
    std::ofstream(path) << std::string(size, 'k');
}

} // namespace

TEST(LocalFiles, DevicePathHelpers) {
    // A run of backslashes shrinks to one, a missing one is added, and an empty path becomes the
    // root.
    const std::pair<const char*, const char*> trailing[] = {
        {"\\My Flash Disk\\MP3\\\\\\", "\\My Flash Disk\\MP3\\"},
        {"\\My Flash Disk", "\\My Flash Disk\\"},
        {"", "\\"},
        {"\\", "\\"}};
    for (auto [path, expected] : trailing) {
        std::string text = path;
        AddTrailingBackslash(text);
        EXPECT_EQ(text, expected) << path;
    }
    // The last part goes whether or not a backslash follows it. The root and the empty path both
    // give an empty parent, which ends a climb.
    const std::pair<const char*, const char*> parents[] = {
        {"\\My Flash Disk\\MP3\\", "\\My Flash Disk\\"},
        {"\\My Flash Disk\\", "\\"},
        {"\\My Flash Disk\\MP3", "\\My Flash Disk\\"},
        {"\\", ""},
        {"", ""}};
    for (auto [path, expected] : parents) {
        EXPECT_EQ(ParentFolder(path), expected) << path;
    }
}

TEST(LocalFiles, LocalPathHelpers) {
    const std::pair<const char*, const char*> trailing[] = {
        {"/music///", "/music/"}, {"/music", "/music/"}, {"", "/"}, {"/", "/"}};
    for (auto [path, expected] : trailing) {
        std::string text = path;
        AddTrailingSlash(text);
        EXPECT_EQ(text, expected) << path;
    }
    EXPECT_EQ(LocalParentFolder("/"), "");
    EXPECT_EQ(LocalParentFolder("/usr/share/doc/"), "/usr/share/");
    EXPECT_EQ(LocalParentFolder("/usr/share"), "/usr/");
    EXPECT_EQ(LocalParentFolder("/usr/"), "/");
    // A drive folder has no parent here even when the disk has one: the home folder is in this
    // list too, and going up from it gives the empty path.
    for (const std::string& drive : ListDriveFolders()) {
        EXPECT_EQ(LocalParentFolder(drive), "") << drive;
    }
}

TEST(LocalFiles, DriveListStartsAtTheRootThenHome) {
    // HOME is set before the call, so the second drive is known. It is given without a slash and
    // must come back with one.
    setenv("HOME", "/tmp", 1);
    const std::vector<std::string> drives = ListDriveFolders();
    ASSERT_GE(drives.size(), 2u);
    EXPECT_EQ(drives[0], "/");
    EXPECT_EQ(drives[1], "/tmp/");
    // The stale entries show that both arrays are replaced and not added to. Drives count as
    // folders, so the file array ends up empty.
    EntryArray folders{Named("stale")};
    EntryArray files{Named("stale")};
    ListDrives(folders, files);
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(Names(folders), drives);
    for (const WIN32_FIND_DATAA& entry : folders) {
        EXPECT_EQ(entry.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    }
}

TEST(LocalFiles, InsertSortedByNameKeepsArrivalOrderOfEqualNames) {
    EntryArray entries;
    // The result is the index where the entry landed. "A.mp3" goes before "b.mp3" at 0; "a.mp3"
    // equals "A.mp3" without case and so goes behind it, at 1.
    EXPECT_EQ(InsertSortedByName(entries, Named("b.mp3", 1)), 0u);
    EXPECT_EQ(InsertSortedByName(entries, Named("A.mp3", 2)), 0u);
    EXPECT_EQ(InsertSortedByName(entries, Named("a.mp3", 3)), 1u);
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"A.mp3", "a.mp3", "b.mp3"}));

    // Sorting has to be stable to match: "A.mp3" stands before "a.mp3" in the input and must stay
    // there, although the two compare equal.
    EntryArray sorted{Named("b.mp3"), Named("A.mp3"), Named("a.mp3")};
    SortByName(sorted);
    EXPECT_EQ(Names(sorted), Names(entries));
    EXPECT_TRUE(NameExists("B.MP3", entries));
    EXPECT_FALSE(NameExists("c.mp3", entries));
}

TEST(LocalFiles, CaseIsIgnoredBeyondAscii) {
    // A program starts in the "C" locale, so a UTF-8 one is set before letters beyond ASCII are
    // compared. The test stops here if the system does not have it.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    EXPECT_EQ(CompareNoCase("Ärger.mp3", "ärger.mp3"), 0);
    EXPECT_LT(CompareNoCase("apple", "Banana"), 0);
    EXPECT_LT(CompareNoCase("ab", "abc"), 0);
    // The bytes FF and FE never occur in valid UTF-8. Names that hold them must still compare as
    // different, or two separate files would count as one.
    EXPECT_NE(CompareNoCase("a\xff", "a\xfe"), 0);
}

TEST(LocalFiles, ValidateFileName) {
    // The length limit lies between 255 and 256 characters. A leading dot is reported for
    // ".hidden", but not for ".a.b", where a second dot follows.
    const std::pair<std::string, FileNameCheck> cases[] = {
        {"New Folder(2)", FILE_NAME_VALID},
        {"README", FILE_NAME_VALID},
        {"a.b.c", FILE_NAME_VALID},
        {"", FILE_NAME_EMPTY},
        {std::string(255, 'x'), FILE_NAME_VALID},
        {std::string(256, 'x'), FILE_NAME_TOO_LONG},
        {"a:b", FILE_NAME_BAD_CHARACTER},
        {"a/b", FILE_NAME_BAD_CHARACTER},
        {"what?", FILE_NAME_BAD_CHARACTER},
        {".hidden", FILE_NAME_DOT_FIRST},
        {".a.b", FILE_NAME_VALID}};
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(ValidateFileName(name), expected) << name;
    }
}

TEST(LocalFiles, FormatSize) {
    // Two decimals are cut, not rounded, and dropped when both are zero: 1034 / 1024 is 1.0098 and
    // gives "1KB", while 1035 / 1024 is 1.0107 and gives "1.01KB". 1.0977 MB likewise shows as
    // 1.09. GB is the largest unit, so 2048 GB stays in it.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0B"},
        {512, "512B"},
        {1023, "1023B"},
        {1024, "1KB"},
        {1034, "1KB"},
        {1035, "1.01KB"},
        {1536, "1.50KB"},
        {1024ull * 1024 * 1024 * 3 / 2, "1.50GB"},
        {2048ull * 1024 * 1024 * 1024, "2048GB"},
        {1024ull * 1024 + 1024 * 100, "1.09MB"}};
    for (auto [bytes, expected] : cases) {
        EXPECT_EQ(FormatSize(bytes), expected) << bytes;
    }
}

TEST(LocalFiles, FormatFileTime) {
    // SYSTEMTIME puts the weekday between month and day, so the day is the fourth number. The text
    // pads nothing with zeros and leaves out the seconds.
    const std::pair<SYSTEMTIME, const char*> cases[] = {
        {{2007, 12, 1, 31, 23, 5, 0, 0}, "31-12-2007 23:5"},
        {{2007, 3, 1, 5, 9, 7, 0, 0}, "5-3-2007 9:7"},
        {{2000, 1, 6, 1, 0, 0, 59, 999}, "1-1-2000 0:0"}};
    for (const auto& [time, expected] : cases) {
        EXPECT_EQ(FormatFileTime(time), expected);
    }

    // Stored times are taken as they are; PC times move into the local zone.
    const FILETIME noon = platform::FileTimeFromUnix(1199102400); // 2007-12-31 12:00 UTC
    SYSTEMTIME fields{};
    ASSERT_TRUE(StoredFileTime(noon, fields));
    EXPECT_EQ(FormatFileTime(fields), "31-12-2007 12:0");
    // In a POSIX TZ string the sign is reversed: "UTC-3" lies three hours ahead of UTC, so noon
    // becomes 15:0. The C library takes up the change with tzset.
    setenv("TZ", "UTC-3", 1);
    tzset();
    ASSERT_TRUE(LocalFileTime(noon, fields));
    EXPECT_EQ(FormatFileTime(fields), "31-12-2007 15:0");
    // The zone belongs to the whole process, so it is put back for the tests that follow.
    unsetenv("TZ");
    tzset();
}

TEST(LocalFiles, ListLocalFolder) {
    TempFolder temp;
    const fs::path& root = temp.Path();
    fs::create_directory(root / "Beta");
    fs::create_directory(root / "alpha");
    fs::create_directory(root / ".config");
    fs::create_directory(root / "locked");
    WriteFile(root / "b.mp3", 1500);
    WriteFile(root / "A.mp3");
    WriteFile(root / ".hidden");
    WriteFile(root / "readonly.txt");
    fs::permissions(root / "readonly.txt", fs::perms::owner_read | fs::perms::group_read);
    fs::create_directory_symlink(root / "alpha", root / "link-to-alpha");
    fs::create_symlink(root / "missing", root / "broken-link");
    // The folder loses all its permissions, yet its name can still be listed, since that depends
    // on the parent folder.
    fs::permissions(root / "locked", fs::perms::none);

    EntryArray folders;
    EntryArray files;
    ListLocalFolder(temp.Folder(), folders, files);
    // Both lists are sorted without regard to case and leave out names that begin with a dot. A
    // link to a folder counts as a folder, and a link to nothing as a file.
    EXPECT_EQ(Names(folders),
              (std::vector<std::string>{"alpha", "Beta", "link-to-alpha", "locked"}));
    EXPECT_EQ(Names(files),
              (std::vector<std::string>{"A.mp3", "b.mp3", "broken-link", "readonly.txt"}));
    for (const WIN32_FIND_DATAA& folder : folders) {
        EXPECT_TRUE(folder.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    // The indexes follow the sorted order checked above: 1 is "b.mp3" and 3 is "readonly.txt".
    EXPECT_EQ(files[1].nFileSizeLow, 1500u);
    EXPECT_FALSE(files[1].dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(files[3].dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    struct stat info {};
    ASSERT_EQ(stat((root / "b.mp3").c_str(), &info), 0);
    EXPECT_EQ(platform::UnixFromFileTime(files[1].ftLastWriteTime), info.st_mtime);

    // A folder that cannot be read gives empty arrays.
    for (const fs::path& unreadable : {root / "gone", root / "b.mp3"}) {
        // The arrays still hold the listing from before on the first pass, so finding them empty
        // shows that a failed listing clears them.
        ListLocalFolder(unreadable.string() + "/", folders, files);
        EXPECT_TRUE(folders.empty() && files.empty()) << unreadable;
    }
    // Root may read a folder whatever its permissions say, so this check holds only for other
    // users.
    if (geteuid() != 0) {
        ListLocalFolder((root / "locked").string() + "/", folders, files);
        EXPECT_TRUE(folders.empty() && files.empty());
    }
}

TEST(LocalFiles, DeleteTreeRemovesLinksNotTheirTargets) {
    TempFolder temp;
    const fs::path tree = temp.Path() / "tree";
    const fs::path outside = temp.Path() / "outside";
    fs::create_directories(tree / "sub" / "deeper");
    fs::create_directory(outside);
    WriteFile(outside / "keep.txt");
    WriteFile(tree / "readonly.txt");
    fs::permissions(tree / "readonly.txt", fs::perms::owner_read);
    WriteFile(tree / "sub" / "deeper" / "song.mp3");
    // Without write permission on "sub" an ordinary user can remove nothing from it, so deleting
    // the tree has to restore that permission on the way down.
    fs::permissions(tree / "sub", fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_directory_symlink(outside, tree / "sub" / "deeper" / "out");
    fs::create_symlink(outside / "keep.txt", tree / "file-link");

    EXPECT_TRUE(DeleteTree(tree.string() + "/"));
    // The status of the path itself is asked for, so a link left behind with no target would still
    // be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));

    // A link given as the folder is removed itself.
    fs::create_directory_symlink(outside, temp.Path() / "link");
    // The link is named without a trailing slash; with one, the system would resolve the path to
    // the target folder.
    EXPECT_TRUE(DeleteTree((temp.Path() / "link").string()));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_FALSE(DeleteTree((temp.Path() / "never-there").string()));
}

// Gives the whole content, or an empty string when the file cannot be opened.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A rename never replaces what the new name already holds, file or folder.
TEST(LocalFiles, MoveLocalEntryNeverReplaces) {
    TempFolder temp;
    const fs::path folder = temp.Path();
    WriteFile(folder / "a.mp3", 1);
    WriteFile(folder / "b.mp3", 2);
    fs::create_directory(folder / "Empty");
    fs::create_directory(folder / "Album");

    // The two files differ in size, so their content shows afterwards whether either was touched.
    EXPECT_FALSE(MoveLocalEntry((folder / "a.mp3").string(), (folder / "b.mp3").string()));
    // An empty folder is the case to guard: the POSIX rename call replaces an empty target folder
    // without an error.
    EXPECT_FALSE(MoveLocalEntry((folder / "Album").string(), (folder / "Empty").string()));
    EXPECT_FALSE(MoveLocalEntry((folder / "gone.mp3").string(), (folder / "c.mp3").string()));
    EXPECT_EQ(ReadFile(folder / "a.mp3"), "k");
    EXPECT_EQ(ReadFile(folder / "b.mp3"), "kk");
    EXPECT_TRUE(fs::is_directory(folder / "Album"));

    EXPECT_TRUE(MoveLocalEntry((folder / "a.mp3").string(), (folder / "c.mp3").string()));
    EXPECT_EQ(ReadFile(folder / "c.mp3"), "k");
    EXPECT_FALSE(fs::exists(folder / "a.mp3"));
    EXPECT_TRUE(MoveLocalEntry((folder / "Album").string(), (folder / "Pop").string()));
    EXPECT_TRUE(fs::is_directory(folder / "Pop"));
}

// A read-only file stays; a link goes, never what it points to; folders are not files.
TEST(LocalFiles, DeleteLocalFile) {
    TempFolder temp;
    const fs::path folder = temp.Path();
    WriteFile(folder / "song.mp3");
    WriteFile(folder / "locked.mp3");
    // On POSIX systems, removing a file depends on the permissions of its folder, so the system
    // alone would let this one go. The refusal has to come from the helper.
    fs::permissions(folder / "locked.mp3", fs::perms::owner_read);
    fs::create_symlink(folder / "locked.mp3", folder / "link.mp3");
    fs::create_directory(folder / "Album");

    EXPECT_TRUE(DeleteLocalFile((folder / "song.mp3").string()));
    EXPECT_FALSE(fs::exists(folder / "song.mp3"));
    EXPECT_FALSE(DeleteLocalFile((folder / "locked.mp3").string()));
    EXPECT_TRUE(fs::exists(folder / "locked.mp3"));
    // The link points to the read-only file and goes all the same, so the target's permissions
    // must not decide about the link.
    EXPECT_TRUE(DeleteLocalFile((folder / "link.mp3").string()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "link.mp3")));
    EXPECT_TRUE(fs::exists(folder / "locked.mp3"));
    EXPECT_FALSE(DeleteLocalFile((folder / "Album").string()));
    EXPECT_TRUE(fs::is_directory(folder / "Album"));
    EXPECT_FALSE(DeleteLocalFile((folder / "never-there").string()));
}

// False means that nothing was created, both for a folder that is already there and for a file
// that holds the name.
TEST(LocalFiles, CreateLocalFolderOnlyOnce) {
    TempFolder temp;
    const std::string folder = (temp.Path() / "New Folder").string();
    EXPECT_TRUE(CreateLocalFolder(folder));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(CreateLocalFolder(folder));
    WriteFile(temp.Path() / "file");
    EXPECT_FALSE(CreateLocalFolder((temp.Path() / "file").string()));
}

// A folder that does not exist still gives a figure above zero, taken from the root's file system.
TEST(LocalFiles, FreeSpaceFallsBackToTheRoot) {
    EXPECT_GT(GetLocalFreeSpace("/tmp/"), 0u);
    EXPECT_GT(GetLocalFreeSpace("/no/such/folder/"), 0u);
}

// kivo ls: lists a device folder, for people (local time with its zone, exact
// sizes) or for scripts (--json).
#include "cli/CliSession.h"
#include "platform/FileTime.h"

#include <climits>
#include <ctime>

namespace cli {
namespace {

// The longest file name the PC's file systems take, in bytes.
constexpr std::size_t kLongestPcName = NAME_MAX;

// Everything is off unless the command line turns it on. `all` is passed to the session's List,
// `json` picks the printer, and `utc` matters to the table alone, because PrintJson writes UTC in
// any case.
struct LsOptions {
    bool all = false;
    bool utc = false;
    bool json = false;
};

// "2026-12-16 10:05 +0100": local time with its offset from UTC, so that the
// zone is never left to guess; with `utc`, "2026-12-16 09:05 +0000".
std::string ShownTime(const FILETIME& time, bool utc) {
    // A FILETIME of zero stands for the start of 1601, so it is shown as a dash instead of a
    // misleading date.
    if (time.dwLowDateTime == 0 && time.dwHighDateTime == 0) {
        return "-";
    }
    const std::time_t seconds = platform::UnixFromFileTime(time);
    struct tm parts {};
    // Both calls fill the local `parts` and return null when the year cannot be represented, which
    // also ends in a dash.
    if ((utc ? gmtime_r(&seconds, &parts) : localtime_r(&seconds, &parts)) == nullptr) {
        return "-";
    }
    char text[40];
    // strftime returns 0 when the text does not fit, and the buffer must not be read then.
    // "2026-12-16 10:05 +0100" takes 22 characters of the 40.
    return std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M %z", &parts) > 0 ? text : "-";
}

// A JSON string: quotes, backslashes and control characters escaped.
std::string JsonString(const std::string& text) {
    std::string json = "\"";
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters. As unsigned values they fall through and are copied unchanged, so
        // UTF-8 names stay intact.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04X", byte);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

std::uint64_t SizeOf(const WIN32_FIND_DATAA& entry) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    return (static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
}

bool IsFolder(const WIN32_FIND_DATAA& entry) {
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Writes one object per line, with the comma placed before each entry but the first so that none
// trails the last. Names go through JsonString and not TerminalText, as a script needs the name
// itself and not its display form.
void PrintJson(std::ostream& out, const std::vector<ListedEntry>& entries) {
    out << '[';
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const WIN32_FIND_DATAA& entry = entries[i].record;
        const std::time_t modified = platform::UnixFromFileTime(entry.ftLastWriteTime);
        // Stays an empty string when the time cannot be converted, so "modified" is present in
        // each object.
        char stamp[32] = "";
        struct tm parts {};
        if (gmtime_r(&modified, &parts) != nullptr) {
            std::strftime(stamp, sizeof(stamp), "%Y-%m-%dT%H:%M:%SZ", &parts);
        }
        out << (i == 0 ? "\n" : ",\n") << "  {\"name\": " << JsonString(entries[i].name)
            << ", \"folder\": " << (IsFolder(entry) ? "true" : "false")
            << ", \"size\": " << SizeOf(entry) << ", \"modified\": " << JsonString(stamp)
            << ", \"attributes\": " << entry.dwFileAttributes << '}';
    }
    // An empty listing gives "[]" on one line, which is still a valid array.
    out << (entries.empty() ? "]\n" : "\n]\n");
}

void PrintTable(std::ostream& out, const std::vector<ListedEntry>& entries, bool utc) {
    for (const auto& [entry, name] : entries) {
        const bool isFolder = IsFolder(entry);
        // The size is right-aligned in at least 12 columns and left blank for folders. The c_str()
        // pointers refer to temporaries that live until the end of this full statement, so they
        // must not be stored in variables beforehand.
        Print(out, "%s %12s  %s  %s%s\n", isFolder ? "d" : "-",
              isFolder ? "" : std::to_string(SizeOf(entry)).c_str(),
              ShownTime(entry.ftLastWriteTime, utc).c_str(), TerminalText(name).c_str(),
              isFolder ? "\\" : "");
    }
}

// The device may hold names longer than a file name may be here: they are listed
// whole, and the user is told that such an entry cannot be copied to the PC as it
// is named.
void NoteNamesTooLong(CliSession& session, const std::vector<ListedEntry>& entries) {
    for (const ListedEntry& entry : entries) {
        if (entry.name.size() > kLongestPcName) {
            Print(session.Err(), "kivo ls: %s: name too long for the PC (%zu bytes, at most %zu)\n",
                  TerminalText(entry.name).c_str(), entry.name.size(), kLongestPcName);
        }
    }
}

// Parses the arguments, asks the session for the entries, then prints them in one of two forms.
// Usage errors return before the listing is requested, and nothing goes to standard output unless
// List succeeded.
int RunLs(CliSession& session, const std::vector<std::string>& args) {
    LsOptions options;
    std::string folder;
    bool optionsEnd = false;
    for (const std::string& arg : args) {
        // The first "--" ends the options, so "ls -- -x" lists a folder named "-x". A second "--"
        // is itself taken as the folder.
        if (arg == "--" && !optionsEnd) {
            optionsEnd = true;
        } else if (!optionsEnd && arg == "-a") {
            options.all = true;
        } else if (!optionsEnd && arg == "-l") {
            // The long listing is the only one.
        } else if (!optionsEnd && arg == "--utc") {
            options.utc = true;
        } else if (!optionsEnd && arg == "--json") {
            options.json = true;
        } else if (!optionsEnd && !arg.empty() && arg[0] == '-') {
            return session.Usage("unknown option " + arg);
        } else if (folder.empty()) {
            // An empty `folder` doubles as "none given yet", so an empty argument counts as the
            // root and does not block a later one.
            folder = arg;
        } else {
            return session.Usage("one folder at a time");
        }
    }
    // A "*" or "?" anywhere makes the operand the search itself, as in \My Flash Disk\MP3\*.mp3; a
    // plain folder gets "*.*" joined on to list its contents.
    const bool pattern = folder.find_first_of("*?") != std::string::npos;
    const std::string search = pattern ? folder : copy::JoinDevicePath(folder, "*.*");
    std::vector<ListedEntry> entries;
    std::string problem;
    if (!session.List(search, options.all, entries, problem)) {
        const std::string listed = pattern ? copy::DeviceFolderOf(folder) : folder;
        WIN32_FILE_ATTRIBUTE_DATA data{};
        // Asked only after a failure, to tell a missing folder from other trouble. The root, an
        // empty path here, is not queried. List has already filled `problem`, so its text is kept
        // behind the clearer reason.
        if (!listed.empty() && !session.RemoteGetFileAttributesEx(listed.c_str(), data)) {
            problem = "no such folder on the device: " + problem;
        }
        return session.Fail(folder.empty() ? "\\" : TerminalText(folder), problem);
    }
    if (options.json) {
        PrintJson(session.Out(), entries);
    } else {
        PrintTable(session.Out(), entries, options.utc);
    }
    // These notes go to the error stream, so JSON on standard output stays parseable, and they do
    // not change the exit status.
    NoteNamesTooLong(session, entries);
    return EXIT_OK;
}

} // namespace

// `extern` gives this const object external linkage, which a const at namespace scope lacks by
// default. An option added to RunLs has to be added to the usage line, the help and the option
// string as well.
extern const CliCommand kLsCommand = {
    "ls",
    "[-a] [-l] [--utc] [--json] [FOLDER]",
    "list a device folder",
    "Lists the files and folders of FOLDER on the device (default: the device's root,\n"
    "\"\\\"), with the exact size in bytes, the time of last change in local time\n"
    "with its offset from UTC, and the name; folders end in \"\\\".\n"
    "FOLDER may end in a name pattern such as \\My Flash Disk\\MP3\\*.mp3.\n"
    "  -a       include hidden entries\n"
    "  -l       the long listing (the only one; taken for habit's sake)\n"
    "  --utc    times in UTC\n"
    "  --json   a JSON array for scripts: name, folder, size, modified (UTC,\n"
    "           ISO 8601) and attributes of each entry\n",
    "-a -l --utc --json",
    true,
    RunLs};

} // namespace cli

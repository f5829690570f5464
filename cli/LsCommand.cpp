// kivo ls: lists a device folder.
#include "cli/CliSession.h"

namespace cli {
namespace {

int RunLs(CliSession& session, const std::vector<std::string>& args) {
    bool all = false;
    std::string folder;
    bool optionsEnd = false;
    for (const std::string& arg : args) {
        if (arg == "--" && !optionsEnd) {
            optionsEnd = true;
        } else if (!optionsEnd && arg == "-a") {
            all = true;
        } else if (!optionsEnd && !arg.empty() && arg[0] == '-') {
            return session.Usage("unknown option " + arg);
        } else if (folder.empty()) {
            folder = arg;
        } else {
            return session.Usage("one folder at a time");
        }
    }
    const bool pattern = folder.find_first_of("*?") != std::string::npos;
    const std::string search = pattern ? folder : copy::JoinDevicePath(folder, "*.*");
    std::vector<WIN32_FIND_DATAA> entries;
    std::string problem;
    if (!session.List(search, all, entries, problem)) {
        const std::string listed = pattern ? copy::DeviceFolderOf(folder) : folder;
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!listed.empty() && !session.RemoteGetFileAttributesEx(listed.c_str(), data)) {
            problem = "no such folder on the device: " + problem;
        }
        return session.Fail(folder.empty() ? "\\" : TerminalText(folder), problem);
    }
    for (const WIN32_FIND_DATAA& entry : entries) {
        const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const unsigned long long size =
            (static_cast<unsigned long long>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
        Print(session.Out(), "%s %12s  %s  %s%s\n", isFolder ? "d" : "-",
              isFolder ? "" : std::to_string(size).c_str(),
              FormatFileTime(entry.ftLastWriteTime).c_str(), TerminalText(entry.cFileName).c_str(),
              isFolder ? "\\" : "");
    }
    return EXIT_OK;
}

} // namespace

extern const CliCommand kLsCommand = {
    "ls",
    "[-a] [FOLDER]",
    "list a device folder",
    "Lists the files and folders of FOLDER on the device (default: the device's root,\n"
    "\"\\\"), with size, time of last change and name; folders end in \"\\\".\n"
    "FOLDER may end in a name pattern such as \\My Flash Disk\\MP3\\*.mp3.\n"
    "  -a   include hidden entries\n",
    "-a",
    true,
    RunLs};

} // namespace cli

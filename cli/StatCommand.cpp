// kivo stat: attributes, size and times of a device file or folder.
#include "cli/CliSession.h"

namespace cli {
namespace {

// Fetches one attribute record from the device and prints it as labelled lines. Output starts only
// after the request has succeeded, so a failure leaves standard output empty. AttributeText turns
// the attribute bits into words for the first of the lines taken from the record.
std::string AttributeText(DWORD attributes) {
    struct Flag {
        DWORD bit;
        const char* name;
    };
    // The order of this table is the order of the words, whatever the bit values: 0x21 gives
    // "read-only, archive".
    constexpr Flag kFlags[] = {{FILE_ATTRIBUTE_DIRECTORY, "folder"},
                               {FILE_ATTRIBUTE_READONLY, "read-only"},
                               {FILE_ATTRIBUTE_HIDDEN, "hidden"},
                               {FILE_ATTRIBUTE_SYSTEM, "system"},
                               {FILE_ATTRIBUTE_ARCHIVE, "archive"}};
    std::string text;
    for (const Flag& flag : kFlags) {
        if ((attributes & flag.bit) != 0) {
            text += text.empty() ? flag.name : std::string(", ") + flag.name;
        }
    }
    // Bits outside the table add no word, so "normal" means that none of the listed ones is set.
    // RunStat prints the raw value beside the words for that reason.
    return text.empty() ? "normal" : text;
}

int RunStat(CliSession& session, const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return session.Usage("expects PATH");
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!session.RemoteGetFileAttributesEx(args[0].c_str(), data)) {
        return session.Fail(args[0]);
    }
    // The two 32-bit halves are joined in 64 bits; without the cast the shift by 32 would be
    // undefined.
    const unsigned long long size =
        (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    std::ostream& out = session.Out();
    out << "Path:       " << args[0] << '\n';
    Print(out, "Attributes: %s (0x%02X)\n", AttributeText(data.dwFileAttributes).c_str(),
          data.dwFileAttributes);
    out << "Size:       " << size << " bytes\n";
    out << "Created:    " << FormatFileTime(data.ftCreationTime) << " UTC\n";
    out << "Accessed:   " << FormatFileTime(data.ftLastAccessTime) << " UTC\n";
    out << "Modified:   " << FormatFileTime(data.ftLastWriteTime) << " UTC\n";
    return EXIT_OK;
}

} // namespace

extern const CliCommand kStatCommand = {
    "stat",
    "PATH",
    "show a device file's attributes, size and times",
    "Shows the attributes, size and times (UTC) of the device file or folder PATH.\n",
    "",
    true,
    RunStat};

} // namespace cli

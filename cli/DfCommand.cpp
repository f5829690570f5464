// kivo df: free space of the device's storages.
#include "cli/CliSession.h"

namespace cli {
namespace {

// Prints one line for each storage: the one holding the given path, or else the flash disk and
// then the storage card. A megabyte here is 10^6 bytes, so 52428800 bytes show as 52.4 MB.
void PrintFree(std::ostream& out, const std::string& what, std::uint64_t bytes) {
    Print(out, "%-20s %14llu bytes free (%.1f MB)\n", what.c_str(),
          static_cast<unsigned long long>(bytes), static_cast<double>(bytes) / 1e6);
}

int RunDf(CliSession& session, const std::vector<std::string>& args) {
    if (args.size() > 1) {
        return session.Usage("expects at most one PATH");
    }
    std::uint64_t bytes = 0;
    if (args.size() == 1) {
        if (!session.RemoteGetDiskFreeSpace(args[0].c_str(), bytes)) {
            return session.Fail(args[0]);
        }
        PrintFree(session.Out(), args[0], bytes);
        return EXIT_OK;
    }
    // A null path asks for the flash disk, and a failure here ends the command.
    if (!session.RemoteGetDiskFreeSpace(nullptr, bytes)) {
        return session.Fail("flash disk");
    }
    PrintFree(session.Out(), "\\My Flash Disk", bytes);
    // A failed query is taken to mean that there is no card, so it is passed over and the exit
    // code stays EXIT_OK.
    if (session.RemoteGetDiskFreeSpace("\\Storage Card", bytes)) {
        PrintFree(session.Out(), "\\Storage Card", bytes);
    }
    return EXIT_OK;
}

} // namespace

extern const CliCommand kDfCommand = {
    "df",
    "[PATH]",
    "show free space",
    "Shows the free space of the storage that holds PATH; without PATH, of the\n"
    "flash disk and, when there is one, of the storage card.\n",
    "",
    true,
    RunDf};

} // namespace cli

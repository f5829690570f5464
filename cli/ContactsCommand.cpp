// kivo contacts: synchronises the device's contacts with a vCard folder, and
// lists the contacts the device holds.
#include "cli/CliSession.h"
#include "contacts/Contacts.h"
#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <strings.h>
#include <system_error>
#include <unistd.h>

namespace cli {
namespace {

// Picks a synchronisation or a listing by the first argument, and both connect the device before
// they touch any contact. A synchronisation settles its options first, then gives one job a
// prompt, a device that draws progress and the vCard folder, and turns the job's result into a
// message and an exit code. A listing downloads the device's store to a temporary file, loads it
// and prints one line for each record. Standard exceptions from either path are caught in
// RunContacts and become an ordinary command failure.
constexpr const char* kSyncSucceededText = "Synchronization was successful.";
constexpr const char* kSyncFailedText = "Synchronization failed.";
constexpr const char* kNotConnectedText = "Device isn't connected.";

struct PolicyName {
    const char* name;
    contacts::ConflictPolicy policy;
};

constexpr PolicyName kPolicies[] = {
    {"notsync", contacts::ConflictNotSync},
    {"rePDA", contacts::ConflictReplacePDA},
    {"rePC", contacts::ConflictReplacePC},
};

// The fields "show" prints after the key, with their labels.
struct ShownField {
    // Passed to CContactRecord::Field, so it must stay in step with the record's own field
    // numbering.
    int index;
    const char* label;
};

// The array order is the print order, not the index order: mobile (7) comes before home (6).
constexpr ShownField kShownFields[] = {
    {7, "mobile"},   {6, "home"},   {19, "work"},     {9, "email"},
    {11, "company"}, {12, "title"}, {10, "birthday"},
};

struct SyncOptions {
    // -1 means that no policy was chosen yet, and ParseSyncOptions refuses to succeed while it
    // stays so.
    int policy = -1;
    std::filesystem::path vdir;
    // Named by --vdir or by the program's settings, rather than the default.
    bool vdirGiven = false;
    // What named the folder, for messages about it.
    std::string vdirOrigin = "--vdir";
    bool create = false;
    bool assumeYes = false;
    bool dryRun = false;
};

// Case is ignored, so "repda" finds ConflictReplacePDA. An unknown name gives -1, which callers
// detect with a test for less than zero, so no policy value may be negative.
int PolicyByName(const std::string& name) {
    for (const PolicyName& entry : kPolicies) {
        if (strcasecmp(name.c_str(), entry.name) == 0) {
            return entry.policy;
        }
    }
    return -1;
}

// A folder the user names must be there: a mistyped name would otherwise
// become an empty address book, which the device's contacts would then be
// synchronised with.
std::string CheckVdir(const SyncOptions& options) {
    // An explicit --vdir "" counts as given, so it is reported here rather than falling back to
    // the settings or the default folder.
    if (options.vdir.empty()) {
        return "--vdir needs a folder, not an empty text";
    }
    // The error_code overload keeps exists() from throwing. A lookup that fails returns false and
    // so gives the same message as a missing folder.
    std::error_code error;
    if (!options.create && !std::filesystem::exists(options.vdir, error)) {
        return options.vdirOrigin + " " + options.vdir.string() +
               ": no such folder (--create makes a new address book there)";
    }
    return {};
}

// Empty when the options are sound, else what is wrong with them.
std::string ParseSyncOptions(const std::vector<std::string>& args, SyncOptions& options) {
    // Starts at 1 because args[0] is the word "sync" that RunContacts matched.
    for (std::size_t at = 1; at < args.size(); ++at) {
        const std::string& arg = args[at];
        if (arg == "--yes" || arg == "-y") {
            options.assumeYes = true;
        } else if (arg == "--create") {
            options.create = true;
        } else if (arg == "--dry-run") {
            options.dryRun = true;
        } else if (arg == "--policy" || arg == "--vdir") {
            // Checked before the index moves on, since args[++at] would otherwise read past the
            // end when the option comes last.
            if (at + 1 == args.size()) {
                return arg + " needs a value";
            }
            // Steps onto the value, so that the loop's own increment goes on behind it. When an
            // option is repeated, the last value wins.
            const std::string& value = args[++at];
            if (arg == "--vdir") {
                options.vdir = value;
                options.vdirGiven = true;
            } else if ((options.policy = PolicyByName(value)) < 0) {
                return "unknown policy \"" + value + "\" (notsync, rePDA or rePC)";
            }
        } else {
            return "unknown argument " + arg;
        }
    }
    // Tested after the loop, so the options may come in any order, and before the settings file is
    // looked at.
    if (options.policy < 0) {
        return "--policy notsync|rePDA|rePC is required";
    }
    if (!options.vdirGiven) {
        // The program's settings name the folder the program synchronises.
        const std::filesystem::path settingsFile = contacts::CContactsSettings::DefaultFile();
        options.vdir = contacts::CContactsSettings(settingsFile).ConfiguredVCardFolder();
        // A folder from the settings is held to the same rule as one from --vdir: it must exist
        // unless --create is given. An empty setting leaves the flag false and leads on to the
        // default folder.
        options.vdirGiven = !options.vdir.empty();
        options.vdirOrigin = "the vCard folder of " + settingsFile.string();
    }
    if (options.vdirGiven) {
        return CheckVdir(options);
    }
    // The default folder is not checked for existence, because FolderCreation allows it to be made
    // on a first run. Only an empty result is an error.
    if ((options.vdir = contacts::CContactsSettings::DefaultVCardFolder()).empty()) {
        return "no --vdir given, and neither XDG_DATA_HOME nor HOME names a folder";
    }
    return {};
}

// Relies on ParseSyncOptions having settled vdirGiven. The --create option wins over everything
// else, a folder named by --vdir or the settings is never made without it, and only the default
// folder gets FirstRun.
contacts::CVdirContactSource::CreateFolder FolderCreation(const SyncOptions& options) {
    using Create = contacts::CVdirContactSource::CreateFolder;
    if (options.create) {
        return Create::Always;
    }
    return options.vdirGiven ? Create::Never : Create::FirstRun;
}

// Warnings go to stderr, so they do not mix with the change list and counts on standard output.
void PrintWarnings(const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings) {
        std::fprintf(stderr, "kivo contacts: warning: %s\n", warning.c_str());
    }
}

// A dry run lists what a run would do, one contact a line; a run says it
// succeeded. Both end with the counts.
void PrintOutcome(const contacts::CSyncReport& report, bool dryRun) {
    if (dryRun) {
        for (const contacts::SyncChange& change : report.Changes()) {
            std::printf("%s\n", contacts::CSyncReport::Describe(change).c_str());
        }
        // There is no line break here on purpose: the counts follow on the same line.
        std::printf("Dry run, nothing was changed. ");
    } else {
        std::printf("%s\n", kSyncSucceededText);
    }
    std::printf("%s\n", report.CountsLine().c_str());
}

// The device of the sync job with kivo's progress bar around each transfer.
class ProgressContactDevice : public contacts::IContactDevice {
public:
    // Both members work on the same session: m_session draws the bar while m_device carries out
    // the transfer. The session is held by reference, so it must outlive this object.
    explicit ProgressContactDevice(CliSession& session) : m_session(session), m_device(session) {}

    void SetBlocking(bool blocking) override { m_device.SetBlocking(blocking); }
    void CreateDirectory(const std::string& devicePath) override {
        m_device.CreateDirectory(devicePath);
    }
    DownloadResult Download(const std::string& devicePath, const std::string& localPath) override {
        // The bar is started with the device path in both directions, never with the local one.
        m_session.StartProgress(devicePath);
        const DownloadResult result = m_device.Download(devicePath, localPath);
        // Comes before the return so that the bar is ended for a Failed or Missing result as well
        // as for Done.
        m_session.FinishProgress();
        return result;
    }
    bool Upload(const std::string& localPath, const std::string& devicePath) override {
        m_session.StartProgress(devicePath);
        const bool done = m_device.Upload(localPath, devicePath);
        m_session.FinishProgress();
        return done;
    }
    bool DeleteFile(const std::string& devicePath) override {
        return m_device.DeleteFile(devicePath);
    }
    bool MoveFile(const std::string& from, const std::string& to) override {
        return m_device.MoveFile(from, to);
    }
    bool Connected() override { return m_device.Connected(); }

private:
    CliSession& m_session;
    contacts::CDtpContactDevice m_device;
};

// The address book, what went wrong and the desktop's result code:
// "vdir: /home/u/contacts: Not a directory (error 0x80070014)".
std::string DesktopErrorLine(const contacts::CDesktopError& error) {
    return error.InterfaceName() + ": " + error.InterfaceId() + " (error " + error.ResultText() +
           ")";
}

// Options are checked before the device is connected, so a mistyped option gives a usage message
// even with no device plugged in. The prompt is declared before the job that is built on it, and
// so is destroyed after it.
int RunSync(CliSession& session, const std::vector<std::string>& args) {
    SyncOptions options;
    if (const std::string problem = ParseSyncOptions(args, options); !problem.empty()) {
        return session.Usage(problem);
    }
    if (const int status = session.ConnectDevice(); status != EXIT_OK) {
        return status;
    }
    // Questions go to stderr, so they stay visible when standard output is redirected. The isatty
    // test tells the prompt whether standard input is a terminal; piped input counts as having
    // nobody to ask.
    contacts::CTerminalPrompt prompt(std::cin, std::cerr, isatty(STDIN_FILENO) == 1,
                                     options.assumeYes);
    ProgressContactDevice device(session);
    contacts::CVdirContactSource source(options.vdir, FolderCreation(options));
    contacts::CContactSync job(prompt);
    // Must come before Run, or the job would not know that it may only list the changes.
    job.SetDryRun(options.dryRun);
    job.Run(options.policy, device, source);
    // Both lists are printed before the result is looked at, so warnings appear for failed runs
    // too.
    PrintWarnings(job.Warnings());
    PrintWarnings(source.Warnings());
    // These hold for every result without a case of its own below: success returns early, and only
    // a missing connection replaces them.
    const char* outcome = kSyncFailedText;
    int status = EXIT_FAILED;
    switch (job.Result()) {
    case contacts::SyncResultOK:
        PrintOutcome(job.Report(), options.dryRun);
        return EXIT_OK;
    case contacts::SyncResultNotConnected:
        outcome = kNotConnectedText;
        status = EXIT_NO_DEVICE;
        break;
    default:
        break;
    }
    std::fprintf(stderr, "kivo contacts: %s\n", outcome);
    // At most one line of detail follows the outcome: a desktop error takes precedence over the
    // job's own failure text.
    if (const contacts::CDesktopError* error = job.DesktopError()) {
        std::fprintf(stderr, "kivo contacts: %s\n", DesktopErrorLine(*error).c_str());
    } else if (!job.Failure().empty()) {
        std::fprintf(stderr, "kivo contacts: %s\n", job.Failure().c_str());
    }
    return status;
}

// A temporary file that is removed when it goes out of scope.
class TemporaryFile {
public:
    // The folder is joined without a separator, so it must already end in one: "/tmp/k/" gives
    // "/tmp/k/Contacts-XXXXXX.pcd".
    explicit TemporaryFile(const std::string& folder) : m_path(folder + "Contacts-XXXXXX.pcd") {
        // mkstemps writes the chosen name over the six X characters in place, so m_path then holds
        // the real name. The 4 is the length of the suffix ".pcd" and must change with it.
        const int fd = mkstemps(m_path.data(), 4);
        if (fd < 0) {
            // The destructor does not run when the constructor throws, which is right here because
            // no file was made.
            throw std::system_error(errno, std::generic_category(), "creating " + m_path);
        }
        // Only the reserved name is needed from here on, since the download and the load are both
        // given the path.
        close(fd);
    }
    ~TemporaryFile() { std::remove(m_path.c_str()); }
    // A copy would remove the same file a second time, possibly while the other object still uses
    // it.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// A contact text as one line of UTF-8: line breaks and other control
// characters from the device become spaces.
std::string PrintableText(const std::string& bytes) {
    // Converting first makes the scan below work on UTF-8, where each byte of a multi-byte
    // character is 0x80 or above, so replacing control bytes cannot split a character.
    std::string text = contacts::ContactCodePage().ToUtf8(bytes);
    for (char& c : text) {
        // Without the cast, a signed char of 0x80 or above would be negative and so below 0x20,
        // and letters such as "é" (C3 A9) would turn into spaces.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    return text;
}

// The date counts days from 30 December 1899, so 36526.0 gives "2000-01-01". A value that cannot
// be converted gives "?" instead of ending the listing.
std::string FormatDate(double date) {
    SYSTEMTIME parts{};
    if (!platform::VariantTimeToSystemTime(date, parts)) {
        return "?";
    }
    // Large enough for any 16-bit parts: three numbers of up to 5 digits, two dashes and the end
    // mark take 18 characters.
    char text[24];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02u", parts.wYear, parts.wMonth, parts.wDay);
    return text;
}

void PrintContact(const contacts::CContactRecord& record) {
    std::string line = record.Key().empty() ? "(no name)" : PrintableText(record.Key());
    // Changes to "; " only once a field was printed, so empty fields leave no stray separator. Key
    // "Ann" with mobile 123, no home number and work 456 gives "Ann  mobile: 123; work: 456".
    const char* separator = "  ";
    for (const ShownField& shown : kShownFields) {
        const contacts::CContactField& field = record.Field(shown.index);
        std::string value;
        if (field.IsDate()) {
            // 0.0 stands for no date. Formatting it would show a birthday of 1899-12-30 for
            // contacts that have none.
            value = field.Date() != 0.0 ? FormatDate(field.Date()) : "";
        } else {
            value = PrintableText(field.Text());
        }
        if (!value.empty()) {
            line += separator + std::string(shown.label) + ": " + value;
            separator = "; ";
        }
    }
    std::printf("%s\n", line.c_str());
}

int RunShow(CliSession& session, const std::vector<std::string>& args) {
    // args[0] is "show" itself, so a size of 1 means that nothing follows it.
    if (args.size() > 1) {
        return session.Usage("show takes no arguments");
    }
    if (const int status = session.ConnectDevice(); status != EXIT_OK) {
        return status;
    }
    const std::string store =
        std::string(contacts::DEVICE_PIM_FOLDER) + "\\" + contacts::STORE_FILE_NAME;
    // The copy holds the user's contacts: it goes to the private temporary
    // folder under a name of its own, and is removed on every way out.
    TemporaryFile copy(platform::PrivateTempFolder());
    // The plain device is used here, not ProgressContactDevice, so this download draws no progress
    // bar.
    contacts::CDtpContactDevice device(session);
    switch (device.Download(store, copy.Path())) {
    case contacts::IContactDevice::DownloadResult::Failed:
        return session.Fail(store);
    case contacts::IContactDevice::DownloadResult::Missing:
        // A missing store is an empty address book, not an error: the note goes to stderr,
        // standard output stays empty and the exit code is EXIT_OK.
        std::fprintf(stderr, "kivo contacts: the device holds no contacts yet\n");
        return EXIT_OK;
    case contacts::IContactDevice::DownloadResult::Done:
        break;
    }
    contacts::CContactList list;
    if (!list.Load(copy.Path())) {
        return session.Fail(store, "the copy cannot be read");
    }
    for (int position = 0; position < list.Size(); ++position) {
        PrintContact(*list.At(position));
    }
    return EXIT_OK;
}

int RunContacts(CliSession& session, const std::vector<std::string>& args) {
    // By the time the handler runs, unwinding has already destroyed RunShow's temporary file, so
    // the copy of the contacts is gone before the failure is reported.
    try {
        // Action names must match exactly, unlike policy names, where case is ignored.
        if (!args.empty() && args[0] == "sync") {
            return RunSync(session, args);
        }
        if (!args.empty() && args[0] == "show") {
            return RunShow(session, args);
        }
        return session.Usage(args.empty() ? "expects sync or show" : "unknown action " + args[0]);
    } catch (const std::exception& error) {
        return session.Fail("contacts", error.what());
    }
}

} // namespace

// A const object at namespace scope is local to its file by default, so extern is needed for the
// command table to link to it. The initialisers are matched to CliCommand's fields by position.
// The policy names in the help text repeat those in kPolicies and must change with them.
extern const CliCommand kContactsCommand = {
    "contacts",
    "sync|show [OPTIONS]",
    "synchronise or list the device's contacts",
    "  kivo contacts sync --policy notsync|rePDA|rePC [--vdir DIR [--create]] [--yes]\n"
    "                    [--dry-run]\n"
    "  kivo contacts show\n\n"
    "sync: synchronises the device's contacts with an address book kept as a vCard\n"
    "folder (one contact per .vcf file). Contacts new on either side are copied to\n"
    "the other. A contact changed on one side only since the last synchronisation\n"
    "takes that side's values; one deleted on one side and unchanged on the other\n"
    "since is deleted there too, while one changed on the other side comes back.\n"
    "The policy decides contacts changed on both sides, and every contact on the\n"
    "first synchronisation of a folder with a device:\n"
    "  notsync  both keep their own values\n"
    "  rePDA    the device takes the desktop's values\n"
    "  rePC     the desktop takes the device's values\n"
    "  --vdir DIR  the vCard folder, which must exist (default: the program's\n"
    "              VCardFolder in the [Contacts] group of\n"
    "              ~/.config/Kivo/KivoTransfer.conf, which must exist too; without\n"
    "              it $XDG_DATA_HOME/contacts, else ~/.local/share/contacts, made\n"
    "              when missing only if the device was never synchronised)\n"
    "  --create    make the --vdir folder when it does not exist; it is removed\n"
    "              again when nothing was written to it\n"
    "  --dry-run   list what a synchronisation would do, one contact a line\n"
    "              (added, updated or deleted, on which side, which fields), and\n"
    "              change nothing on either side\n"
    "  --yes       answer yes to the question asked when the device was last\n"
    "              synchronised with another address book: its contacts are then\n"
    "              erased and replaced. Without a terminal to ask on and without\n"
    "              --yes, that question is answered no and nothing changes.\n"
    "A synchronisation ends with a line of counts of what it changed on each side.\n"
    "What both sides held after it is kept in the folder, in a hidden file of each\n"
    "device; the device keeps its name in \\My Flash Disk\\PIM\\KivoSync.id.\n"
    "A second synchronisation while one runs is refused and changes nothing.\n"
    "Files of the folder that cannot be read as one contact are passed over, named\n"
    "with the reason on stderr, and their contacts stay as they are on both sides.\n"
    "show: lists the contacts on the device, one line each: the name, then the\n"
    "phone numbers, e-mail, company, job title and birthday it has.\n",
    nullptr,
    false,
    RunContacts};

} // namespace cli

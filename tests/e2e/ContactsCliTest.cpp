// kivo contacts end to end: synchronising a vCard folder with kivo-device and
// listing what the device then holds.
#include "DeviceProcess.h"
#include "KivoRun.h"
#include "contacts/Contacts.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace {

namespace fs = std::filesystem;

// Synchronises a folder of vCards with the device's contact store and checks both sides after each
// run. SetUp writes one card for Jane and one for Zoe and gives every test its own device,
// temporary folder and settings. Most tests run a first synchronisation as a common starting
// point, change the folder, the store file or both, and then run kivo again. The device's side is
// edited through CContactList on its store file, without going through kivo. Jane's card holds a
// %s where JaneCard puts the mobile number.
const char* const kJane = "BEGIN:VCARD\r\n"
                          "VERSION:3.0\r\n"
                          "UID:jane-0001\r\n"
                          "FN:Jane Doe\r\n"
                          "N:Doe;Jane;;;\r\n"
                          "TEL;TYPE=CELL:%s\r\n"
                          "EMAIL:jane@example.org\r\n"
                          "END:VCARD\r\n";
// The name is spelled as UTF-8 bytes, and the card has no N line, phone or mail, so it covers a
// contact with little more than a name and a company.
const char* const kZoe = "BEGIN:VCARD\r\n"
                         "VERSION:4.0\r\n"
                         "UID:zoe-0002\r\n"
                         "FN:Zo\xC3\xAB M\xC3\xBCller\r\n"
                         "ORG:Acme\r\n"
                         "END:VCARD\r\n";

// Only the number changes; the UID and the name stay, so a rewritten card is still the same
// contact with a new mobile.
std::string JaneCard(const std::string& mobile) {
    std::string card = kJane;
    card.replace(card.find("%s"), 2, mobile);
    return card;
}

// Counts only lines closed by a line break: "a\nb" gives just "a", and an empty text gives no
// lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

class ContactsCliTest : public ::testing::Test {
protected:
    // The variables are set in the test process and inherited by each kivo it starts, so they must
    // be in place before the first run.
    void SetUp() override {
        ASSERT_TRUE(device.Ready());
        // The temporary copies go to a folder of this test alone, so that tests
        // running side by side do not share them.
        temp = device.Scratch("tmp");
        setenv("TMPDIR", temp.c_str(), 1);
        // With this unset, the private temporary folder lies under TMPDIR, where the tests look
        // for what a run leaves behind.
        unsetenv("XDG_RUNTIME_DIR");
        // The program's settings of this test alone.
        config = device.Scratch("config");
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        vdir = device.Scratch("vdir");
        std::ofstream(vdir / "jane.vcf", std::ios::binary) << JaneCard("+49 151 1111");
        std::ofstream(vdir / "zoe.vcf", std::ios::binary) << kZoe;
    }

    // Input comes from /dev/null, so a question finds no terminal and is answered no unless --yes
    // is given. The options go into a shell command as they are, which lets callers add a
    // redirection such as 2>/dev/null.
    static KivoRun Sync(const std::string& options) {
        return Kivo("contacts sync " + options + " </dev/null");
    }
    // The store as a file on the PC, inside the folder kivo-device serves, so tests can read, edit
    // or delete it directly.
    fs::path Store() const { return device.Folder() / "My Flash Disk" / "PIM" / "Contacts.pcd"; }

    DeviceProcess device;
    fs::path temp;
    fs::path config;
    fs::path vdir;
};

TEST_F(ContactsCliTest, SyncThenShowListsTheContacts) {
    // A device without a store is not an error: show reports no contacts and exits with 0.
    KivoRun run = Kivo("contacts show");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("no contacts"), std::string::npos) << run.out;

    run = Sync("--policy notsync --vdir " + vdir.string() + " --yes");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Synchronization was successful."), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(Store()));

    // Error output is dropped so that the lines counted below are contacts and nothing else.
    run = Kivo("contacts show 2>/dev/null");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0], "Jane Doe  mobile: +49 151 1111; email: jane@example.org");
    EXPECT_EQ(lines[1], "Zo\xC3\xAB M\xC3\xBCller  company: Acme");

    // Only the sync job's own copies and its lock stay in the private temporary folder.
    std::vector<std::string> left;
    // The search is recursive because the private folder is made somewhere below temp; folders
    // themselves are not listed, only the files in them.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(temp)) {
        if (entry.is_regular_file()) {
            left.push_back(entry.path().filename().string());
        }
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"ConDeletedItems.dat", "Contacts.lock",
                                              "Contacts.pcd", "KivoSync.id"}));
}

// Each round starts from 1111 on both sides, then the folder says 2222 and the device 3333. With
// notsync both keep their own number, with rePDA the device takes 2222, and with rePC the folder
// takes 3333.
TEST_F(ContactsCliTest, EachPolicyDecidesWhichSideWins) {
    struct Case {
        const char* policy;
        const char* onDevice;
        const char* onDesktop;
    };
    const Case cases[] = {
        {"notsync", "+49 151 3333", "+49 151 2222"},
        {"rePDA", "+49 151 2222", "+49 151 2222"},
        {"rePC", "+49 151 3333", "+49 151 3333"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.policy);
        // Clears the outcome of the previous policy, so the next synchronisation fills the device
        // from the folder again. In the first round there is no store yet, and remove then does
        // nothing.
        fs::remove(Store());
        std::ofstream(vdir / "jane.vcf", std::ios::binary | std::ios::trunc)
            << JaneCard("+49 151 1111");
        ASSERT_EQ(Sync("--policy notsync --yes --vdir " + vdir.string()).status, 0);
        // Jane's mobile changes on both sides: a conflict, which the policy decides.
        std::ofstream(vdir / "jane.vcf", std::ios::binary | std::ios::trunc)
            << JaneCard("+49 151 2222");
        contacts::CContactList list;
        ASSERT_TRUE(list.Load(Store().string()));
        // Field 7 is the one show prints as mobile. The contact is looked up by its full name,
        // which the first synchronisation has put into the store.
        list.At(list.FindByKey("Jane Doe"))->Field(7).SetText("+49 151 3333");
        ASSERT_TRUE(list.Save(Store().string()));

        // Run without --yes: the folder is the one used just before, so no question arises. If one
        // did, it would be answered no and the status would not be 0.
        const KivoRun run = Sync("--vdir " + vdir.string() + " --policy " + test.policy);
        ASSERT_EQ(run.status, 0) << run.out;
        const KivoRun shown = Kivo("contacts show");
        EXPECT_NE(shown.out.find(std::string("mobile: ") + test.onDevice), std::string::npos)
            << shown.out;
        EXPECT_NE(ReadAll(vdir / "jane.vcf").find(test.onDesktop), std::string::npos)
            << ReadAll(vdir / "jane.vcf");
    }
}

// The folder's files with their bytes, by name.
std::map<std::string, std::string> FolderFiles(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename().string()] = ReadAll(entry.path());
    }
    return files;
}

TEST_F(ContactsCliTest, DryRunListsWhatARunWouldDoAndChangesNothing) {
    ASSERT_EQ(Sync("--policy notsync --yes --vdir " + vdir.string()).status, 0);
    // Jane's mobile changes in the folder, Zoë leaves it, and the device gets a
    // contact of its own.
    std::ofstream(vdir / "jane.vcf", std::ios::binary | std::ios::trunc)
        << JaneCard("+49 151 2222");
    fs::remove(vdir / "zoe.vcf");
    contacts::CContactList list;
    ASSERT_TRUE(list.Load(Store().string()));
    // Field 0 holds the name, family name first and a comma after it, and field 7 the mobile.
    auto kim = std::make_unique<contacts::CContactRecord>();
    kim->Field(0).SetText("Kim, Device");
    kim->Field(7).SetText("+82 10 5555 0000");
    list.Add(std::move(kim));
    ASSERT_TRUE(list.Save(Store().string()));
    // Both sides are recorded after the edits and before the dry run, so the comparisons below
    // catch any byte it writes.
    const std::string store = ReadAll(Store());
    const auto files = FolderFiles(vdir);

    KivoRun run = Sync("--policy rePC --dry-run --vdir " + vdir.string() + " 2>/dev/null");
    ASSERT_EQ(run.status, 0) << run.out;
    // Each of the three changes was made on one side only, so none is a conflict and rePC has
    // nothing to decide. Jane's new number goes to the device, Kim to the folder, and Zoe's
    // removal from the folder becomes a deletion on the device.
    EXPECT_EQ(run.out, "updated on the device: Jane Doe (mobile)\n"
                       "added to the desktop: Kim, Device\n"
                       "deleted from the device: Zo\xC3\xAB M\xC3\xBCller\n"
                       "Dry run, nothing was changed. Device: 0 added, 1 updated, 1 deleted; "
                       "desktop: 1 added, 0 updated, 0 deleted.\n");
    EXPECT_EQ(ReadAll(Store()), store);
    EXPECT_EQ(FolderFiles(vdir), files);

    // The same command without --dry-run must report the same counts the dry run announced.
    run = Sync("--policy rePC --vdir " + vdir.string() + " 2>/dev/null");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "Synchronization was successful.\nDevice: 0 added, 1 updated, 1 deleted; "
                       "desktop: 1 added, 0 updated, 0 deleted.\n");
    run = Kivo("contacts show 2>/dev/null");
    EXPECT_EQ(run.out, "Jane Doe  mobile: +49 151 2222; email: jane@example.org\n"
                       "Kim, Device  mobile: +82 10 5555 0000\n");
    // The device's contact is a card with its names as address books expect them.
    std::string card;
    // The name of the new card's file is not fixed here, so the card is found by its contents.
    for (const auto& [name, bytes] : FolderFiles(vdir)) {
        if (bytes.find("Kim") != std::string::npos) {
            card = bytes;
        }
    }
    // "Kim, Device" is split at the comma: Kim becomes the family name and Device the given name,
    // which FN shows in the order "Device Kim". The line breaks in the pattern make sure that
    // whole lines match.
    EXPECT_NE(card.find("\r\nFN:Device Kim\r\nN:Kim;Device;;;\r\n"), std::string::npos) << card;
}

TEST_F(ContactsCliTest, NewDesktopQuestionRefusedWithoutTerminal) {
    ASSERT_EQ(Sync("--policy notsync --yes --vdir " + vdir.string()).status, 0);
    const std::string before = ReadAll(Store());
    // A folder other than the one last synchronised makes kivo ask before it goes on; this one is
    // empty as well, so going on could cost the device its contacts.
    const fs::path other = device.Scratch("other");

    const KivoRun run = Sync("--policy rePDA --vdir " + other.string());
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("no (there is no terminal to answer on; --yes answers yes)"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("kivo contacts: Synchronization failed."), std::string::npos) << run.out;
    // A question answered no must leave both sides as they were: the store byte for byte, and no
    // card in the new folder.
    EXPECT_EQ(ReadAll(Store()), before);
    EXPECT_TRUE(fs::is_empty(other));
}

TEST_F(ContactsCliTest, WrongCommandLinesAreUsageErrors) {
    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {"contacts", "expects sync or show"},
        {"contacts merge", "unknown action merge"},
        {"contacts sync", "--policy notsync|rePDA|rePC is required"},
        {"contacts sync --policy", "--policy needs a value"},
        {"contacts sync --policy always", "unknown policy \"always\""},
        {"contacts sync --policy rePC --force", "unknown argument --force"},
        {"contacts show now", "show takes no arguments"},
    };
    // The full argument text goes to Kivo directly, because some cases leave out the action or use
    // another one than the sync that the Sync helper always adds.
    for (const auto& test : cases) {
        const KivoRun run = Kivo(test.args);
        EXPECT_EQ(run.status, 2) << test.args;
        EXPECT_NE(run.out.find(test.says), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("(see kivo contacts --help)"), std::string::npos) << run.out;
    }
    // None of the wrong command lines may get as far as creating a store on the device.
    EXPECT_FALSE(fs::exists(Store()));
}

// A folder the user names must exist, unless --create is given: a mistyped one
// would otherwise become an empty address book for the device to sync with.
TEST_F(ContactsCliTest, VdirMustNameAnExistingFolder) {
    // The device must hold contacts first, otherwise an unwanted synchronisation with an empty
    // folder would change nothing and go unnoticed.
    ASSERT_EQ(Sync("--policy notsync --yes --vdir " + vdir.string()).status, 0);
    const std::string before = ReadAll(Store());
    const fs::path typo = vdir.string() + "-typo";
    const struct {
        std::string options;
        const char* says;
    } cases[] = {
        {"--vdir ''", "--vdir needs a folder, not an empty text"},
        {"--vdir " + typo.string(), "no such folder (--create makes a new address book there)"},
    };
    for (const auto& test : cases) {
        // --yes is given on purpose: it answers questions but does not make a missing folder
        // acceptable.
        const KivoRun run = Sync("--policy rePDA --yes " + test.options);
        EXPECT_EQ(run.status, 2) << run.out;
        EXPECT_NE(run.out.find(test.says), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(typo));
        EXPECT_EQ(ReadAll(Store()), before);
    }
    // Scratch makes only the parent; "book" itself is missing, which is the case --create is for.
    const fs::path created = device.Scratch("made") / "book";
    const KivoRun run =
        Kivo("contacts sync --policy notsync --create --vdir " + created.string() + " </dev/null");
    EXPECT_EQ(run.status, 1) << run.out; // another address book: the question is answered no
    EXPECT_FALSE(fs::exists(created));   // and the folder, empty, is removed again
}

TEST_F(ContactsCliTest, FailuresAndPassedOverFilesSayWhy) {
    // Two cards in one file: the file is passed over with a warning, while the rest of the folder
    // is synchronised and the status stays 0.
    std::ofstream(vdir / "two.vcf", std::ios::binary) << kZoe << kZoe;
    KivoRun run = Sync("--policy notsync --vdir " + vdir.string());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("kivo contacts: warning: passed over " + (vdir / "two.vcf").string() +
                           ": it holds more than one vCard"),
              std::string::npos)
        << run.out;

    // A path that exists but is a file gets past the check for a missing folder and fails in the
    // synchronisation itself, hence status 1 here and not the 2 of a mistyped path.
    const fs::path file = device.Scratch("plain") / "file";
    std::ofstream(file) << "not a folder";
    run = Sync("--policy notsync --vdir " + file.string());
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("kivo contacts: Synchronization failed.\nkivo contacts: "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(file.string() + ": Not a directory"), std::string::npos) << run.out;
}

// The address book's error reaches the user on the line under the outcome, with
// what went wrong and the error's code.
TEST_F(ContactsCliTest, DesktopErrorIsShownWithItsCode) {
    const fs::path file = device.Scratch("plain") / "file";
    std::ofstream(file) << "not a folder";
    const KivoRun run = Sync("--policy notsync --vdir " + file.string());
    EXPECT_EQ(run.status, 1) << run.out;
    // The two lines are matched as one text, so nothing may come between the outcome and its
    // cause, and the code has to end the line.
    EXPECT_NE(run.out.find("kivo contacts: Synchronization failed.\nkivo contacts: vdir: " +
                           file.string() + ": Not a directory (error 0x80070014)\n"),
              std::string::npos)
        << run.out;
}

TEST_F(ContactsCliTest, TheProgramsVCardFolderSettingIsTheDefault) {
    const fs::path book = device.Scratch("book with spaces, and a comma");
    // Only Jane's card is copied, so the number of contacts on the device tells which folder was
    // used.
    fs::copy(vdir / "jane.vcf", book / "jane.vcf");
    fs::create_directories(config / "Kivo");
    // As the program's settings class writes a text with a comma in it.
    std::ofstream(config / "Kivo" / "KivoTransfer.conf")
        << "[General]\nShowContactsPage=true\n\n[Contacts]\nVCardFolder=\"" << book.string()
        << "\"\n";
    // No --vdir is given, so the folder can only come from the settings file just written.
    KivoRun run = Sync("--policy notsync --yes");
    ASSERT_EQ(run.status, 0) << run.out;
    run = Kivo("contacts show 2>/dev/null");
    EXPECT_EQ(Lines(run.out).size(), 1u) << run.out; // Jane only, not Zoe of the default folder

    // A configured folder must be there, as a --vdir one must.
    std::ofstream(config / "Kivo" / "KivoTransfer.conf")
        << "[Contacts]\nVCardFolder=\"" << (book / "typo").string() << "\"\n";
    // A missing folder from the settings ends like one on the command line, with status 2 and no
    // folder made, even with --yes.
    run = Sync("--policy notsync --yes");
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_NE(run.out.find((book / "typo").string() + ": no such folder"), std::string::npos)
        << run.out;
    EXPECT_FALSE(fs::exists(book / "typo"));
}

TEST_F(ContactsCliTest, ASecondSynchronisationIsRefusedWhileOneRuns) {
    ASSERT_EQ(Sync("--policy notsync --vdir " + vdir.string() + " --yes").status, 0);
    const std::string store = ReadAll(Store());
    // Gives the next run something to do: if it went ahead, Zoe would disappear from the device
    // and the store would change.
    fs::remove(vdir / "zoe.vcf");
    {
        // What a running synchronisation of this user holds.
        const contacts::CSyncLock running(platform::PrivateTempFolder());
        // SetUp's variables apply to this process too, so PrivateTempFolder names the same folder
        // here as in the kivo started below, and both meet at the same lock.
        ASSERT_TRUE(running.Held());
        const KivoRun run = Sync("--policy rePDA --vdir " + vdir.string() + " --yes");
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find("another synchronisation of this user's contacts is running"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(ReadAll(Store()), store);
        EXPECT_TRUE(fs::exists(vdir / "jane.vcf"));
    }
    // The lock was released at the end of the block, so the same folder now synchronises without
    // an error.
    EXPECT_EQ(Sync("--policy notsync --vdir " + vdir.string() + " --yes").status, 0);
}

} // namespace

// The transfer page's file management against kivo-device and a PC folder: rename
// with its in-place editor and its flags, delete of files and folder trees, New
// Folder and its free name, the storage card's lock test, and the keyboard table.
#include "DeviceProcess.h"
#include "PageControl.h"
#include "SkinBoxAnswerer.h"
#include "app/KivoApp.h"
#include "app/NoDeviceLink.h"
#include "appcore/DeviceClient.h"
#include "appcore/DeviceLink.h"
#include "resources/Resources.h"
#include "skin/ControlId.h"
#include "skin/SkinButton.h"
#include "skin/SkinMessageBox.h"
#include "transfer/FileListCtrl.h"
#include "transfer/TransferFormView.h"

#include <QtTest>
#include <fstream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Upper limit in milliseconds for the waits below. QTRY_VERIFY_WITH_TIMEOUT returns as soon as its
// condition holds, so a passing run does not spend this time.
constexpr int kWaitMs = 15000;
const QString kCardLocked = QStringLiteral("SD Card Locked");

// Makes the missing parent folders first, so a test can write "Album/Deep/x.mp3" in one call. An
// existing file is replaced. The stream is a temporary and closes at the end of its statement, so
// the text is in the file before the page looks at it.
void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A file that cannot be opened gives an empty string. Comparing with a non-empty text therefore
// also checks that the file is there.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

QStringList Texts(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* text : texts) {
        list << QString::fromUtf8(text);
    }
    return list;
}

// The names in a folder, as the file system holds them.
QStringList Listing(const fs::path& folder) {
    QStringList names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names << QString::fromStdString(entry.path().filename().string());
    }
    // A directory iterator promises no order, so the names are sorted to make them comparable. The
    // sort is case-sensitive and puts capitals first, as in "Album", "other.mp3", "song.mp3";
    // expected lists must be written in that order.
    names.sort();
    return names;
}

QStringList Names(const CFileListCtrl& pane) {
    QStringList names;
    for (int row = 0; row < pane.RowCount(); ++row) {
        names << pane.RowText(row, COLUMN_NAME);
    }
    return names;
}

// The entries a pane shows, without its ".." row.
QStringList Entries(const CFileListCtrl& pane) {
    QStringList names = Names(pane);
    names.removeAll(QStringLiteral(".."));
    return names;
}

// Gives the row's index, or -1 when the pane has no such name. The match is exact, including case,
// so "SONG.MP3" does not find "song.mp3".
int RowNamed(const CFileListCtrl& pane, const QString& name) {
    return int(Names(pane).indexOf(name));
}

// A left click on the row's name, as the user makes it.
void ClickRow(CFileListCtrl& pane, const QString& name,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const int row = RowNamed(pane, name);
    // A failed check here returns from this helper only. The test is marked as failed, but its
    // caller goes on with the next statement.
    QVERIFY2(row >= 0, qPrintable(name));
    const QRect place = pane.visualItemRect(pane.topLevelItem(row));
    // Item rectangles are in viewport coordinates, and an item view takes its mouse events there,
    // so the click goes to the viewport and not to the pane. The height comes from the row, while
    // the fixed x keeps the click near the left edge, on the name.
    QTest::mouseClick(pane.viewport(), Qt::LeftButton, modifiers, QPoint(30, place.center().y()));
}

} // namespace

// Qt Test runs all the slots on one object, so the members outlive a single test. A test writes
// its files, opens the window on a link, and then drives the page through its controls. It judges
// the result by the pane, by the message boxes and by the real folders; cleanup then takes
// everything down for the next data row.
class TestFileManagement : public QObject {
    Q_OBJECT
private:
    // Null until StartDevice runs. Mp3Folder, CardFolder and the device side of SideFolder go
    // through this pointer, so a test must start the device before it uses them.
    std::unique_ptr<DeviceProcess> m_device;
    std::unique_ptr<CKivoTransferDlg> m_window;
    // The link for tests that need only the PC pane. They start no device process.
    CNoDeviceLink m_offline;
    // One folder for the whole run, made with the test object. It is emptied after each test, not
    // made anew.
    QTemporaryDir m_pc;

    // Usable only after OpenWindow, since it goes through m_window.
    CTransferFormView& Page() { return *m_window->TransferPage(); }
    fs::path PcFolder() const { return fs::path(m_pc.path().toStdString()); }
    fs::path Mp3Folder() const { return m_device->Folder() / "My Flash Disk" / "MP3"; }
    fs::path CardFolder() const { return m_device->Folder() / "Storage Card"; }

    // The folder of the side under test, on the PC or on the device.
    fs::path SideFolder(int side) const { return side == PANE_PC ? PcFolder() : Mp3Folder(); }
    CFileListCtrl& Pane(int side) { return PaneControl(Page(), side); }
    CSkinButton& Button(int id) { return PageControl<CSkinButton>(Page(), id); }

    // Must come before OpenWithDevice. The MP3 folder and the card's one file are made here, so
    // they exist before the window first reads the device. The options go to the device process
    // unchanged.
    void StartDevice(const std::vector<std::string>& options = {}) {
        m_device = std::make_unique<DeviceProcess>(options);
        QVERIFY(m_device->Ready());
        fs::create_directories(Mp3Folder());
        WriteFile(CardFolder() / "card.mp3", "card");
    }

    // Closes the shared client first, so that no connection from earlier use carries over. It then
    // builds the window, runs its dialog start-up by hand and waits for the device side to come to
    // rest before it opens the PC folder.
    void OpenWindow(CDeviceLink& link) {
        g_deviceClient.Close();
        m_window = std::make_unique<CKivoTransferDlg>(link);
        m_window->OnInitDialog();
        m_window->show();
        QTRY_VERIFY_WITH_TIMEOUT(Page().DeviceIdle(), kWaitMs);
        OpenPcFolder();
    }

    // The device (started already) and the PC folder, side by side.
    void OpenWithDevice() { OpenWindow(g_deviceClient); }

    // Waits until the folder is read and all its rows are in the pane.
    void OpenPcFolder() {
        // QTemporaryDir gives its path without a closing slash, so one is added here.
        Page().OpenPcFolder(m_pc.path() + QLatin1Char('/'));
        QTRY_VERIFY_WITH_TIMEOUT(Page().PcListed() && !Pane(PANE_PC).Filling(), kWaitMs);
    }

    void Refresh(int side) {
        if (side == PANE_PC) {
            Page().RefreshPcPane();
        } else {
            Page().RefreshDevicePane();
        }
        // Waits for both sides, whichever pane was refreshed, so the caller can go on with either
        // of them.
        QTRY_VERIFY_WITH_TIMEOUT(Page().DeviceIdle() && Page().PcListed(), kWaitMs);
    }

    // Makes the row current and its pane the active one, by a click.
    void Choose(int side, const QString& name) {
        // The wait comes before the click because rows may still change while the device is at
        // work. The comparison after it shows that the click also made this pane the active one,
        // which is where the buttons act.
        QTRY_VERIFY_WITH_TIMEOUT(Page().DeviceIdle(), kWaitMs);
        ClickRow(Pane(side), name);
        QCOMPARE(Page().ActiveSide(), side);
    }

    // A song and another file beside it, on the side under test.
    void SongAndOther(int side) {
        // The two texts differ, so a test can later tell which file ended up under a name and
        // whether one was written over the other.
        WriteFile(SideFolder(side) / "song.mp3", "song");
        WriteFile(SideFolder(side) / "other.mp3", "other");
    }

    // Needs song.mp3 in the pane already, so files written after the window opened call for a
    // Refresh first. The editor opens with the whole name selected, which is why text typed next
    // replaces the name and is not added to it.
    void OpenEditorOnSong(int side) {
        Choose(side, QStringLiteral("song.mp3"));
        Button(IDC_RENAME).click();
        QVERIFY(Page().Renaming());
        QVERIFY(Page().RenameEditor());
    }

    // Called before the other columns are added, so the side is the first value in each data row.
    // Values are matched to columns by position.
    static void AddSides() { QTest::addColumn<int>("side"); }

private slots:
    // When a check in init fails, Qt Test skips the test function, so no test works on a folder
    // that could not be made.
    void init() { QVERIFY(m_pc.isValid()); }

    // Exit would end every event loop of the process for good, the boxes' too.
    void cleanup() {
        // Runs after failed tests too. The order matters: the window goes before the client it may
        // be using, and the client closes before the process at its other end is stopped.
        m_window.reset();
        g_deviceClient.Close();
        m_device.reset();
        for (const auto& entry : fs::directory_iterator(PcFolder())) {
            // Some tests leave read-only files behind. The permission is given back to the top
            // entries only. That is enough for deeper files on POSIX systems, where removing a
            // file needs write access to its folder and not to the file.
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
            fs::remove_all(entry.path());
        }
    }

    void editorSitsOverTheWholeName_data() {
        AddSides();
        QTest::newRow("PC") << PANE_PC;
        QTest::newRow("device") << PANE_DEVICE;
    }

    void editorSitsOverTheWholeName() {
        QFETCH(int, side);
        // The device is needed even when the PC is the side under test, because the other pane
        // takes part in this test too.
        StartDevice();
        SongAndOther(side);
        OpenWithDevice();
        Refresh(side);
        const int otherSide = side == PANE_PC ? PANE_DEVICE : PANE_PC;
        WriteFile(SideFolder(otherSide) / "elsewhere.mp3", "elsewhere");
        Refresh(otherSide);
        // Leaves a selected row in the pane that is not under test. Rename has to go by the active
        // pane; if it took the other pane's selection, the target checked below would be
        // elsewhere.mp3.
        Pane(otherSide)
            .topLevelItem(RowNamed(Pane(otherSide), QStringLiteral("elsewhere.mp3")))
            ->setSelected(true);
        OpenEditorOnSong(side);
        CTransferFormView& page = Page();
        CFileListCtrl& pane = Pane(side);
        QLineEdit& edit = *page.RenameEditor();
        const int row = RowNamed(pane, QStringLiteral("song.mp3"));
        const std::optional<CTransferFormView::RenameTarget> renaming = page.Renaming();
        QVERIFY(renaming);
        QCOMPARE(renaming->row, row);
        QCOMPARE(renaming->side, side);
        QCOMPARE(renaming->name, QStringLiteral("song.mp3"));
        // The folder is expected to be the one stored in the row's own folder column.
        QCOMPARE(renaming->folder, pane.RowText(row, COLUMN_FOLDER));
        QCOMPARE(edit.parentWidget(), pane.viewport());
        QCOMPARE(ControlId(edit), 1);
        QCOMPARE(edit.text(), QStringLiteral("song.mp3"));
        QCOMPARE(edit.selectedText(), QStringLiteral("song.mp3"));
        QVERIFY(edit.isVisible());
        // Asks the window which child holds its focus. Unlike hasFocus, this does not depend on
        // the window being the active one on the desktop, which a test run cannot count on.
        QCOMPARE(edit.window()->focusWidget(), &edit);
        const QRect label = pane.LabelRect(row);
        // The editor starts one pixel right of the label: a label at x 20 puts it at x 21. The top
        // edges are the same.
        QCOMPARE(edit.geometry().left(), label.left() + 1);
        QCOMPARE(edit.geometry().top(), label.top());
        // Past the row's picture, inside the name column.
        QVERIFY(label.left() >= pane.iconSize().width());
        QVERIFY(label.right() <= pane.columnWidth(COLUMN_NAME));

        // The other pane rebuilt (the poll re-reads the drive list) leaves it open.
        Refresh(otherSide);
        // Gives events queued by the rebuild the chance to run, so that an editor closed a moment
        // later would be noticed.
        QCoreApplication::processEvents();
        QVERIFY(page.Renaming());

        // Rename, Delete and New Folder wait for the rename to end.
        CSkinBoxAnswerer boxes;
        Button(IDC_RENAME).click();
        Button(IDC_DELETE).click();
        Button(IDC_NEW_FOLDER).click();
        QVERIFY(boxes.shown.isEmpty());
        // Compares addresses: it must still be the same editor, not one that was closed and opened
        // again by the button clicks.
        QCOMPARE(page.RenameEditor(), &edit);
        QTest::keyClick(&edit, Qt::Key_Escape);
        QVERIFY(!page.RenameEditor());
        QVERIFY(!page.Renaming());
        QCOMPARE(Listing(SideFolder(side)), Texts({"other.mp3", "song.mp3"}));
    }

    void renameEndsAsTheUserSays_data() {
        AddSides();
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("songAs");
        QTest::addColumn<bool>("failed");
        struct Case {
            const char* name;
            const char* typed;
            const char* ending;
            // The name under which the song's text must be found afterwards. It equals the old
            // name when the rename is refused, cancelled or changes nothing.
            const char* songAs;
            // True when an error box is expected. Keeping the old name is not a failure in itself:
            // the case-only, emptied and escape rows keep song.mp3 without a message.
            bool failed;
        };
        const Case cases[] = {
            {"new name", "tune.mp3", "Enter", "tune.mp3", false},
            {"case only", "SONG.MP3", "Enter", "song.mp3", false},
            {"colon", "a:b.mp3", "Enter", "song.mp3", true},
            {"dot first", ".profile", "Enter", "song.mp3", true},
            {"name of another file", "other.mp3", "Enter", "song.mp3", true},
            {"emptied", "", "Enter", "song.mp3", false},
            {"escape", "tune.mp3", "Escape", "song.mp3", false},
            {"click on another row", "tune.mp3", "click", "tune.mp3", false},
        };
        for (int side : {PANE_PC, PANE_DEVICE}) {
            for (const Case& c : cases) {
                // Eight cases on two sides give sixteen rows, with names such as "PC: colon" and
                // "device: escape".
                QTest::addRow("%s: %s", side == PANE_PC ? "PC" : "device", c.name)
                    << side << QString::fromUtf8(c.typed) << QString::fromUtf8(c.ending)
                    << QString::fromUtf8(c.songAs) << c.failed;
            }
        }
    }

    // Whatever ends the rename, the editor is gone, the pane shows the folder as it
    // is, and no file is lost.
    void renameEndsAsTheUserSays() {
        QFETCH(int, side);
        QFETCH(QString, typed);
        QFETCH(QString, ending);
        QFETCH(QString, songAs);
        QFETCH(bool, failed);
        StartDevice();
        SongAndOther(side);
        OpenWithDevice();
        Refresh(side);
        OpenEditorOnSong(side);
        CTransferFormView& page = Page();
        QLineEdit* edit = page.RenameEditor();
        CSkinBoxAnswerer boxes;
        if (typed.isEmpty()) {
            // The whole name is selected, so one Backspace empties the field. Typing an empty
            // string would send no keys and leave the old name standing.
            QTest::keyClick(edit, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(edit, typed);
        }
        if (ending == u"Enter") {
            QTest::keyClick(edit, Qt::Key_Return);
        } else if (ending == u"Escape") {
            QTest::keyClick(edit, Qt::Key_Escape);
        } else {
            // The click ends the rename as Enter does: the typed name is kept, not dropped.
            ClickRow(Pane(side), QStringLiteral("other.mp3"));
        }
        // On the device the rename may still be running when the key press or click returns. The
        // waits let it finish before the folder and the pane are compared. The edit pointer is not
        // used from here on, as the editor is expected to be gone.
        QTRY_VERIFY_WITH_TIMEOUT(!page.Renaming(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QVERIFY(!page.RenameEditor());

        // Appending keeps the list sorted, because "other.mp3" comes before both "song.mp3" and
        // "tune.mp3".
        QCOMPARE(Listing(SideFolder(side)), Texts({"other.mp3"}) << songAs);
        QCOMPARE(ReadFile(SideFolder(side) / songAs.toStdString()), std::string("song"));
        QCOMPARE(ReadFile(SideFolder(side) / "other.mp3"), std::string("other"));
        QVERIFY(Names(Pane(side)).contains(songAs));
        if (failed) {
            QCOMPARE(boxes.shown.size(), 1);
            // The box names the file and says why, in words of its own.
            QVERIFY2(boxes.shown[0].text.startsWith(QStringLiteral("song.mp3 was not renamed: ")),
                     qPrintable(boxes.shown[0].text));
            // "File exists" is the system's own wording for a name already taken. The row that
            // types other.mp3 would show it if the raw error text were passed on to the box.
            QVERIFY(!boxes.shown[0].text.contains(QStringLiteral("File exists")));
            QCOMPARE(boxes.shown[0].caption, QStringLiteral("Kivo Transfer"));
            QCOMPARE(boxes.shown[0].flags, MB_ICONHAND);
        } else {
            QVERIFY(boxes.shown.isEmpty());
        }
    }

    void renameFlags_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("songAs");
        QTest::addColumn<bool>("box");
        QTest::addColumn<bool>("refreshed");
        const QString tune = QStringLiteral("tune.mp3");
        const QString song = QStringLiteral("song.mp3");
        const QString invalid = QStringLiteral("a|b.mp3");
        // Quiet and no refresh together: the name is still committed, but there is no message and
        // the pane keeps its old rows.
        const int asIs = RENAME_QUIET | RENAME_NO_REFRESH;
        QTest::newRow("discard") << RENAME_DISCARD << tune << song << false << true;
        QTest::newRow("commit") << RENAME_COMMIT << tune << tune << false << true;
        // RENAME_QUIET commits without RENAME_COMMIT being set: song.mp3 becomes tune.mp3. What it
        // takes away is the message, as the two rows with the invalid name show: a box for
        // RENAME_COMMIT, none for RENAME_QUIET.
        QTest::newRow("quiet") << RENAME_QUIET << tune << tune << false << true;
        QTest::newRow("quiet, as is") << asIs << tune << tune << false << false;
        QTest::newRow("invalid") << RENAME_COMMIT << invalid << song << true << true;
        QTest::newRow("invalid, quiet") << RENAME_QUIET << invalid << song << false << true;
        QTest::newRow("invalid, quiet, as is") << asIs << invalid << song << false << false;
    }

    // The values the main window and the page pass: commit or not, a message or
    // not, the pane refreshed or left as it is.
    void renameFlags() {
        QFETCH(int, flags);
        QFETCH(QString, typed);
        QFETCH(QString, songAs);
        QFETCH(bool, box);
        QFETCH(bool, refreshed);
        SongAndOther(PANE_PC);
        OpenWindow(m_offline);
        OpenEditorOnSong(PANE_PC);
        QTest::keyClicks(Page().RenameEditor(), typed);
        // Written behind the page's back: only a refresh shows it.
        WriteFile(PcFolder() / "fresh.mp3", "fresh");
        CSkinBoxAnswerer boxes;
        // Called directly, and checked without a wait. On the PC side the rename and its refresh
        // must therefore be complete when FinishRename returns.
        Page().FinishRename(flags);
        QVERIFY(!Page().Renaming());
        QVERIFY(!Page().RenameEditor());
        QCOMPARE(Listing(PcFolder()), Texts({"fresh.mp3", "other.mp3"}) << songAs);
        QCOMPARE(boxes.shown.size(), box ? 1 : 0);
        // fresh.mp3 is on the disk in every row, so its presence in the pane tells only whether
        // the pane was read again. With "quiet, as is" the disk has it and the pane does not.
        QCOMPARE(Names(Pane(PANE_PC)).contains(QStringLiteral("fresh.mp3")), refreshed);
    }

    void deleteFilesAndAFolderTree_data() {
        AddSides();
        QTest::addColumn<bool>("yes");
        QTest::newRow("PC, yes") << PANE_PC << true;
        QTest::newRow("PC, no") << PANE_PC << false;
        QTest::newRow("device, yes") << PANE_DEVICE << true;
        QTest::newRow("device, no") << PANE_DEVICE << false;
    }

    void deleteFilesAndAFolderTree() {
        QFETCH(int, side);
        QFETCH(bool, yes);
        StartDevice();
        SongAndOther(side);
        const fs::path album = SideFolder(side) / "Album";
        WriteFile(album / "track.mp3", "track");
        WriteFile(album / "Deep" / "x.mp3", "x");
        // A folder can be removed only once it is empty, so a hidden file that the delete passes
        // over would keep Deep and Album alive.
        WriteFile(album / "Deep" / ".hidden", "hidden");
        if (side == PANE_PC) {
            // A read-only file inside a chosen folder goes with the folder. This differs from
            // deleteRefusals, where the same kind of file is selected by itself and is refused.
            WriteFile(album / "Deep" / "locked.mp3", "locked");
            fs::permissions(album / "Deep" / "locked.mp3", fs::perms::owner_read);
        }
        OpenWithDevice();
        Refresh(side);
        Choose(side, QStringLiteral("Album"));
        // Ctrl adds the song to the selection and keeps Album in it, so one Delete has to deal
        // with a folder tree and a single file.
        ClickRow(Pane(side), QStringLiteral("song.mp3"), Qt::ControlModifier);

        CSkinBoxAnswerer boxes({yes ? IDYES : IDNO});
        Button(IDC_DELETE).click();
        // Both poll values are read right after the click, before the wait for the device, and are
        // expected to be the same for Yes and for No.
        QCOMPARE(m_window->PollTick(), 1);
        QCOMPARE(m_window->PollEvery(), 4);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text,
                 QStringLiteral("Are you sure you would like to permanently delete the files?"));
        QCOMPARE(boxes.shown[0].caption, QString());
        QCOMPARE(boxes.shown[0].flags, MB_YESNO);
        QTRY_VERIFY_WITH_TIMEOUT(Page().DeviceIdle(), kWaitMs);
        // The busy state must end and the controls must be usable again after either answer, not
        // only after a real delete.
        QVERIFY(!m_window->State().Busy());
        QVERIFY(Button(IDC_DELETE).isEnabled());
        QVERIFY(Pane(side).isEnabled());

        const QStringList left =
            yes ? Texts({"other.mp3"}) : Texts({"Album", "other.mp3", "song.mp3"});
        QCOMPARE(Listing(SideFolder(side)), left);
        QCOMPARE(Entries(Pane(side)), left);
        if (!yes) {
            // The listing above covers only the top level, so No is also checked on a file deep in
            // the tree.
            QCOMPARE(ReadFile(album / "Deep" / "x.mp3"), std::string("x"));
        }
    }

    // Nothing selected but "..", and a read-only PC file: nothing is deleted, and
    // the user is told why.
    void deleteRefusals() {
        WriteFile(PcFolder() / "Sub" / "inner.mp3", "inner");
        WriteFile(PcFolder() / "Sub" / "locked.mp3", "locked");
        fs::permissions(PcFolder() / "Sub" / "locked.mp3", fs::perms::owner_read);
        OpenWindow(m_offline);
        ClickRow(Pane(PANE_PC), QStringLiteral("Sub"));
        // Works on the row the click has just made current, and so enters Sub, whose list begins
        // with the ".." row needed below. The names are compared at once, with no wait.
        Page().OnPcListDblClk();
        QCOMPARE(Names(Pane(PANE_PC)), Texts({"..", "inner.mp3", "locked.mp3"}));
        {
            ClickRow(Pane(PANE_PC), QStringLiteral(".."));
            // Lives only in this block, so it is gone before the second answerer is made and its
            // box is not mixed with the later ones.
            CSkinBoxAnswerer boxes({IDYES});
            Button(IDC_DELETE).click();
            QCOMPARE(boxes.shown.size(), 1);
            QCOMPARE(boxes.shown[0].text, QStringLiteral("Please select file first."));
            QCOMPARE(boxes.shown[0].caption, QString());
            QCOMPARE(boxes.shown[0].flags, 0u);
        }
        ClickRow(Pane(PANE_PC), QStringLiteral("locked.mp3"));
        CSkinBoxAnswerer boxes({IDYES});
        Button(IDC_DELETE).click();
        // Seen gives each box as caption, bar, text. The question has no caption and so starts
        // with the bar. The order matters: the user is asked first, and the refusal comes only
        // after Yes.
        QCOMPARE(
            boxes.Seen(),
            (QStringList{
                QStringLiteral("|Are you sure you would like to permanently delete the files?"),
                QStringLiteral("Kivo Transfer|locked.mp3 was not deleted: the file is "
                               "read-only.")}));
        QCOMPARE(Listing(PcFolder() / "Sub"), Texts({"inner.mp3", "locked.mp3"}));
        QVERIFY(!m_window->State().Busy());
    }

    void newFolderTakesTheNextFreeName_data() {
        AddSides();
        QTest::addColumn<bool>("fileInTheWay");
        QTest::addColumn<QString>("created");
        // "New Folder" and number 2 are taken in every row, so 3 is the next free number. Where a
        // file already holds the name with 3, the result is 4.
        const QString third = QStringLiteral("New Folder(3)");
        const QString fourth = QStringLiteral("New Folder(4)");
        QTest::newRow("PC") << PANE_PC << false << third;
        QTest::newRow("PC, a file of that name") << PANE_PC << true << fourth;
        QTest::newRow("device") << PANE_DEVICE << false << third;
        QTest::newRow("device, a file of that name") << PANE_DEVICE << true << fourth;
    }

    void newFolderTakesTheNextFreeName() {
        QFETCH(int, side);
        QFETCH(bool, fileInTheWay);
        QFETCH(QString, created);
        StartDevice();
        const fs::path folder = SideFolder(side);
        fs::create_directories(folder / "New Folder");
        // Written in small letters on purpose. The search has to ignore case; otherwise "New
        // Folder(2)" would count as free on a case-sensitive file system and the result would be
        // 2, not 3.
        fs::create_directories(folder / "new folder(2)");
        WriteFile(folder / "song.mp3", "song");
        if (fileInTheWay) {
            // A plain file blocks the name just as a folder does. Its text is read again at the
            // end to show that it was left alone.
            WriteFile(folder / "New Folder(3)", "keep");
        }
        OpenWithDevice();
        Refresh(side);
        Choose(side, QStringLiteral("song.mp3"));

        CSkinBoxAnswerer boxes;
        Button(IDC_NEW_FOLDER).click();
        QVERIFY(boxes.shown.isEmpty());
        CFileListCtrl& pane = Pane(side);
        // The new folder is expected in the last row, behind song.mp3, although its name would
        // sort before it.
        const int row = pane.RowCount() - 1;
        QCOMPARE(pane.RowText(row, COLUMN_NAME), created);
        QCOMPARE(pane.RowPicture(row), 2);
        QCOMPARE(pane.RowText(row, COLUMN_KIND), QStringLiteral("0"));
        // The folder is already on the disk while the editor is open. What the user types next
        // renames it, and giving up the editor does not remove it.
        QVERIFY(fs::is_directory(folder / created.toStdString()));
        QVERIFY(Page().Renaming());
        QCOMPARE(Page().Renaming()->row, row);
        QCOMPARE(Page().Renaming()->name, created);
        QVERIFY(Page().RenameEditor());
        QCOMPARE(Page().RenameEditor()->selectedText(), created);

        QTest::keyClicks(Page().RenameEditor(), QStringLiteral("Mixes"));
        QTest::keyClick(Page().RenameEditor(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(Page().DeviceIdle(), kWaitMs);
        QVERIFY(fs::is_directory(folder / "Mixes"));
        QVERIFY(!fs::exists(folder / created.toStdString()));
        QVERIFY(Names(pane).contains(QStringLiteral("Mixes")));
        if (fileInTheWay) {
            QCOMPARE(ReadFile(folder / "New Folder(3)"), std::string("keep"));
        }
        QVERIFY(boxes.shown.isEmpty());
    }

    void newFolderNeedsTheReserveOnTheDevice() {
        // One less than the 20480 used in the next test, which is exactly the reserve. It is the
        // largest value that must still be refused.
        StartDevice({"--free-hdd", "20479"});
        WriteFile(Mp3Folder() / "song.mp3", "song");
        OpenWithDevice();
        Choose(PANE_DEVICE, QStringLiteral("song.mp3"));
        CSkinBoxAnswerer boxes;
        Button(IDC_NEW_FOLDER).click();
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text,
                 QStringLiteral("Not enough space in destination for transfer."));
        QCOMPARE(boxes.shown[0].caption, QStringLiteral("Kivo Transfer"));
        QVERIFY(!Page().Renaming());
        QCOMPARE(Listing(Mp3Folder()), Texts({"song.mp3"}));
    }

    // A locked card with exactly the reserve free is not tested: the folder cannot
    // be made, the box says why, and no editor opens that would rename something
    // else.
    void newFolderThatCannotBeMadeOpensNoEditor() {
        // 20480 passes the space check that 20479 fails, yet the lock test is not run at this
        // value. The attempt therefore reaches the device, and its write-protect error is what the
        // box reports.
        StartDevice({"--card-read-only", "--free-card", "20480"});
        OpenWithDevice();
        Button(IDC_SD_CARD).click();
        QTRY_VERIFY_WITH_TIMEOUT(Page().CardChosen() && Page().DeviceIdle(), kWaitMs);
        Choose(PANE_DEVICE, QStringLiteral("card.mp3"));
        CSkinBoxAnswerer boxes;
        Button(IDC_NEW_FOLDER).click();
        QTRY_VERIFY_WITH_TIMEOUT(Page().DeviceIdle(), kWaitMs);
        QCOMPARE(boxes.Seen(), QStringList{QStringLiteral(
                                   "Kivo Transfer|The folder New Folder was not created: the "
                                   "storage card is write-protected (device code 0x800c).")});
        QVERIFY(!Page().Renaming());
        QVERIFY(!Page().RenameEditor());
        // Neither the pane nor the card may gain an entry from the failed attempt.
        QCOMPARE(Names(Pane(PANE_DEVICE)), Texts({"card.mp3"}));
        QCOMPARE(Listing(CardFolder()), Texts({"card.mp3"}));
    }

    void storageCard_data() {
        QTest::addColumn<bool>("locked");
        QTest::newRow("write-protected") << true;
        QTest::newRow("writable") << false;
    }

    // A write-protected card refuses rename, delete and new folder with its own
    // message before anything changes; a writable one takes them. Either way the
    // lock test leaves no probe folder behind.
    void storageCard() {
        QFETCH(bool, locked);
        // Well above the reserve of 20480, so the lock test does run here and a locked card is
        // refused with its own message.
        std::vector<std::string> options = {"--free-card", "100000"};
        if (locked) {
            options.push_back("--card-read-only");
        }
        StartDevice(options);
        OpenWithDevice();
        CTransferFormView& page = Page();
        Button(IDC_SD_CARD).click();
        QTRY_VERIFY_WITH_TIMEOUT(page.CardChosen() && page.DeviceIdle(), kWaitMs);
        Choose(PANE_DEVICE, QStringLiteral("card.mp3"));

        // One answerer covers all three actions, so its boxes come in the order rename, new
        // folder, delete. The single Yes is for the delete question on the writable card.
        CSkinBoxAnswerer boxes({IDYES});
        Button(IDC_RENAME).click();
        // The editor opens only on the writable card, where card.mp3 becomes disc.mp3. On the
        // locked card this step is passed over and the refusal is already recorded in boxes.
        if (page.RenameEditor()) {
            QTest::keyClicks(page.RenameEditor(), QStringLiteral("disc.mp3"));
            QTest::keyClick(page.RenameEditor(), Qt::Key_Return);
        }
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        Button(IDC_NEW_FOLDER).click();
        if (page.RenameEditor()) {
            // Escape ends only the renaming. The folder stays under its first name, which is why
            // the last listing expects "New Folder".
            QTest::keyClick(page.RenameEditor(), Qt::Key_Escape);
        }
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        Choose(PANE_DEVICE, locked ? QStringLiteral("card.mp3") : QStringLiteral("disc.mp3"));
        Button(IDC_DELETE).click();
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);

        QStringList texts;
        for (const ShownSkinBox& box : boxes.shown) {
            texts << box.text;
            if (locked) {
                QCOMPARE(box.caption, kCardLocked);
            }
        }
        if (locked) {
            QCOMPARE(texts, Texts({"Can't modify- please check the Storage card.",
                                   "Can't create a new folder- please check the Storage "
                                   "card.",
                                   "Can't delete the file(s)- please check the Storage "
                                   "card."}));
            QCOMPARE(Listing(CardFolder()), Texts({"card.mp3"}));
        } else {
            QCOMPARE(texts, Texts({"Are you sure you would like to permanently delete the "
                                   "files?"}));
            // The card's file was renamed to disc.mp3 and then deleted, so only the new folder is
            // left.
            QCOMPARE(Listing(CardFolder()), Texts({"New Folder"}));
        }
    }

    // F2 and Delete act on the page; inside the open editor Delete deletes a
    // character; q and "." start nothing; while the page is busy the keys act not.
    void keyboardTable() {
        SongAndOther(PANE_PC);
        OpenWindow(m_offline);
        CTransferFormView& page = Page();
        CSkinBoxAnswerer boxes;
        // Hands a key straight to the page and returns whether the page took it. False means the
        // key is left for the control that has the focus.
        const auto press = [&page](int key, const QString& text = QString()) {
            const QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
            return page.PreTranslateMessage(event);
        };
        // Makes the PC pane active with no current row. F2 is still taken by the page below, but
        // there is nothing to rename and no editor opens.
        page.OnListActivated(PANE_PC, -1);
        QCOMPARE(Pane(PANE_PC).SelectionMark(), -1);
        QVERIFY(press(Qt::Key_F2));
        QVERIFY(!page.RenameEditor());
        QVERIFY(!press(Qt::Key_Q, QStringLiteral("q")));
        QVERIFY(!press(Qt::Key_Period, QStringLiteral(".")));
        QVERIFY(!press(Qt::Key_Return));
        QVERIFY(!press(Qt::Key_Escape));

        Choose(PANE_PC, QStringLiteral("song.mp3"));
        // The same two characters again, now sent through the pane itself, with a row chosen that
        // a rename or delete could act on.
        QTest::keyClicks(&Pane(PANE_PC), QStringLiteral("q."));
        QVERIFY(!page.RenameEditor());
        QVERIFY(boxes.shown.isEmpty());

        // Set by hand to stand for work in progress. It has to be cleared again below, or the F2
        // that follows would do nothing either.
        m_window->State().SetBusy(true);
        QTest::keyClick(&Pane(PANE_PC), Qt::Key_F2);
        QTest::keyClick(&Pane(PANE_PC), Qt::Key_Delete);
        QVERIFY(!page.RenameEditor());
        QVERIFY(boxes.shown.isEmpty());
        m_window->State().SetBusy(false);

        QTest::keyClick(&Pane(PANE_PC), Qt::Key_F2);
        QVERIFY(page.RenameEditor());
        // With the editor open the page no longer takes F2.
        QVERIFY(!press(Qt::Key_F2));
        QLineEdit* edit = page.RenameEditor();
        // Home drops the selection and puts the cursor before the first letter, so Delete removes
        // just the "s" and leaves "ong.mp3". With the name still selected, Delete would empty the
        // field.
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_Delete);
        QCOMPARE(edit->text(), QStringLiteral("ong.mp3"));
        QVERIFY(page.Renaming());
        QVERIFY(boxes.shown.isEmpty());
        QTest::keyClick(edit, Qt::Key_Return);
        // Compared right after Enter: a rename on the PC is finished by the time the key press
        // returns.
        QCOMPARE(Listing(PcFolder()), Texts({"ong.mp3", "other.mp3"}));

        // Delete on the pane asks first; No keeps the file.
        Choose(PANE_PC, QStringLiteral("other.mp3"));
        QTest::keyClick(&Pane(PANE_PC), Qt::Key_Delete);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(Listing(PcFolder()), Texts({"ong.mp3", "other.mp3"}));
    }

    void newFolderStopsAfterNumber999() {
        // Takes the numbers 2 to 999, which is 998 folders. With the plain "New Folder" made after
        // the loop there are 999, and no name is left to try.
        for (int number = 2; number <= 999; ++number) {
            fs::create_directory(PcFolder() / ("New Folder(" + std::to_string(number) + ")"));
        }
        fs::create_directory(PcFolder() / "New Folder");
        OpenWindow(m_offline);
        const int rows = Pane(PANE_PC).RowCount();
        // Makes the PC pane the active one without choosing a row, so New Folder works on the PC
        // folder.
        Page().OnListActivated(PANE_PC, -1);
        Button(IDC_NEW_FOLDER).click();
        QCOMPARE(Pane(PANE_PC).RowCount(), rows);
        QVERIFY(!Page().Renaming());
        // Still the 999 folders from the start: nothing was added on the disk, just as the pane
        // has no new row.
        QCOMPARE(Listing(PcFolder()).size(), 999);
    }
};

// Makes the application object and runs the private slots, once per data row where a slot has a
// _data partner. The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be
// included after it for the program to link.
QTEST_MAIN(TestFileManagement)
#include "TestFileManagement.moc"

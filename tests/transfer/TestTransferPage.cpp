// The transfer page against kivo-device: the start-up listing, navigation, empty
// and missing folders, the choice of storage, the free space, the device unplugged
// and plugged back; and, against a scripted link, listings that break off or carry
// names that must never become part of a path.
#include "DeviceProcess.h"
#include "FakeDevice.h"
#include "ForwardingLink.h"
#include "WireListing.h"
#include "app/KivoApp.h"
#include "appcore/AppCore.h"
#include "appcore/DeviceClient.h"
#include "transfer/Transfer.h"

#include <QtTest>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 15000;

// Passes everything on to the device client and keeps the folders it was asked to
// create.
class CRecordingLink : public CForwardingLink {
public:
    bool RemoteCreateDirectory(const char* path) override {
        created << QString::fromLocal8Bit(path);
        return CForwardingLink::RemoteCreateDirectory(path);
    }

    QStringList created;
};

// A link whose listings announce `count` entries and deliver the given ones.
class CScriptedLink : public CDeviceLink {
public:
    bool Connect() override { return true; }
    bool Disconnect() override { return true; }
    bool Connected() override { return true; }
    void SetTargetWindow(QObject* target) override { m_target = target; }
    int RemoteEnumFiles(const char* path) override {
        asked << QString::fromLocal8Bit(path);
        // The entries follow the answer, as the device client delivers them.
        QMetaObject::invokeMethod(
            m_target,
            [this] {
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    SendDirectoryEntry(m_target, static_cast<int>(i), entries[i]);
                }
            },
            Qt::QueuedConnection);
        return count;
    }

    int count = 0;
    std::vector<WIN32_FIND_DATAA> entries;
    QStringList asked;

private:
    QPointer<QObject> m_target;
};

WIN32_FIND_DATAA Entry(const char* name, bool folder = false) {
    WIN32_FIND_DATAA entry{};
    std::strncpy(entry.cFileName, name, sizeof(entry.cFileName));
    entry.dwFileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : 0;
    return entry;
}

void WriteFile(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "kivo";
}

QStringList Names(const CFileListCtrl& pane) {
    QStringList names;
    for (int row = 0; row < pane.RowCount(); ++row) {
        names << pane.RowText(row, COLUMN_NAME);
    }
    return names;
}

QStringList Texts(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* text : texts) {
        list << QString::fromUtf8(text);
    }
    return list;
}

int RowNamed(const CFileListCtrl& pane, const char* name) {
    return int(Names(pane).indexOf(QString::fromUtf8(name)));
}

void Open(CTransferFormView& page, CFileListCtrl& pane, const char* name) {
    pane.setCurrentItem(pane.topLevelItem(RowNamed(pane, name)));
    if (&pane == &page.devicePane) {
        page.OnDeviceListDblClk();
    } else {
        page.OnPcListDblClk();
    }
}

// A scripted device behind the program's own device client: listings by search
// path, one of them answered only after the client has given up on it; every
// other request succeeds.
class CScriptedFolders {
public:
    CScriptedFolders() {
        m_device.SetScript([this](const dtp::DtpCommonHeader& request, FakeDevice& self) {
            Answer(request, self);
        });
        g_deviceClient.Close();
        g_deviceClient.Open(m_device.Path().c_str());
    }
    ~CScriptedFolders() {
        g_deviceClient.Close();
        m_device.SetScript({});
    }

    std::map<std::string, std::vector<WireBytes>> listings;
    // Answered after the client's time-out.
    std::string slowSearch;

private:
    void Answer(const dtp::DtpCommonHeader& request, FakeDevice& self) {
        if (request.type == dtp::DTP_GetDiskFreeSpace) {
            const std::uint64_t free = 1 << 30;
            const auto* bytes = reinterpret_cast<const BYTE*>(&free);
            self.Send(FakeDevice::Block(request.type, WireBytes(bytes, bytes + sizeof(free))));
            return;
        }
        if (request.type != dtp::DTP_EnumFiles) {
            self.Send(FakeDevice::Answer(request.type, 0));
            return;
        }
        const std::string search(reinterpret_cast<const char*>(&request) + 12);
        if (search == slowSearch) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1600));
        }
        const std::vector<WireBytes>& entries = listings[search];
        self.Send(FakeDevice::Block(request.type, ListingBlock(DWORD(entries.size()), entries)));
    }

    FakeDevice m_device;
};

WireBytes WireFile(const std::string& name) {
    return ListingEntry(FILE_ATTRIBUTE_ARCHIVE, 4, PlainName(name));
}

WireBytes WireFolder(const std::string& name) {
    return ListingEntry(FILE_ATTRIBUTE_DIRECTORY, 0, PlainName(name));
}

constexpr char kMp3Search[] = "\\My Flash Disk\\MP3\\*.*";

} // namespace

class TestTransferPage : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DeviceProcess> m_device;
    std::unique_ptr<CKivoTransferDlg> m_window;
    CRecordingLink m_link;

    CTransferFormView& Page() { return *m_window->TransferPage(); }

    // A device with some music, a sub-folder and an empty folder on its flash and
    // a song on its card, and the main window connected to it.
    void StartDevice(const std::vector<std::string>& options = {}) {
        m_device = std::make_unique<DeviceProcess>(options);
        QVERIFY(m_device->Ready());
        const fs::path mp3 = m_device->Folder() / "My Flash Disk" / "MP3";
        WriteFile(mp3 / "b.mp3");
        WriteFile(mp3 / "A.mp3");
        WriteFile(mp3 / "Sub" / "inner.mp3");
        fs::create_directories(mp3 / "Empty");
        // A name the device may hold but the PC could take for a path.
        WriteFile(mp3 / "up\\..\\escape.mp3");
        WriteFile(m_device->Folder() / "Storage Card" / "card.mp3");
    }

    void OpenWindow() {
        g_deviceClient.Close();
        m_window = std::make_unique<CKivoTransferDlg>(m_link);
        m_window->OnInitDialog();
        QTRY_VERIFY_WITH_TIMEOUT(Page().DeviceIdle(), kWaitMs);
    }

private slots:
    void cleanup() {
        if (m_window) {
            m_window->OnExit();
        }
        m_window.reset();
        m_device.reset();
        m_link.created.clear();
    }

    void listsAndNavigatesTheDevice() {
        StartDevice();
        OpenWindow();
        CTransferFormView& page = Page();
        QCOMPARE(page.devicePane.CurrentFolder(), QStringLiteral("\\My Flash Disk\\MP3\\"));
        // The start folder lies below the device's root: the way up is there.
        QCOMPARE(page.devicePane.RootFolder(), QStringLiteral("\\"));
        QCOMPARE(Names(page.devicePane), Texts({"..", "Empty", "Sub", "A.mp3", "b.mp3"}));
        QVERIFY(!m_window->State().Busy());

        Open(page, page.devicePane, "Sub");
        QTRY_COMPARE_WITH_TIMEOUT(Names(page.devicePane), Texts({"..", "inner.mp3"}), kWaitMs);
        QCOMPARE(page.devicePane.CurrentFolder(), QStringLiteral("\\My Flash Disk\\MP3\\Sub\\"));
        QCOMPARE(page.devicePane.RowText(1, COLUMN_FOLDER),
                 QStringLiteral("\\My Flash Disk\\MP3\\Sub\\"));

        Open(page, page.devicePane, "..");
        QTRY_COMPARE_WITH_TIMEOUT(Names(page.devicePane).size(), 5, kWaitMs);
        QCOMPARE(page.devicePane.CurrentFolder(), QStringLiteral("\\My Flash Disk\\MP3\\"));

        // Backspace goes up like the ".." row, and does nothing at the root.
        Open(page, page.devicePane, "Sub");
        QTRY_COMPARE_WITH_TIMEOUT(page.devicePane.RowCount(), 2, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QTest::keyClick(&page.devicePane, Qt::Key_Backspace);
        QTRY_COMPARE_WITH_TIMEOUT(page.devicePane.RowCount(), 5, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        for (const char* folder : {"\\My Flash Disk\\", "\\"}) {
            QTest::keyClick(&page.devicePane, Qt::Key_Backspace);
            QTRY_COMPARE_WITH_TIMEOUT(page.devicePane.CurrentFolder(), QString::fromLatin1(folder),
                                      kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        }
        QCOMPARE(Names(page.devicePane), Texts({"My Flash Disk", "Storage Card"}));
        QTest::keyClick(&page.devicePane, Qt::Key_Backspace);
        QVERIFY(page.DeviceIdle());
        QVERIFY(m_link.created.isEmpty());
    }

    void emptyAndMissingFolders() {
        StartDevice();
        OpenWindow();
        CTransferFormView& page = Page();
        Open(page, page.devicePane, "Empty");
        QTRY_COMPARE_WITH_TIMEOUT(Names(page.devicePane), Texts({".."}), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QVERIFY(m_link.created.isEmpty());

        page.RefreshDevicePane();
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QCOMPARE(m_link.created, Texts({"\\My Flash Disk\\MP3\\Empty\\"}));
        QCOMPARE(Names(page.devicePane), Texts({".."}));

        // The Videos category folder does not exist yet: using it creates it.
        m_window->Button(IDC_VIDEOS)->click();
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QVERIFY(fs::is_directory(m_device->Folder() / "My Flash Disk" / "My Videos"));
        QCOMPARE(page.devicePane.RowCount(), 0);
    }

    void storageCardComesAndGoes() {
        StartDevice();
        OpenWindow();
        CTransferFormView& page = Page();
        QVERIFY(page.cardPresent);
        QVERIFY(page.sdCardButton.isEnabled());
        page.sdCardButton.click();
        QTRY_COMPARE_WITH_TIMEOUT(Names(page.devicePane), Texts({"card.mp3"}), kWaitMs);
        QVERIFY(page.cardChosen && !page.hddChosen);
        QVERIFY(page.sdCardButton.m_checked && !page.hddButton.m_checked);
        QCOMPARE(page.devicePane.RootFolder(), QStringLiteral("\\Storage Card\\"));
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);

        page.hddButton.click();
        QTRY_COMPARE_WITH_TIMEOUT(page.devicePane.RowCount(), 5, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        page.sdCardButton.click();
        QTRY_COMPARE_WITH_TIMEOUT(Names(page.devicePane), Texts({"card.mp3"}), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);

        // The card taken out while chosen: the next poll falls back to the flash.
        fs::remove_all(m_device->Folder() / "Storage Card");
        m_window->OnPollTimer();
        QTRY_VERIFY_WITH_TIMEOUT(page.hddChosen && page.DeviceIdle(), kWaitMs);
        QVERIFY(!page.cardPresent);
        QVERIFY(!page.sdCardButton.isEnabled());
        QCOMPARE(page.devicePane.CurrentFolder(), QStringLiteral("\\My Flash Disk\\MP3\\"));
        QCOMPARE(page.devicePane.RowCount(), 5);
        m_window->OnPollTimer();
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QVERIFY(!page.sdCardButton.isEnabled());
        QVERIFY(!fs::exists(m_device->Folder() / "Storage Card"));

        // Put back, the card can be chosen again after the next poll that asks for
        // the free space: idle polls do not, the first after the window is shown does.
        fs::create_directories(m_device->Folder() / "Storage Card");
        m_window->show();
        m_window->OnPollTimer();
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QVERIFY(page.cardPresent);
        QVERIFY(page.sdCardButton.isEnabled());
    }

    void freeSpaceKeepsTheReserve_data() {
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("reserve") << QStringLiteral("20480") << QStringLiteral("N/A");
        QTest::newRow("one more") << QStringLiteral("20481") << QStringLiteral("1B");
        QTest::newRow("large") << QStringLiteral("1610633216") << QStringLiteral("1.50GB");
    }

    void freeSpaceKeepsTheReserve() {
        QFETCH(QString, bytes);
        QFETCH(QString, shown);
        StartDevice({"--free-hdd", bytes.toStdString(), "--free-card", "30000"});
        OpenWindow();
        QCOMPARE(Page().freeSpaceValue.text(), shown);
        Page().sdCardButton.click();
        QTRY_VERIFY_WITH_TIMEOUT(Page().cardChosen && Page().DeviceIdle(), kWaitMs);
        QCOMPARE(Page().freeSpaceValue.text(), QStringLiteral("9.29KB"));
    }

    void unpluggedAndPluggedBack() {
        StartDevice();
        OpenWindow();
        CTransferFormView& page = Page();
        m_window->OnPollTimer();
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QVERIFY(m_window->State().DeviceConnected());
        QCOMPARE(page.devicePane.RowCount(), 5);

        m_device->Stop();
        m_window->OnPollTimer();
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QVERIFY(!m_window->State().DeviceConnected());
        QCOMPARE(page.devicePane.RowCount(), 0);
        QVERIFY(!page.devicePane.isEnabled());
        QVERIFY(page.pcPane.isEnabled());
        QCOMPARE(page.freeSpaceValue.text(), QStringLiteral("N/A"));
        // The empty pane says what the tray icon says: no device, and what to do.
        const QString absent = page.devicePane.EmptyText();
        QVERIFY2(absent.startsWith(QStringLiteral("Device isn't connected. ")), qPrintable(absent));
        QVERIFY2(absent.contains(QStringLiteral("connect the device")), qPrintable(absent));
        QCOMPARE(m_window->TrayToolTip().section(u'\n', 1).replace(u'\n', u' '), absent);

        // Plugged back, the first tick that reaches the device lists it too.
        StartDevice();
        m_window->OnPollTimer();
        QVERIFY(m_window->State().DeviceConnected());
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QCOMPARE(page.devicePane.RowCount(), 5);
        QVERIFY(page.devicePane.isEnabled());
        QVERIFY(page.devicePane.EmptyText().isEmpty());
    }

    void pcPaneWorksWithoutADevice() {
        CScriptedLink none;
        none.count = -1;
        qputenv("HOME", QByteArray("/tmp"));
        CKivoTransferDlg window(none);
        window.OnInitDialog();
        CTransferFormView& page = *window.TransferPage();
        QCOMPARE(page.pcPane.RowText(0, COLUMN_NAME), QStringLiteral("/"));
        QCOMPARE(page.pcPane.RowPicture(0), 1);
        QVERIFY(page.pcPane.isEnabled());
        Open(page, page.pcPane, "/tmp/");
        QCOMPARE(page.pcFolder, QStringLiteral("/tmp/"));
        QCOMPARE(page.pcPane.RowText(0, COLUMN_NAME), QStringLiteral(".."));
        QVERIFY(page.renameButton.isEnabled());
        Open(page, page.pcPane, "..");
        QVERIFY(page.pcFolder.isEmpty());
        QCOMPARE(page.pcPane.RowPicture(0), 1);
        QVERIFY(!page.renameButton.isEnabled());
        window.OnExit();
    }

    // The listing of a folder the user opened comes after the client gave up on
    // it, while the page lists the folder it stayed in: only that folder's rows
    // are ever shown.
    void lateListingIsNotShownUnderAnotherFolder() {
        CScriptedFolders device;
        device.listings[kMp3Search] = {WireFolder("Slow"), WireFile("here.mp3")};
        device.slowSearch = "\\My Flash Disk\\MP3\\Slow\\*.*";
        device.listings[device.slowSearch] = {WireFile("late1.mp3"), WireFile("late2.mp3")};
        CKivoTransferDlg window(m_link);
        window.OnInitDialog();
        CTransferFormView& page = *window.TransferPage();
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QCOMPARE(Names(page.devicePane), Texts({"..", "Slow", "here.mp3"}));

        Open(page, page.devicePane, "Slow");
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QCOMPARE(page.devicePane.CurrentFolder(), QStringLiteral("\\My Flash Disk\\MP3\\"));
        QCOMPARE(Names(page.devicePane), Texts({"..", "Slow", "here.mp3"}));
        QCOMPARE(page.deviceFiles.size(), std::size_t(1));
        // Later listings still arrive whole and in their place.
        device.slowSearch.clear();
        Open(page, page.devicePane, "Slow");
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QCOMPARE(page.devicePane.CurrentFolder(), QStringLiteral("\\My Flash Disk\\MP3\\Slow\\"));
        QCOMPARE(Names(page.devicePane), Texts({"..", "late1.mp3", "late2.mp3"}));
        window.OnExit();
    }

    // A folder whose first entry has a name longer than the entry record holds
    // (90 CJK characters, 270 bytes here) shows that name whole and only its own
    // rows, never the rows of the folder it was opened from.
    void longNamesAreShownWholeInTheirFolder() {
        dtp::SetWireCodePage(platform::CodePage("UTF-8"));
        const LongName name = CjkName(90);
        CScriptedFolders device;
        device.listings[kMp3Search] = {WireFolder("Long"), WireFile("here.mp3")};
        device.listings["\\My Flash Disk\\MP3\\Long\\*.*"] = {
            ListingEntry(FILE_ATTRIBUTE_ARCHIVE, 7, name.wire), WireFile("b.mp3")};
        CKivoTransferDlg window(m_link);
        window.OnInitDialog();
        CTransferFormView& page = *window.TransferPage();
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);

        Open(page, page.devicePane, "Long");
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QCOMPARE(page.devicePane.CurrentFolder(), QStringLiteral("\\My Flash Disk\\MP3\\Long\\"));
        QStringList names = Names(page.devicePane);
        names.sort();
        QCOMPARE(names, QStringList({QStringLiteral(".."), QStringLiteral("b.mp3"),
                                     QString::fromStdString(name.utf8)}));
        const int row = RowNamed(page.devicePane, name.utf8.c_str());
        QCOMPARE(page.devicePane.RowText(row, COLUMN_SIZE), QStringLiteral("7B"));
        QCOMPARE(page.devicePane.RowText(row, COLUMN_FOLDER),
                 QStringLiteral("\\My Flash Disk\\MP3\\Long\\"));
        window.OnExit();
        dtp::SetWireCodePage(platform::CodePage::Locale());
    }

    // Entries that never complete their listing leave the pane as it was; names
    // that could leave their folder are never shown.
    void brokenListings() {
        CScriptedLink link;
        link.count = 5;
        link.entries = {Entry("Music", true), Entry("..", true), Entry("a/b.mp3"),
                        Entry("x\\..\\y.mp3"), Entry("song.mp3")};
        CKivoTransferDlg window(link);
        window.OnInitDialog();
        CTransferFormView& page = *window.TransferPage();
        page.RefreshDevicePane();
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QCOMPARE(Names(page.devicePane), Texts({"..", "Music", "song.mp3"}));

        link.count = 3;
        link.entries = {Entry("Pop", true), Entry("rock.mp3")};
        Open(page, page.devicePane, "Music");
        QVERIFY(window.State().Busy());
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QVERIFY(!window.State().Busy());
        QCOMPARE(link.asked.last(), QStringLiteral("\\My Flash Disk\\MP3\\Music\\*.*"));
        QCOMPARE(Names(page.devicePane), Texts({"..", "Music", "song.mp3"}));
        QCOMPARE(page.devicePane.CurrentFolder(), QStringLiteral("\\My Flash Disk\\MP3\\"));

        // An unterminated name is dropped too.
        WIN32_FIND_DATAA unterminated = Entry("x");
        std::memset(unterminated.cFileName, 'x', sizeof(unterminated.cFileName));
        link.count = 2;
        link.entries = {unterminated, Entry("ok.mp3")};
        page.RefreshDevicePane();
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QCOMPARE(Names(page.devicePane), Texts({"..", "ok.mp3"}));
        window.OnExit();
    }
};

QTEST_MAIN(TestTransferPage)
#include "TestTransferPage.moc"

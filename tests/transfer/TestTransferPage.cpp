// The transfer page against kivo-device: the start-up listing, navigation, empty
// and missing folders, the choice of storage, the free space, the device unplugged
// and plugged back; and, against a scripted link, listings that break off or carry
// names that must never become part of a path.
#include "DeviceProcess.h"
#include "FakeDevice.h"
#include "ForwardingLink.h"
#include "PageControl.h"
#include "WireListing.h"
#include "app/KivoApp.h"
#include "appcore/DeviceBridge.h"
#include "appcore/DeviceClient.h"
#include "appcore/DeviceLink.h"
#include "skin/SkinButton.h"
#include "transfer/FileListCtrl.h"
#include "transfer/TransferFormView.h"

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

// Opens the row as a double click on it does.
void Open(CTransferFormView& page, int side, const char* name) {
    CFileListCtrl& pane = PaneControl(page, side);
    pane.setCurrentItem(pane.topLevelItem(RowNamed(pane, name)));
    if (side == PANE_DEVICE) {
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
        QCOMPARE(page.Pane(PANE_DEVICE).CurrentFolder(), QStringLiteral("\\My Flash Disk\\MP3\\"));
        // The start folder lies below the device's root: the way up is there.
        QCOMPARE(page.Pane(PANE_DEVICE).RootFolder(), QStringLiteral("\\"));
        QCOMPARE(Names(page.Pane(PANE_DEVICE)), Texts({"..", "Empty", "Sub", "A.mp3", "b.mp3"}));
        QVERIFY(!m_window->State().Busy());

        Open(page, PANE_DEVICE, "Sub");
        QTRY_COMPARE_WITH_TIMEOUT(Names(page.Pane(PANE_DEVICE)), Texts({"..", "inner.mp3"}),
                                  kWaitMs);
        QCOMPARE(page.Pane(PANE_DEVICE).CurrentFolder(),
                 QStringLiteral("\\My Flash Disk\\MP3\\Sub\\"));
        QCOMPARE(page.Pane(PANE_DEVICE).RowText(1, COLUMN_FOLDER),
                 QStringLiteral("\\My Flash Disk\\MP3\\Sub\\"));

        Open(page, PANE_DEVICE, "..");
        QTRY_COMPARE_WITH_TIMEOUT(Names(page.Pane(PANE_DEVICE)).size(), 5, kWaitMs);
        QCOMPARE(page.Pane(PANE_DEVICE).CurrentFolder(), QStringLiteral("\\My Flash Disk\\MP3\\"));

        // Backspace goes up like the ".." row, and does nothing at the root.
        Open(page, PANE_DEVICE, "Sub");
        QTRY_COMPARE_WITH_TIMEOUT(page.Pane(PANE_DEVICE).RowCount(), 2, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QTest::keyClick(&PaneControl(page, PANE_DEVICE), Qt::Key_Backspace);
        QTRY_COMPARE_WITH_TIMEOUT(page.Pane(PANE_DEVICE).RowCount(), 5, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        for (const char* folder : {"\\My Flash Disk\\", "\\"}) {
            QTest::keyClick(&PaneControl(page, PANE_DEVICE), Qt::Key_Backspace);
            QTRY_COMPARE_WITH_TIMEOUT(page.Pane(PANE_DEVICE).CurrentFolder(),
                                      QString::fromLatin1(folder), kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        }
        QCOMPARE(Names(page.Pane(PANE_DEVICE)), Texts({"My Flash Disk", "Storage Card"}));
        QTest::keyClick(&PaneControl(page, PANE_DEVICE), Qt::Key_Backspace);
        QVERIFY(page.DeviceIdle());
        QVERIFY(m_link.created.isEmpty());
    }

    void emptyAndMissingFolders() {
        StartDevice();
        OpenWindow();
        CTransferFormView& page = Page();
        Open(page, PANE_DEVICE, "Empty");
        QTRY_COMPARE_WITH_TIMEOUT(Names(page.Pane(PANE_DEVICE)), Texts({".."}), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QVERIFY(m_link.created.isEmpty());

        page.RefreshDevicePane();
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QCOMPARE(m_link.created, Texts({"\\My Flash Disk\\MP3\\Empty\\"}));
        QCOMPARE(Names(page.Pane(PANE_DEVICE)), Texts({".."}));

        // The Videos category folder does not exist yet: using it creates it.
        m_window->Button(IDC_VIDEOS)->click();
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QVERIFY(fs::is_directory(m_device->Folder() / "My Flash Disk" / "My Videos"));
        QCOMPARE(page.Pane(PANE_DEVICE).RowCount(), 0);
    }

    void storageCardComesAndGoes() {
        StartDevice();
        OpenWindow();
        CTransferFormView& page = Page();
        CSkinButton& hdd = PageControl<CSkinButton>(page, IDC_HDD);
        CSkinButton& card = PageControl<CSkinButton>(page, IDC_SD_CARD);
        QVERIFY(page.CardPresent());
        QVERIFY(card.isEnabled());
        card.click();
        QTRY_COMPARE_WITH_TIMEOUT(Names(page.Pane(PANE_DEVICE)), Texts({"card.mp3"}), kWaitMs);
        QVERIFY(page.CardChosen());
        QVERIFY(card.m_checked && !hdd.m_checked);
        QCOMPARE(page.Pane(PANE_DEVICE).RootFolder(), QStringLiteral("\\Storage Card\\"));
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);

        hdd.click();
        QTRY_COMPARE_WITH_TIMEOUT(page.Pane(PANE_DEVICE).RowCount(), 5, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QVERIFY(!page.CardChosen());
        QVERIFY(hdd.m_checked && !card.m_checked);
        card.click();
        QTRY_COMPARE_WITH_TIMEOUT(Names(page.Pane(PANE_DEVICE)), Texts({"card.mp3"}), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);

        // The card taken out while chosen: the next poll falls back to the flash.
        fs::remove_all(m_device->Folder() / "Storage Card");
        m_window->OnPollTimer();
        QTRY_VERIFY_WITH_TIMEOUT(!page.CardChosen() && page.DeviceIdle(), kWaitMs);
        QVERIFY(hdd.m_checked && !card.m_checked);
        QVERIFY(!page.CardPresent());
        QVERIFY(!card.isEnabled());
        QCOMPARE(page.Pane(PANE_DEVICE).CurrentFolder(), QStringLiteral("\\My Flash Disk\\MP3\\"));
        QCOMPARE(page.Pane(PANE_DEVICE).RowCount(), 5);
        m_window->OnPollTimer();
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QVERIFY(!card.isEnabled());
        QVERIFY(!fs::exists(m_device->Folder() / "Storage Card"));

        // Put back, the card can be chosen again after the next poll that asks for
        // the free space: idle polls do not, the first after the window is shown does.
        fs::create_directories(m_device->Folder() / "Storage Card");
        m_window->show();
        m_window->OnPollTimer();
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QVERIFY(page.CardPresent());
        QVERIFY(card.isEnabled());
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
        QCOMPARE(Page().FreeSpaceShown(), shown);
        QCOMPARE(Page().FreeBytes(), bytes.toULongLong());
        PageControl<CSkinButton>(Page(), IDC_SD_CARD).click();
        QTRY_VERIFY_WITH_TIMEOUT(Page().CardChosen() && Page().DeviceIdle(), kWaitMs);
        QCOMPARE(Page().FreeSpaceShown(), QStringLiteral("9.29KB"));
        QCOMPARE(Page().FreeBytes(), std::uint64_t(30000));
    }

    void unpluggedAndPluggedBack() {
        StartDevice();
        OpenWindow();
        CTransferFormView& page = Page();
        m_window->OnPollTimer();
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QVERIFY(m_window->State().DeviceConnected());
        QCOMPARE(page.Pane(PANE_DEVICE).RowCount(), 5);

        m_device->Stop();
        m_window->OnPollTimer();
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QVERIFY(!m_window->State().DeviceConnected());
        QCOMPARE(page.Pane(PANE_DEVICE).RowCount(), 0);
        QVERIFY(!page.Pane(PANE_DEVICE).isEnabled());
        QVERIFY(page.Pane(PANE_PC).isEnabled());
        QCOMPARE(page.FreeSpaceShown(), QStringLiteral("N/A"));
        // The empty pane says what the tray icon says: no device, and what to do.
        const QString absent = page.Pane(PANE_DEVICE).EmptyText();
        QVERIFY2(absent.startsWith(QStringLiteral("Device isn't connected. ")), qPrintable(absent));
        QVERIFY2(absent.contains(QStringLiteral("connect the device")), qPrintable(absent));
        QCOMPARE(m_window->TrayToolTip().section(u'\n', 1).replace(u'\n', u' '), absent);

        // Plugged back, the first tick that reaches the device lists it too.
        StartDevice();
        m_window->OnPollTimer();
        QVERIFY(m_window->State().DeviceConnected());
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QCOMPARE(page.Pane(PANE_DEVICE).RowCount(), 5);
        QVERIFY(page.Pane(PANE_DEVICE).isEnabled());
        QVERIFY(page.Pane(PANE_DEVICE).EmptyText().isEmpty());
    }

    void pcPaneWorksWithoutADevice() {
        CScriptedLink none;
        none.count = -1;
        qputenv("HOME", QByteArray("/tmp"));
        CKivoTransferDlg window(none);
        window.OnInitDialog();
        CTransferFormView& page = *window.TransferPage();
        QCOMPARE(page.Pane(PANE_PC).RowText(0, COLUMN_NAME), QStringLiteral("/"));
        QCOMPARE(page.Pane(PANE_PC).RowPicture(0), 1);
        QVERIFY(page.Pane(PANE_PC).isEnabled());
        Open(page, PANE_PC, "/tmp/");
        QCOMPARE(page.PcFolder(), QStringLiteral("/tmp/"));
        QCOMPARE(page.Pane(PANE_PC).RowText(0, COLUMN_NAME), QStringLiteral(".."));
        const CSkinButton& rename = PageControl<CSkinButton>(page, IDC_RENAME);
        QVERIFY(rename.isEnabled());
        Open(page, PANE_PC, "..");
        QVERIFY(page.PcFolder().isEmpty());
        QCOMPARE(page.Pane(PANE_PC).RowPicture(0), 1);
        QVERIFY(!rename.isEnabled());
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
        QCOMPARE(Names(page.Pane(PANE_DEVICE)), Texts({"..", "Slow", "here.mp3"}));

        Open(page, PANE_DEVICE, "Slow");
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QCOMPARE(page.Pane(PANE_DEVICE).CurrentFolder(), QStringLiteral("\\My Flash Disk\\MP3\\"));
        QCOMPARE(Names(page.Pane(PANE_DEVICE)), Texts({"..", "Slow", "here.mp3"}));
        // The rows rebuilt from the page's entries: the late ones never reached them.
        PaneControl(page, PANE_DEVICE).Refill();
        QCOMPARE(Names(page.Pane(PANE_DEVICE)), Texts({"..", "Slow", "here.mp3"}));
        // Later listings still arrive whole and in their place.
        device.slowSearch.clear();
        Open(page, PANE_DEVICE, "Slow");
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QCOMPARE(page.Pane(PANE_DEVICE).CurrentFolder(),
                 QStringLiteral("\\My Flash Disk\\MP3\\Slow\\"));
        QCOMPARE(Names(page.Pane(PANE_DEVICE)), Texts({"..", "late1.mp3", "late2.mp3"}));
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

        Open(page, PANE_DEVICE, "Long");
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QCOMPARE(page.Pane(PANE_DEVICE).CurrentFolder(),
                 QStringLiteral("\\My Flash Disk\\MP3\\Long\\"));
        QStringList names = Names(page.Pane(PANE_DEVICE));
        names.sort();
        QCOMPARE(names, QStringList({QStringLiteral(".."), QStringLiteral("b.mp3"),
                                     QString::fromStdString(name.utf8)}));
        const int row = RowNamed(page.Pane(PANE_DEVICE), name.utf8.c_str());
        QCOMPARE(page.Pane(PANE_DEVICE).RowText(row, COLUMN_SIZE), QStringLiteral("7B"));
        QCOMPARE(page.Pane(PANE_DEVICE).RowText(row, COLUMN_FOLDER),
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
        QCOMPARE(Names(page.Pane(PANE_DEVICE)), Texts({"..", "Music", "song.mp3"}));

        link.count = 3;
        link.entries = {Entry("Pop", true), Entry("rock.mp3")};
        Open(page, PANE_DEVICE, "Music");
        QVERIFY(window.State().Busy());
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QVERIFY(!window.State().Busy());
        QCOMPARE(link.asked.last(), QStringLiteral("\\My Flash Disk\\MP3\\Music\\*.*"));
        QCOMPARE(Names(page.Pane(PANE_DEVICE)), Texts({"..", "Music", "song.mp3"}));
        QCOMPARE(page.Pane(PANE_DEVICE).CurrentFolder(), QStringLiteral("\\My Flash Disk\\MP3\\"));

        // An unterminated name is dropped too.
        WIN32_FIND_DATAA unterminated = Entry("x");
        std::memset(unterminated.cFileName, 'x', sizeof(unterminated.cFileName));
        link.count = 2;
        link.entries = {unterminated, Entry("ok.mp3")};
        page.RefreshDevicePane();
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        QCOMPARE(Names(page.Pane(PANE_DEVICE)), Texts({"..", "ok.mp3"}));
        window.OnExit();
    }
};

QTEST_MAIN(TestTransferPage)
#include "TestTransferPage.moc"

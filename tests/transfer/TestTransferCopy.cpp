// Copying on the transfer page against kivo-device: files both ways in order, the
// overwrite question, the space check, cancelling, the device unplugged in the
// middle, the locked storage card, device names that must not leave the PC
// folder, drag and drop, and the copy shown in the window title.
#include "DeviceProcess.h"
#include "ForwardingLink.h"
#include "SkinBoxAnswerer.h"
#include "app/KivoApp.h"
#include "appcore/AppCore.h"
#include "appcore/DeviceClient.h"
#include "transfer/Transfer.h"

#include <QMimeData>
#include <QToolTip>
#include <QtTest>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 60000;

// The device client, with the copy requests written down in the order they go.
class CLoggingLink : public CForwardingLink {
public:
    bool Upload(const char* local, const char* remote, int flag) override {
        log << QStringLiteral("start ") + QString::fromLocal8Bit(remote);
        return CForwardingLink::Upload(local, remote, flag);
    }
    bool Download(const char* remote, const char* local, int flag) override {
        log << QStringLiteral("start ") + QString::fromLocal8Bit(remote);
        return CForwardingLink::Download(remote, local, flag);
    }
    void Cancel(bool deletePartial) override {
        log << QStringLiteral("cancel");
        CForwardingLink::Cancel(deletePartial);
    }
    // The device side's digest, spoilt on request as a copy damaged unseen would be.
    bool RemoteFileDigest(const char* path, std::array<std::uint8_t, 32>& digest) override {
        log << QStringLiteral("digest ") + QString::fromLocal8Bit(path);
        const bool read = CForwardingLink::RemoteFileDigest(path, digest);
        digest[0] ^= spoilDigest ? 1 : 0;
        return read;
    }

    QStringList log;
    bool spoilDigest = false;
};

// Writes the progress the page gets into the link's log: "100" as each file ends.
class CProgressLog : public QObject {
public:
    explicit CProgressLog(QStringList& log) : m_log(log) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == CWindowMessageEvent::EventType()) {
            const auto& message = static_cast<const CWindowMessageEvent&>(*event);
            if (message.message == WM_TRANSFER_PROGRESS && message.lParam == 100) {
                m_log << QStringLiteral("100");
            }
        }
        return false;
    }

private:
    QStringList& m_log;
};

QByteArray Bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    for (char& byte : bytes) {
        byte = char(random());
    }
    return bytes;
}

void WriteFile(const fs::path& path, const QByteArray& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
}

QByteArray ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
}

// The names in a folder that the page could have left behind.
QStringList Leftovers(const fs::path& folder) {
    QStringList names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(".kivo-", 0) == 0) {
            names << QString::fromStdString(entry.path().filename().string());
        }
    }
    return names;
}

QStringList Names(const CFileListCtrl& pane) {
    QStringList names;
    for (int row = 0; row < pane.RowCount(); ++row) {
        names << pane.RowText(row, COLUMN_NAME);
    }
    return names;
}

void Select(CFileListCtrl& pane, const QStringList& names) {
    pane.clearSelection();
    for (const QString& name : names) {
        const int row = int(Names(pane).indexOf(name));
        QVERIFY2(row >= 0, qPrintable(name));
        pane.topLevelItem(row)->setSelected(true);
    }
}

} // namespace

class TestTransferCopy : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DeviceProcess> m_device;
    std::unique_ptr<CKivoTransferDlg> m_window;
    CLoggingLink m_link;
    fs::path m_pc;

    CTransferFormView& Page() { return *m_window->TransferPage(); }
    fs::path Music() const { return m_device->Folder() / "My Flash Disk" / "MP3"; }

    void StartDevice(const std::vector<std::string>& options = {}) {
        m_device = std::make_unique<DeviceProcess>(options);
        QVERIFY(m_device->Ready());
        fs::create_directories(Music());
        m_pc = m_device->Scratch("pc");
    }

    // The window connected to the device, its PC pane in the scratch folder.
    void OpenWindow() {
        g_deviceClient.Close();
        m_link.log.clear();
        m_window = std::make_unique<CKivoTransferDlg>(m_link);
        m_window->OnInitDialog();
        CTransferFormView& page = Page();
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle(), kWaitMs);
        const QString folder = QString::fromStdString(m_pc.string()) + u'/';
        page.pcFolder = folder;
        page.pcPane.SetCurrentFolder(folder);
        page.RefreshPcPane();
        page.UpdateControls(true);
    }

    void WaitForCopy() {
        QTRY_VERIFY_WITH_TIMEOUT(
            !Page().CopyRunning() && Page().DeviceIdle() && !m_window->State().Busy(), kWaitMs);
    }

    // Refreshes both panes so that they show what both sides hold now.
    void Relist() {
        Page().RefreshPcPane();
        Page().RefreshDevicePane();
        QTRY_VERIFY_WITH_TIMEOUT(Page().DeviceIdle(), kWaitMs);
    }

    void Upload(const QStringList& names) {
        Select(Page().pcPane, names);
        Page().copyToDeviceButton.click();
        WaitForCopy();
    }

    void Download(const QStringList& names) {
        Select(Page().devicePane, names);
        Page().copyToPcButton.click();
        WaitForCopy();
    }

private slots:
    void init() {}

    // Not through Exit: that would end every event loop to come, the boxes' too.
    void cleanup() {
        m_link.Disconnect();
        m_window.reset();
        m_device.reset();
    }

    // Each file starts only once the one before has reached 100 %; the target
    // pane shows the files after "Successful.".
    void threeFilesEachWayInOrder() {
        StartDevice();
        const QByteArray one = Bytes(600000, 1), two = Bytes(0, 2), three = Bytes(300001, 3);
        WriteFile(m_pc / "one.mp3", one);
        WriteFile(m_pc / "two.mp3", two);
        WriteFile(m_pc / "three.mp3", three);
        WriteFile(Music() / "d1.mp3", Bytes(700000, 4));
        WriteFile(Music() / "d2.mp3", Bytes(5, 5));
        WriteFile(Music() / "d3.mp3", Bytes(262124, 6));
        OpenWindow();
        CSkinBoxAnswerer boxes;
        CProgressLog progress(m_link.log);
        Page().installEventFilter(&progress);

        Upload({QStringLiteral("one.mp3"), QStringLiteral("two.mp3"), QStringLiteral("three.mp3")});
        QCOMPARE(boxes.Seen(), QStringList{QStringLiteral("Kivo Transfer|Successful.")});
        QCOMPARE(m_link.log, (QStringList{QStringLiteral("start \\My Flash Disk\\MP3\\one.mp3"),
                                          QStringLiteral("100"),
                                          QStringLiteral("start \\My Flash Disk\\MP3\\three.mp3"),
                                          QStringLiteral("100"),
                                          QStringLiteral("start \\My Flash Disk\\MP3\\two.mp3"),
                                          QStringLiteral("100")}));
        QCOMPARE(ReadFile(Music() / "one.mp3"), one);
        QCOMPARE(ReadFile(Music() / "two.mp3"), two);
        QCOMPARE(ReadFile(Music() / "three.mp3"), three);
        QVERIFY(Names(Page().devicePane).contains(QStringLiteral("three.mp3")));

        m_link.log.clear();
        boxes.shown.clear();
        Download({QStringLiteral("d1.mp3"), QStringLiteral("d2.mp3"), QStringLiteral("d3.mp3")});
        QCOMPARE(boxes.Seen(), QStringList{QStringLiteral("Kivo Transfer|Successful.")});
        QCOMPARE(m_link.log.size(), 6);
        for (int file = 0; file < 3; ++file) {
            QCOMPARE(m_link.log[2 * file + 1], QStringLiteral("100"));
        }
        for (const char* name : {"d1.mp3", "d2.mp3", "d3.mp3"}) {
            QCOMPARE(ReadFile(m_pc / name), ReadFile(Music() / name));
        }
        QVERIFY(Names(Page().pcPane).contains(QStringLiteral("d3.mp3")));
        QVERIFY(Leftovers(m_pc).isEmpty());
        QVERIFY(Page().copyToDeviceButton.isEnabled() && Page().copyToPcButton.isEnabled());
        Page().removeEventFilter(&progress);
    }

    // With the check on, a file counts as copied only when both sides' SHA-256
    // agree; a download that disagrees leaves the old PC file as it was.
    void verifiedCopies() {
        StartDevice();
        const QByteArray up = Bytes(300001, 21), down = Bytes(262125, 22), old = Bytes(7, 23);
        WriteFile(m_pc / "up.mp3", up);
        WriteFile(Music() / "down.mp3", down);
        WriteFile(m_pc / "down.mp3", old);
        OpenWindow();
        Page().verifyCopies = true;
        CSkinBoxAnswerer boxes;
        boxes.replies = {IDYES, IDYES};
        Upload({QStringLiteral("up.mp3")});
        QCOMPARE(boxes.Seen(), QStringList{QStringLiteral("Kivo Transfer|Successful.")});
        QVERIFY(m_link.log.contains(QStringLiteral("digest \\My Flash Disk\\MP3\\up.mp3")));
        QCOMPARE(ReadFile(Music() / "up.mp3"), up);

        m_link.spoilDigest = true;
        boxes.shown.clear();
        Download({QStringLiteral("down.mp3")});
        QVERIFY2(boxes.Seen().join(u'\n').contains(QStringLiteral("SHA-256")),
                 qPrintable(boxes.Seen().join(u'\n')));
        QVERIFY(!boxes.Seen().contains(QStringLiteral("Kivo Transfer|Successful.")));
        QCOMPARE(ReadFile(m_pc / "down.mp3"), old);
        QVERIFY(Leftovers(m_pc).isEmpty());
        QVERIFY(!m_window->State().Busy());

        m_link.spoilDigest = false;
        boxes.shown.clear();
        boxes.replies = {IDYES};
        Download({QStringLiteral("down.mp3")});
        QVERIFY(boxes.Seen().contains(QStringLiteral("Kivo Transfer|Successful.")));
        QCOMPARE(ReadFile(m_pc / "down.mp3"), down);
    }

    void overwriteQuestion_data() {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("copied");
        QTest::newRow("one, yes") << QStringList{QStringLiteral("a.mp3"), QStringLiteral("new.mp3")}
                                  << IDYES
                                  << QStringLiteral("a.mp3 still exists, do you want to overwrite?")
                                  << QStringList{QStringLiteral("a.mp3"),
                                                 QStringLiteral("new.mp3")};
        QTest::newRow("one, no") << QStringList{QStringLiteral("a.mp3"), QStringLiteral("new.mp3")}
                                 << IDNO
                                 << QStringLiteral("a.mp3 still exists, do you want to overwrite?")
                                 << QStringList{QStringLiteral("new.mp3")};
        QTest::newRow("several, no")
            << QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3"),
                           QStringLiteral("new.mp3")}
            << IDNO << QStringLiteral("2 files already exist, do you want to overwrite?")
            << QStringList{QStringLiteral("new.mp3")};
        QTest::newRow("all, no") << QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3")}
                                 << IDNO
                                 << QStringLiteral(
                                        "2 files already exist, do you want to overwrite?")
                                 << QStringList{};
        // A folder of the same name on the device is no conflict.
        QTest::newRow("folder") << QStringList{QStringLiteral("Pop")} << IDNO << QString()
                                << QStringList{QStringLiteral("Pop")};
    }

    // The device holds A.MP3, b.mp3 and a folder Pop; the PC a.mp3, b.mp3, new.mp3
    // and a file Pop.
    void overwriteQuestion() {
        QFETCH(QStringList, selected);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(QStringList, copied);
        StartDevice();
        const QByteArray old = Bytes(1000, 7);
        WriteFile(Music() / "A.MP3", old);
        WriteFile(Music() / "b.mp3", old);
        fs::create_directories(Music() / "Pop");
        for (const char* name : {"a.mp3", "b.mp3", "new.mp3", "Pop"}) {
            WriteFile(m_pc / name, Bytes(2000, 8));
        }
        OpenWindow();
        CSkinBoxAnswerer boxes;
        boxes.replies = {answer};
        Upload(selected);
        if (!question.isEmpty()) {
            QCOMPARE(boxes.Seen().value(0), u'|' + question);
        } else {
            QVERIFY(!boxes.Seen().value(0).contains(QStringLiteral("overwrite")));
        }
        if (copied.isEmpty()) {
            QCOMPARE(boxes.Seen().size(), 1);
        }
        QCOMPARE(m_link.log.filter(QStringLiteral("start")).size(), copied.size());
        for (const QString& name : copied) {
            QVERIFY(m_link.log.contains(QStringLiteral("start \\My Flash Disk\\MP3\\") + name));
        }
        const bool replaced = copied.contains(QStringLiteral("a.mp3"));
        QCOMPARE(ReadFile(Music() / "A.MP3") == old, !replaced);
        QCOMPARE(ReadFile(Music() / "b.mp3"), old);
    }

    void spaceCheck_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<qint64>("credit");
        QTest::addColumn<qint64>("less");
        QTest::addColumn<bool>("copies");
        // 3000 new bytes and a.mp3 of 1000 bytes replacing one of 400 bytes.
        QTest::newRow("exactly") << IDYES << qint64(400) << qint64(0) << true;
        QTest::newRow("one byte less") << IDYES << qint64(400) << qint64(1) << false;
        // Answered No, the 1000 bytes of a.mp3 are not copied.
        QTest::newRow("no, exactly") << IDNO << qint64(1000) << qint64(0) << true;
        QTest::newRow("no, one byte less") << IDNO << qint64(1000) << qint64(1) << false;
    }

    void spaceCheck() {
        QFETCH(int, answer);
        QFETCH(qint64, credit);
        QFETCH(qint64, less);
        QFETCH(bool, copies);
        const qint64 total = 4000;
        const qint64 free = total + 20480 - credit - less;
        StartDevice({"--free-hdd", std::to_string(free)});
        WriteFile(Music() / "a.mp3", Bytes(400, 9));
        WriteFile(m_pc / "a.mp3", Bytes(1000, 10));
        WriteFile(m_pc / "b.mp3", Bytes(3000, 11));
        OpenWindow();
        QCOMPARE(Page().hddFree, std::uint64_t(free));
        CSkinBoxAnswerer boxes;
        boxes.replies = {answer};
        Upload({QStringLiteral("a.mp3"), QStringLiteral("b.mp3")});
        QCOMPARE(boxes.Seen().value(1),
                 copies ? QStringLiteral("Kivo Transfer|Successful.")
                        : QStringLiteral("|Not enough space in destination for transfer."));
        QCOMPARE(fs::exists(Music() / "b.mp3"), copies);
    }

    void downloadSpaceUsesThePcDrive() {
        StartDevice();
        WriteFile(Music() / "song.mp3", Bytes(100, 12));
        OpenWindow();
        CSkinBoxAnswerer boxes;
        Download({QStringLiteral("song.mp3")});
        QCOMPARE(boxes.Seen().value(0), QStringLiteral("Kivo Transfer|Successful."));
    }

    void cancelDuringASlowCopy_data() {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<int>("answer");
        QTest::newRow("upload, no") << true << IDNO;
        QTest::newRow("upload, yes") << true << IDYES;
        QTest::newRow("download, yes") << false << IDYES;
    }

    // No lets the copy end normally; Yes stops it, leaving the PC file of a download
    // as it was and nothing half-written on the PC.
    void cancelDuringASlowCopy() {
        QFETCH(bool, upload);
        QFETCH(int, answer);
        StartDevice({"--speed", "400000"});
        const QByteArray big = Bytes(1600000, 13), old = Bytes(10, 14);
        WriteFile(upload ? m_pc / "big.bin" : Music() / "big.bin", big);
        if (!upload) {
            WriteFile(m_pc / "big.bin", old);
        }
        OpenWindow();
        CSkinBoxAnswerer boxes;
        // A download onto big.bin is asked about first.
        boxes.replies = {answer};
        if (!upload) {
            boxes.replies.push_front(IDYES);
        }
        Select(upload ? Page().pcPane : Page().devicePane, {QStringLiteral("big.bin")});
        (upload ? Page().copyToDeviceButton : Page().copyToPcButton).click();
        QTRY_VERIFY_WITH_TIMEOUT(Page().progress.value() > 0, kWaitMs);
        QVERIFY(m_window->State().Busy() && Page().cancelButton.isEnabled() &&
                !Page().copyToPcButton.isEnabled());
        QVERIFY(m_window->windowTitle().startsWith(
            QStringLiteral("Kivo Transfer - file 1 of 1: big.bin")));
        Page().cancelButton.click();
        WaitForCopy();
        const int question = int(boxes.Seen().indexOf(QStringLiteral(
            "Cancel title|Are you sure you would like to cancel the transmission?")));
        QCOMPARE(question, upload ? 0 : 1);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Kivo Transfer"));
        QCOMPARE(Page().progress.value(), 0);
        QVERIFY(Page().copyToDeviceButton.isEnabled());
        if (answer == IDNO) {
            QCOMPARE(boxes.Seen().value(question + 1), QStringLiteral("Kivo Transfer|Successful."));
            QCOMPARE(ReadFile(Music() / "big.bin"), big);
            return;
        }
        QCOMPARE(boxes.Seen().size(), question + 1);
        QVERIFY(m_link.log.contains(QStringLiteral("cancel")));
        QCOMPARE(Page().filesTotal, 0);
        if (!upload) {
            QCOMPARE(ReadFile(m_pc / "big.bin"), old);
        }
        QVERIFY(Leftovers(m_pc).isEmpty());
    }

    void cancelWithNothingRunning() {
        StartDevice();
        OpenWindow();
        CSkinBoxAnswerer boxes;
        Page().cancelButton.setEnabled(true);
        Page().cancelButton.click();
        QTRY_VERIFY_WITH_TIMEOUT(Page().DeviceIdle(), kWaitMs);
        QCOMPARE(m_link.log, QStringList{QStringLiteral("cancel")});
        QVERIFY(boxes.Seen().isEmpty());
        QVERIFY(!m_window->State().Busy());
    }

    void unpluggedDuringADownload() {
        StartDevice({"--speed", "2000000", "--unplug-after", "1500000"});
        WriteFile(Music() / "big.bin", Bytes(4000000, 15));
        const QByteArray old = Bytes(10, 16);
        WriteFile(m_pc / "big.bin", old);
        OpenWindow();
        CSkinBoxAnswerer boxes;
        boxes.replies = {IDYES};
        Download({QStringLiteral("big.bin")});
        QCOMPARE(boxes.Seen().value(1), QStringLiteral("Error operation|Device isn't connected."));
        QVERIFY(!m_window->State().Busy());
        QVERIFY(Page().copyToPcButton.isEnabled() && Page().devicePane.isEnabled());
        QCOMPARE(ReadFile(m_pc / "big.bin"), old);
        QVERIFY(Leftovers(m_pc).isEmpty());
    }

    void lockedStorageCard() {
        StartDevice({"--card-read-only"});
        WriteFile(m_pc / "song.mp3", Bytes(100, 17));
        OpenWindow();
        Page().sdCardButton.click();
        QTRY_VERIFY_WITH_TIMEOUT(Page().cardChosen && Page().DeviceIdle(), kWaitMs);
        CSkinBoxAnswerer boxes;
        Upload({QStringLiteral("song.mp3")});
        QCOMPARE(boxes.Seen(),
                 QStringList{QStringLiteral(
                     "SD Card Locked|Can't transfer the file(s)- please check the Storage card.")});
        QVERIFY(m_link.log.isEmpty());
        QVERIFY(fs::is_empty(m_device->Folder() / "Storage Card"));
    }

    // A listing cannot show such names; a device that slipped one into the pane
    // still gets nothing written outside the PC folder.
    void deviceNamesStayInThePcFolder() {
        StartDevice();
        OpenWindow();
        fs::create_directories(m_pc / "in");
        const QString inner = QString::fromStdString((m_pc / "in").string()) + u'/';
        Page().pcFolder = inner;
        Page().pcPane.SetCurrentFolder(inner);
        Page().RefreshPcPane();
        // At its root the pane has no way-up row that the entry ".." could be taken for.
        Page().devicePane.SetRootFolder(Page().devicePane.CurrentFolder());
        for (const char* name : {"..", "a/b", "../x"}) {
            WIN32_FIND_DATAA entry{};
            std::strncpy(entry.cFileName, name, sizeof(entry.cFileName) - 1);
            entry.nFileSizeLow = 4;
            Page().deviceFiles = {entry};
            Page().devicePane.Refill();
            CSkinBoxAnswerer boxes;
            Download({QString::fromLatin1(name)});
            QCOMPARE(boxes.Seen().value(0), QStringLiteral("|Synchronization failed."));
            QCOMPARE(boxes.Seen().value(2),
                     QStringLiteral("|Create file failure. Maybe File(s) not exist!"));
            QVERIFY(m_link.log.isEmpty());
        }
        QCOMPARE(std::distance(fs::directory_iterator(m_pc / "in"), {}), 0);
        QCOMPARE(std::distance(fs::directory_iterator(m_pc), {}), 1);
    }

    void upperCaseTitle() {
        StartDevice();
        WriteFile(m_pc / "song.mp3", Bytes(10, 18));
        OpenWindow();
        Page().pageTitle = QStringLiteral("DEVAR");
        CSkinBoxAnswerer boxes;
        Upload({QStringLiteral("song.mp3")});
        QCOMPARE(m_link.log.value(0), QStringLiteral("start \\My Flash Disk\\MP3\\SONG.MP3"));
        QCOMPARE(Page().pageTitle.Text(), QStringLiteral("DEVAR"));
        Page().pageTitle = QStringLiteral("MP3");
        m_link.log.clear();
        boxes.replies = {IDYES};
        Download({QStringLiteral("SONG.MP3")});
        QVERIFY(fs::exists(m_pc / "SONG.MP3"));
    }

    void foldersAreNotCopied() {
        StartDevice();
        fs::create_directories(m_pc / "Album");
        WriteFile(m_pc / "song.mp3", Bytes(10, 19));
        OpenWindow();
        CSkinBoxAnswerer boxes;
        Upload({QStringLiteral("Album"), QStringLiteral("song.mp3")});
        QVERIFY(boxes.Seen().isEmpty());
        QVERIFY(m_link.log.isEmpty());
        QCOMPARE(QToolTip::text(), QStringLiteral("Folders are not copied: select files only."));
        Upload({QStringLiteral("..")});
        QCOMPARE(boxes.Seen(), QStringList{QStringLiteral("|Please select file first.")});
    }

    // Rows dragged to the other pane and files dropped from the desktop.
    void dragAndDrop() {
        StartDevice();
        WriteFile(m_pc / "row.mp3", Bytes(10, 20));
        const fs::path desktop = m_device->Scratch("desktop");
        WriteFile(desktop / "dropped.mp3", Bytes(20, 21));
        WriteFile(Music() / "back.mp3", Bytes(30, 22));
        OpenWindow();
        CSkinBoxAnswerer boxes;
        const auto drop = [](CFileListCtrl& target, QMimeData* data) {
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton,
                                  Qt::NoModifier);
            QCoreApplication::sendEvent(target.viewport(), &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent event(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target.viewport(), &event);
        };
        Select(Page().pcPane, {QStringLiteral("row.mp3")});
        QMimeData rows;
        rows.setData(QString::fromLatin1(PANE_ROWS_MIME_TYPE), QByteArray::number(PANE_PC));
        drop(Page().devicePane, &rows);
        WaitForCopy();
        QVERIFY(fs::exists(Music() / "row.mp3"));

        QMimeData files;
        files.setUrls(
            {QUrl::fromLocalFile(QString::fromStdString((desktop / "dropped.mp3").string()))});
        drop(Page().devicePane, &files);
        WaitForCopy();
        QCOMPARE(ReadFile(Music() / "dropped.mp3"), ReadFile(desktop / "dropped.mp3"));

        Relist();
        Select(Page().devicePane, {QStringLiteral("back.mp3")});
        QMimeData deviceRows;
        deviceRows.setData(QString::fromLatin1(PANE_ROWS_MIME_TYPE),
                           QByteArray::number(PANE_DEVICE));
        drop(Page().pcPane, &deviceRows);
        WaitForCopy();
        QVERIFY(fs::exists(m_pc / "back.mp3"));
        QCOMPARE(boxes.Seen().count(QStringLiteral("Kivo Transfer|Successful.")), 3);
    }
};

QTEST_MAIN(TestTransferCopy)
#include "TestTransferCopy.moc"

// Copying on the transfer page against kivo-device: files and folders both ways,
// the overwrite question and its third answer, the space check, the closing box,
// the cancel question that holds the copy, each failure told with its file and
// cause, the locked storage card, device names that must not leave the PC folder,
// drag and drop, and the copy shown in the window title.
#include "DeviceProcess.h"
#include "ForwardingLink.h"
#include "PageControl.h"
#include "SkinBoxAnswerer.h"
#include "app/KivoApp.h"
#include "appcore/DeviceClient.h"
#include "skin/SkinButton.h"
#include "skin/SkinMessageBox.h"
#include "transfer/FileListCtrl.h"
#include "transfer/TransferFormView.h"

#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 60000;

// The device client, with the cancel requests written down.
class CLoggingLink : public CForwardingLink {
public:
    void Cancel(bool deletePartial) override {
        log << QStringLiteral("cancel");
        CForwardingLink::Cancel(deletePartial);
    }

    QStringList log;
};

// The overwrite question's third answer, among the replies.
constexpr int kSkipAnswer = -1;

// Answers the page's boxes: Yes/No boxes with the next reply (No once none is
// left, the skip button for kSkipAnswer), others with OK; keeps "caption|text" of
// each box and the text of each box's list of files.
class CPageBoxes {
public:
    explicit CPageBoxes(QList<int> replies = {})
        : replies(std::move(replies)), m_answerer([this](CSkinMessageBox& box) { Answer(box); }) {}

    QStringList Seen() const { return m_answerer.Seen(); }
    void Clear() {
        m_answerer.shown.clear();
        lists.clear();
    }

    QList<int> replies;
    QStringList lists;
    // Runs with each box before it is answered.
    std::function<void(CSkinMessageBox&)> beforeAnswer;

private:
    void Answer(CSkinMessageBox& box) {
        if (const auto* list = box.findChild<QPlainTextEdit*>(QStringLiteral("failureList"))) {
            lists << list->toPlainText();
        }
        if (beforeAnswer) {
            beforeAnswer(box);
        }
        int id = IDOK;
        if (box.m_flags & MB_YESNO) {
            id = replies.isEmpty() ? IDNO : replies.takeFirst();
        }
        if (id == kSkipAnswer) {
            box.findChild<QPushButton*>(QStringLiteral("skipExisting"))->click();
        } else {
            box.Button(id)->click();
        }
    }

    CSkinBoxAnswerer m_answerer;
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

// The bytes a folder's files hold: a large new file travels under a temporary
// name until it is whole, so the folder, not the name, shows how far it got.
std::uintmax_t FolderBytes(const fs::path& folder) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            bytes += entry.file_size();
        }
    }
    return bytes;
}

QStringList Names(const CFileListCtrl& pane) {
    QStringList names;
    for (int row = 0; row < pane.RowCount(); ++row) {
        names << pane.RowText(row, COLUMN_NAME);
    }
    return names;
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
    CSkinButton& Button(int id) { return PageControl<CSkinButton>(Page(), id); }
    int Progress() { return PageControl<QProgressBar>(Page(), IDC_PROGRESS).value(); }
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
        QTRY_VERIFY_WITH_TIMEOUT(Page().DeviceIdle(), kWaitMs);
        ShowPcFolder(m_pc);
    }

    void ShowPcFolder(const fs::path& path) {
        CTransferFormView& page = Page();
        page.OpenPcFolder(QString::fromStdString(path.string()) + u'/');
        page.UpdateControls(true);
        QTRY_VERIFY_WITH_TIMEOUT(page.DeviceIdle() && page.PcListed(), kWaitMs);
    }

    void WaitForCopy() {
        QTRY_VERIFY_WITH_TIMEOUT(
            !Page().CopyRunning() && Page().DeviceIdle() && !m_window->State().Busy(), kWaitMs);
    }

    // Refreshes both panes so that they show what both sides hold now.
    void Relist() {
        Page().RefreshPcPane();
        Page().RefreshDevicePane();
        QTRY_VERIFY_WITH_TIMEOUT(Page().DeviceIdle() && Page().PcListed(), kWaitMs);
    }

    void Select(int side, const QStringList& names) {
        QVERIFY2(Page().SelectRows(side, names), qPrintable(names.join(u',')));
    }

    void Upload(const QStringList& names) {
        Select(PANE_PC, names);
        Button(IDC_COPY_TO_DEVICE).click();
        WaitForCopy();
    }

    void Download(const QStringList& names) {
        Select(PANE_DEVICE, names);
        Button(IDC_COPY_TO_PC).click();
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

    // Files both ways; a copy that moved every file ends quietly in the status
    // line, with no box, and the target pane shows the files.
    void filesBothWays() {
        StartDevice();
        const QByteArray one = Bytes(600000, 1), two = Bytes(0, 2), three = Bytes(300001, 3);
        WriteFile(m_pc / "one.mp3", one);
        WriteFile(m_pc / "two.mp3", two);
        WriteFile(m_pc / "three.mp3", three);
        WriteFile(Music() / "d1.mp3", Bytes(700000, 4));
        WriteFile(Music() / "d2.mp3", Bytes(5, 5));
        WriteFile(Music() / "d3.mp3", Bytes(262124, 6));
        OpenWindow();
        CPageBoxes boxes;
        Upload({QStringLiteral("one.mp3"), QStringLiteral("two.mp3"), QStringLiteral("three.mp3")});
        QVERIFY2(boxes.Seen().isEmpty(), qPrintable(boxes.Seen().join(u'\n')));
        QCOMPARE(Page().CopyStatusLine(), QStringLiteral("Successful."));
        QCOMPARE(ReadFile(Music() / "one.mp3"), one);
        QCOMPARE(ReadFile(Music() / "two.mp3"), two);
        QCOMPARE(ReadFile(Music() / "three.mp3"), three);
        QTRY_VERIFY_WITH_TIMEOUT(
            Names(Page().Pane(PANE_DEVICE)).contains(QStringLiteral("three.mp3")), kWaitMs);

        Download({QStringLiteral("d1.mp3"), QStringLiteral("d2.mp3"), QStringLiteral("d3.mp3")});
        QVERIFY(boxes.Seen().isEmpty());
        for (const char* name : {"d1.mp3", "d2.mp3", "d3.mp3"}) {
            QCOMPARE(ReadFile(m_pc / name), ReadFile(Music() / name));
        }
        QTRY_VERIFY_WITH_TIMEOUT(Names(Page().Pane(PANE_PC)).contains(QStringLiteral("d3.mp3")),
                                 kWaitMs);
        QVERIFY(Leftovers(m_pc).isEmpty());
        QVERIFY(Button(IDC_COPY_TO_DEVICE).isEnabled() && Button(IDC_COPY_TO_PC).isEnabled());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Kivo Transfer"));
    }

    // A selected folder goes with everything below it, empty folders included,
    // both ways; a file beside it goes too.
    void foldersBothWays() {
        StartDevice();
        const QByteArray a = Bytes(300000, 30), b = Bytes(10, 31), song = Bytes(20, 32);
        WriteFile(m_pc / "Album" / "a.mp3", a);
        WriteFile(m_pc / "Album" / "Disc 2" / "b.mp3", b);
        fs::create_directories(m_pc / "Album" / "Empty");
        WriteFile(m_pc / "song.mp3", song);
        OpenWindow();
        CPageBoxes boxes;
        Upload({QStringLiteral("Album"), QStringLiteral("song.mp3")});
        QVERIFY2(boxes.Seen().isEmpty(), qPrintable(boxes.Seen().join(u'\n')));
        QCOMPARE(ReadFile(Music() / "Album" / "a.mp3"), a);
        QCOMPARE(ReadFile(Music() / "Album" / "Disc 2" / "b.mp3"), b);
        QVERIFY(fs::is_directory(Music() / "Album" / "Empty"));
        QCOMPARE(ReadFile(Music() / "song.mp3"), song);

        fs::rename(Music() / "Album", Music() / "Back");
        Relist();
        Download({QStringLiteral("Back")});
        QVERIFY2(boxes.Seen().isEmpty(), qPrintable(boxes.Seen().join(u'\n')));
        QCOMPARE(ReadFile(m_pc / "Back" / "a.mp3"), a);
        QCOMPARE(ReadFile(m_pc / "Back" / "Disc 2" / "b.mp3"), b);
        QVERIFY(fs::is_directory(m_pc / "Back" / "Empty"));
        QCOMPARE(Page().CopyStatusLine(), QStringLiteral("Successful."));
    }

    // Files already there with the same size and time can be skipped: the question
    // offers it with their number, the others are replaced, and the closing box
    // lists what was skipped and why.
    void skipThoseAlreadyThere() {
        StartDevice();
        WriteFile(m_pc / "same.mp3", Bytes(4000, 40));
        WriteFile(m_pc / "changed.mp3", Bytes(4000, 41));
        OpenWindow();
        CPageBoxes boxes;
        Upload({QStringLiteral("same.mp3"), QStringLiteral("changed.mp3")});
        QVERIFY(boxes.Seen().isEmpty());
        const QByteArray changed = Bytes(5000, 42);
        WriteFile(m_pc / "changed.mp3", changed);
        WriteFile(m_pc / "new.mp3", Bytes(10, 43));
        const auto sameBefore = fs::last_write_time(Music() / "same.mp3");
        Relist();
        boxes.replies = {kSkipAnswer};
        QString skipButton;
        boxes.beforeAnswer = [&skipButton](CSkinMessageBox& box) {
            if (const auto* skip = box.findChild<QPushButton*>(QStringLiteral("skipExisting"))) {
                skipButton = skip->text();
            }
        };
        Upload(
            {QStringLiteral("same.mp3"), QStringLiteral("changed.mp3"), QStringLiteral("new.mp3")});
        QCOMPARE(boxes.Seen().value(0),
                 QStringLiteral("|2 files already exist, do you want to overwrite?"));
        QCOMPARE(skipButton, QStringLiteral("Skip those already there (1)"));
        QCOMPARE(ReadFile(Music() / "changed.mp3"), changed);
        QVERIFY(fs::exists(Music() / "new.mp3"));
        QCOMPARE(fs::last_write_time(Music() / "same.mp3"), sameBefore);
        QCOMPARE(boxes.lists,
                 QStringList{QStringLiteral("2 copied, 1 skipped, 0 not copied:\n"
                                            "same.mp3: already there (same size and time)")});
    }

    void overwriteQuestion_data() {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("copied");
        QTest::newRow("one, yes") << QStringList{QStringLiteral("a.mp3"), QStringLiteral("new.mp3")}
                                  << IDYES
                                  << QStringLiteral("a.mp3 still exists, do you want to overwrite?")
                                  << QStringList{QStringLiteral("A.MP3"),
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
    }

    // The device holds A.MP3 and b.mp3; the PC a.mp3, b.mp3 and new.mp3.
    void overwriteQuestion() {
        QFETCH(QStringList, selected);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(QStringList, copied);
        StartDevice();
        const QByteArray old = Bytes(1000, 7), fresh = Bytes(2000, 8);
        WriteFile(Music() / "A.MP3", old);
        WriteFile(Music() / "b.mp3", old);
        for (const char* name : {"a.mp3", "b.mp3", "new.mp3"}) {
            WriteFile(m_pc / name, fresh);
        }
        OpenWindow();
        CPageBoxes boxes({answer});
        Upload(selected);
        QCOMPARE(boxes.Seen(), QStringList{u'|' + question});
        // A replaced file takes the name it has on the PC.
        const QByteArray a = fs::exists(Music() / "a.mp3") ? ReadFile(Music() / "a.mp3")
                                                           : ReadFile(Music() / "A.MP3");
        QCOMPARE(a == fresh, copied.contains(QStringLiteral("A.MP3")));
        QCOMPARE(ReadFile(Music() / "b.mp3"), old);
        QCOMPARE(fs::exists(Music() / "new.mp3"), copied.contains(QStringLiteral("new.mp3")));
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
        QCOMPARE(Page().FreeBytes(), std::uint64_t(free));
        CPageBoxes boxes({answer});
        Upload({QStringLiteral("a.mp3"), QStringLiteral("b.mp3")});
        QCOMPARE(boxes.Seen().size(), copies ? 1 : 2);
        if (!copies) {
            QCOMPARE(boxes.Seen().value(1),
                     QStringLiteral("|Not enough space in destination for transfer."));
        }
        QCOMPARE(fs::exists(Music() / "b.mp3"), copies);
    }

    void cancelDuringASlowCopy_data() {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<int>("answer");
        QTest::newRow("upload, no") << true << IDNO;
        QTest::newRow("upload, yes") << true << IDYES;
        QTest::newRow("download, yes") << false << IDYES;
    }

    // No lets the copy end normally; Yes stops it, leaving the PC file of a download
    // as it was and nothing half-written on the PC. The question is found by what
    // it is, and its window bears the program's name.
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
        // A download onto big.bin is asked about first.
        CPageBoxes boxes({answer});
        if (!upload) {
            boxes.replies.push_front(IDYES);
        }
        Select(upload ? PANE_PC : PANE_DEVICE, {QStringLiteral("big.bin")});
        Button(upload ? IDC_COPY_TO_DEVICE : IDC_COPY_TO_PC).click();
        QTRY_VERIFY_WITH_TIMEOUT(Progress() > 0, kWaitMs);
        QVERIFY(m_window->State().Busy() && Button(IDC_CANCEL).isEnabled() &&
                !Button(IDC_COPY_TO_PC).isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(m_window->windowTitle().startsWith(
                                     QStringLiteral("Kivo Transfer - File 1 of 1: big.bin, ")),
                                 kWaitMs);
        QVERIFY(Page().CopyStatusLine().startsWith(QStringLiteral("File 1 of 1: big.bin, ")));
        Button(IDC_CANCEL).click();
        WaitForCopy();
        const int question = int(boxes.Seen().indexOf(QStringLiteral(
            "Kivo Transfer|Are you sure you would like to cancel the transmission?")));
        QCOMPARE(question, upload ? 0 : 1);
        QCOMPARE(boxes.Seen().size(), question + 1);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Kivo Transfer"));
        QCOMPARE(Progress(), 0);
        QVERIFY(Button(IDC_COPY_TO_DEVICE).isEnabled());
        if (answer == IDNO) {
            QCOMPARE(Page().CopyStatusLine(), QStringLiteral("Successful."));
            QCOMPARE(ReadFile(Music() / "big.bin"), big);
            return;
        }
        QCOMPARE(Page().CopyStatusLine(), QStringLiteral("Cancelled."));
        if (!upload) {
            QCOMPARE(ReadFile(m_pc / "big.bin"), old);
        }
        QVERIFY(Leftovers(m_pc).isEmpty());
    }

    // While the cancel question is open the file does not grow; on No it goes on
    // and arrives whole.
    void cancelQuestionHoldsTheCopy() {
        StartDevice({"--speed", "400000"});
        const QByteArray big = Bytes(2400000, 44);
        WriteFile(m_pc / "big.bin", big);
        OpenWindow();
        CPageBoxes boxes({IDNO});
        const std::uintmax_t before = FolderBytes(Music());
        std::uintmax_t heldAt = 0;
        std::uintmax_t heldLater = 0;
        boxes.beforeAnswer = [&](CSkinMessageBox&) {
            // The chunk in flight when the question opened still lands.
            QTest::qWait(1500);
            heldAt = FolderBytes(Music()) - before;
            QTest::qWait(3000);
            heldLater = FolderBytes(Music()) - before;
        };
        Select(PANE_PC, {QStringLiteral("big.bin")});
        Button(IDC_COPY_TO_DEVICE).click();
        QTRY_VERIFY_WITH_TIMEOUT(Progress() > 0, kWaitMs);
        Button(IDC_CANCEL).click();
        WaitForCopy();
        QVERIFY(heldAt > 0 && heldAt < std::uintmax_t(big.size()));
        QCOMPARE(heldLater, heldAt);
        QCOMPARE(ReadFile(Music() / "big.bin"), big);
        QCOMPARE(Page().CopyStatusLine(), QStringLiteral("Successful."));
    }

    void cancelWithNothingRunning() {
        StartDevice();
        OpenWindow();
        CPageBoxes boxes;
        Button(IDC_CANCEL).setEnabled(true);
        Button(IDC_CANCEL).click();
        QTRY_VERIFY_WITH_TIMEOUT(Page().DeviceIdle(), kWaitMs);
        QCOMPARE(m_link.log, QStringList{QStringLiteral("cancel")});
        QVERIFY(boxes.Seen().isEmpty());
        QVERIFY(!m_window->State().Busy());
    }

    void failedUploads_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("said");
        QTest::newRow("chunk refused: write failure")
            << QStringList{QStringLiteral("--refuse-chunks"), QStringLiteral("9")}
            << QStringLiteral("song.mp3 was not copied: the device refused it (device code "
                              "0x8009).");
        QTest::newRow("chunk refused: no room")
            << QStringList{QStringLiteral("--refuse-chunks"), QStringLiteral("6")}
            << QStringLiteral("song.mp3 was not copied: there is no room left (device code "
                              "0x8006).");
        QTest::newRow("device gone")
            << QStringList{QStringLiteral("--speed"), QStringLiteral("2000000"),
                           QStringLiteral("--unplug-after"), QStringLiteral("300000")}
            << QStringLiteral("song.mp3 was not copied: the device stopped answering.");
    }

    // Each failed upload ends in one box naming the file and the cause, with the
    // device's code as a detail; nothing is left under the file's name.
    void failedUploads() {
        QFETCH(QStringList, options);
        QFETCH(QString, said);
        std::vector<std::string> arguments;
        for (const QString& option : options) {
            arguments.push_back(option.toStdString());
        }
        StartDevice(arguments);
        WriteFile(m_pc / "song.mp3", Bytes(1000000, 45));
        OpenWindow();
        CPageBoxes boxes;
        Upload({QStringLiteral("song.mp3")});
        QCOMPARE(boxes.Seen(), QStringList{QStringLiteral("Kivo Transfer|") + said});
        QVERIFY(!fs::exists(Music() / "song.mp3") || fs::file_size(Music() / "song.mp3") == 0 ||
                options.contains(QStringLiteral("--unplug-after")));
        QVERIFY(!m_window->State().Busy());
        QVERIFY(Button(IDC_COPY_TO_PC).isEnabled() ||
                options.contains(QStringLiteral("--unplug-after")));
    }

    // A name the device cannot hold is reported and the batch goes on.
    void nameTooLongForTheDevice() {
        StartDevice();
        const std::string longName = std::string(240, 'n') + ".mp3";
        WriteFile(m_pc / longName, Bytes(10, 46));
        WriteFile(m_pc / "short.mp3", Bytes(10, 47));
        OpenWindow();
        CPageBoxes boxes;
        Upload({QString::fromStdString(longName), QStringLiteral("short.mp3")});
        QVERIFY(fs::exists(Music() / "short.mp3"));
        QCOMPARE(boxes.Seen().size(), 1);
        QCOMPARE(boxes.Seen().value(0),
                 QStringLiteral("Kivo Transfer|") + QString::fromStdString(longName) +
                     QStringLiteral(" was not copied: the name is too long or not allowed on the "
                                    "device."));
    }

    // A PC path longer than a transfer can name: the file is reported, the next
    // one copied.
    void nameTooLongForThePc() {
        StartDevice();
        WriteFile(Music() / (std::string(200, 'x') + ".mp3"), Bytes(10, 48));
        WriteFile(Music() / "a.mp3", Bytes(10, 49));
        const fs::path deep = m_pc / std::string(60, 'd');
        fs::create_directories(deep);
        OpenWindow();
        ShowPcFolder(deep);
        CPageBoxes boxes;
        Download({QStringLiteral("a.mp3"), QString::fromStdString(std::string(200, 'x') + ".mp3")});
        QVERIFY(fs::exists(deep / "a.mp3"));
        QCOMPARE(boxes.Seen().size(), 1);
        QVERIFY2(boxes.Seen().value(0).endsWith(QStringLiteral(
                     " was not copied: the name is too long or not allowed on the PC.")),
                 qPrintable(boxes.Seen().value(0)));
    }

    // A PC folder the user may not write to: one box, permission denied. Root may
    // write anywhere, so the copy runs as another user.
    void readOnlyPcFolder() {
        StartDevice();
        WriteFile(Music() / "a.mp3", Bytes(10, 50));
        WriteFile(Music() / "b.mp3", Bytes(10, 51));
        // Beside the scratch folders, which only their owner may enter.
        std::string pattern = (fs::temp_directory_path() / "kivo-locked-XXXXXX").string();
        QVERIFY(mkdtemp(pattern.data()));
        const fs::path locked = pattern;
        OpenWindow();
        ShowPcFolder(locked);
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        const bool root = geteuid() == 0;
        QVERIFY(!root || seteuid(65534) == 0);
        CPageBoxes boxes;
        Download({QStringLiteral("a.mp3"), QStringLiteral("b.mp3")});
        QVERIFY(!root || seteuid(0) == 0);
        fs::permissions(locked, fs::perms::owner_all);
        const bool empty = fs::is_empty(locked);
        fs::remove_all(locked);
        QVERIFY(empty);
        QCOMPARE(boxes.lists,
                 QStringList{QStringLiteral("0 copied, 0 skipped, 2 not copied:\n"
                                            "a.mp3: permission denied\nb.mp3: permission denied")});
    }

    // The device vanishes in the middle of a download: one box says so, and the
    // PC file stays as it was.
    void unpluggedDuringADownload() {
        StartDevice({"--speed", "2000000", "--unplug-after", "1500000"});
        WriteFile(Music() / "big.bin", Bytes(4000000, 15));
        const QByteArray old = Bytes(10, 16);
        WriteFile(m_pc / "big.bin", old);
        OpenWindow();
        CPageBoxes boxes({IDYES});
        Download({QStringLiteral("big.bin")});
        QCOMPARE(boxes.Seen().value(1),
                 QStringLiteral("Kivo Transfer|big.bin was not copied: the device stopped "
                                "answering."));
        QCOMPARE(boxes.Seen().size(), 2);
        QVERIFY(!m_window->State().Busy());
        QCOMPARE(ReadFile(m_pc / "big.bin"), old);
    }

    void lockedStorageCard() {
        StartDevice({"--card-read-only"});
        WriteFile(m_pc / "song.mp3", Bytes(100, 17));
        OpenWindow();
        Button(IDC_SD_CARD).click();
        QTRY_VERIFY_WITH_TIMEOUT(Page().CardChosen() && Page().DeviceIdle(), kWaitMs);
        CPageBoxes boxes;
        Upload({QStringLiteral("song.mp3")});
        QCOMPARE(boxes.Seen(),
                 QStringList{QStringLiteral(
                     "SD Card Locked|Can't transfer the file(s)- please check the Storage card.")});
        QVERIFY(fs::is_empty(m_device->Folder() / "Storage Card"));
    }

    // A listing cannot show such names; a device that slipped one into the pane
    // still gets nothing written outside the PC folder, and the user is told.
    void deviceNamesStayInThePcFolder() {
        StartDevice();
        OpenWindow();
        fs::create_directories(m_pc / "in");
        ShowPcFolder(m_pc / "in");
        // At its root the pane has no way-up row that the entry ".." could be taken for.
        for (const char* folder : {"\\My Flash Disk\\", "\\"}) {
            QTest::keyClick(&PaneControl(Page(), PANE_DEVICE), Qt::Key_Backspace);
            QTRY_COMPARE_WITH_TIMEOUT(Page().Pane(PANE_DEVICE).CurrentFolder(),
                                      QString::fromLatin1(folder), kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(Page().DeviceIdle(), kWaitMs);
        }
        for (const char* name : {"..", "a/b", "../x"}) {
            WIN32_FIND_DATAA entry{};
            std::strncpy(entry.cFileName, name, sizeof(entry.cFileName) - 1);
            entry.nFileSizeLow = 4;
            Page().ShowDeviceListing({}, EntryArray{entry});
            CPageBoxes boxes;
            Download({QString::fromLatin1(name)});
            QCOMPARE(boxes.Seen().size(), 1);
            QVERIFY2(boxes.Seen().value(0).endsWith(QStringLiteral(
                         " was not copied: the name is too long or not allowed on the PC.")),
                     qPrintable(boxes.Seen().value(0)));
        }
        QCOMPARE(std::distance(fs::directory_iterator(m_pc / "in"), {}), 0);
        QCOMPARE(std::distance(fs::directory_iterator(m_pc), {}), 1);
    }

    void upperCaseTitle() {
        StartDevice();
        WriteFile(m_pc / "song.mp3", Bytes(10, 18));
        OpenWindow();
        Page().SetTitle(QStringLiteral("DEVAR"));
        CPageBoxes boxes;
        Upload({QStringLiteral("song.mp3")});
        QVERIFY(fs::exists(Music() / "SONG.MP3"));
        QVERIFY(!fs::exists(Music() / "song.mp3"));
        QCOMPARE(Page().Title(), QStringLiteral("DEVAR"));
        Page().SetTitle(QStringLiteral("MP3"));
        Relist();
        boxes.replies = {IDYES};
        Download({QStringLiteral("SONG.MP3")});
        QVERIFY(fs::exists(m_pc / "SONG.MP3"));
    }

    void nothingSelected() {
        StartDevice();
        OpenWindow();
        CPageBoxes boxes;
        Upload({QStringLiteral("..")});
        QCOMPARE(boxes.Seen(), QStringList{QStringLiteral("|Please select file first.")});
    }

    // Rows dragged to the other pane and files and folders dropped from the desktop.
    void dragAndDrop() {
        StartDevice();
        WriteFile(m_pc / "row.mp3", Bytes(10, 20));
        const fs::path desktop = m_device->Scratch("desktop");
        WriteFile(desktop / "dropped.mp3", Bytes(20, 21));
        WriteFile(desktop / "Folder" / "inside.mp3", Bytes(25, 23));
        WriteFile(Music() / "back.mp3", Bytes(30, 22));
        OpenWindow();
        CPageBoxes boxes;
        const auto drop = [this](int side, QMimeData* data) {
            const CFileListCtrl& target = Page().Pane(side);
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton,
                                  Qt::NoModifier);
            QCoreApplication::sendEvent(target.viewport(), &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent event(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target.viewport(), &event);
        };
        Select(PANE_PC, {QStringLiteral("row.mp3")});
        QMimeData rows;
        rows.setData(QString::fromLatin1(PANE_ROWS_MIME_TYPE), QByteArray::number(PANE_PC));
        drop(PANE_DEVICE, &rows);
        WaitForCopy();
        QVERIFY(fs::exists(Music() / "row.mp3"));

        QMimeData files;
        files.setUrls(
            {QUrl::fromLocalFile(QString::fromStdString((desktop / "dropped.mp3").string())),
             QUrl::fromLocalFile(QString::fromStdString((desktop / "Folder").string()))});
        drop(PANE_DEVICE, &files);
        WaitForCopy();
        QCOMPARE(ReadFile(Music() / "dropped.mp3"), ReadFile(desktop / "dropped.mp3"));
        QCOMPARE(ReadFile(Music() / "Folder" / "inside.mp3"),
                 ReadFile(desktop / "Folder" / "inside.mp3"));

        Relist();
        Select(PANE_DEVICE, {QStringLiteral("back.mp3")});
        QMimeData deviceRows;
        deviceRows.setData(QString::fromLatin1(PANE_ROWS_MIME_TYPE),
                           QByteArray::number(PANE_DEVICE));
        drop(PANE_PC, &deviceRows);
        WaitForCopy();
        QVERIFY(fs::exists(m_pc / "back.mp3"));
        QVERIFY(boxes.Seen().isEmpty());
    }
};

QTEST_MAIN(TestTransferCopy)
#include "TestTransferCopy.moc"

// Tests of the main window against a device link the test controls: the layout,
// page switching, the poll and the tray icon, the busy guard and Exit.
#include "PageControl.h"
#include "SkinBoxAnswerer.h"
#include "app/KivoApp.h"
#include "app/screenshots/Screenshots.h"
#include "appcore/DeviceLink.h"
#include "appcore/LanguageLibrary.h"
#include "resources/Resources.h"
#include "skin/ControlId.h"
#include "skin/SkinButton.h"
#include "skin/SkinMessageBox.h"
#include "transfer/FileListCtrl.h"
#include "transfer/TransferFormView.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QSystemTrayIcon>
#include <QtTest>
#include <cstdint>
#include <cstring>

namespace {

// A device link whose answer the test sets.
class CFakeLink : public CDeviceLink {
public:
    // Read when Connect() is called. Changing it alone leaves Connected() as it was until the
    // window's next attempt.
    bool deviceAnswers = false;
    bool present = false;
    std::string trouble;
    // Counts failed attempts too, so the tests can tell how often the window tried and not just
    // whether it succeeded.
    int connects = 0;
    int disconnects = 0;
    QObject* target = nullptr;
    // What the storages have free; a storage with none does not answer.
    std::uint64_t flashFree = 0;
    std::uint64_t cardFree = 0;

    // A failed attempt also drops a link that was up, which is how the tests take the device away:
    // clear deviceAnswers, then tick.
    bool Connect() override {
        ++connects;
        m_connected = deviceAnswers;
        return m_connected;
    }
    bool Disconnect() override {
        ++disconnects;
        m_connected = false;
        return true;
    }
    bool Connected() override { return m_connected; }
    // With asyncPings a ping is sent without waiting, and whether it was answered
    // is pingAnswered when the next tick reads it; without, the ping connects.
    bool asyncPings = false;
    bool pingSendable = true;
    bool pingAnswered = true;
    int pings = 0;
    // Counts the attempt before the outcome, so a ping that could not be sent is in pings as well.
    // Without asyncPings the base class does the work and pings stays 0.
    bool SendPing() override {
        if (!asyncPings) {
            return CDeviceLink::SendPing();
        }
        ++pings;
        return pingSendable;
    }
    bool PingAnswered() override { return asyncPings ? pingAnswered : CDeviceLink::PingAnswered(); }
    int freeSpaceQueries = 0;
    // Takes the card out while cardFree keeps its amount, so a test can put the same card back.
    bool cardPresent = true;
    // A device interface is there, answering or not.
    bool DevicePresent() override { return present || m_connected; }
    std::string Trouble() override { return trouble; }
    void SetTargetWindow(QObject* window) override { target = window; }
    // Counts each query, answered or not. It succeeds when the link is up, the storage has free
    // bytes and, for the card, the card is present. bytes is filled in even when the result is
    // false.
    bool RemoteGetDiskFreeSpace(const char* path, std::uint64_t& bytes) override {
        ++freeSpaceQueries;
        // Just the card's root folder counts as the card. Other paths, such as a category folder,
        // get the flash storage's figure.
        const bool card = std::strcmp(path, STORAGE_CARD_FOLDER) == 0;
        bytes = card ? cardFree : flashFree;
        return m_connected && bytes > 0 && (cardPresent || !card);
    }

private:
    bool m_connected = false;
};

void Click(CKivoTransferDlg& window, int controlId) {
    window.Button(controlId)->click();
}

// Takes the web addresses the desktop is asked to open.
class CBrowser : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by its name, given as text, so it has to stay a slot that takes
    // a QUrl, in a class with Q_OBJECT.
    void Open(const QUrl& address) { opened << address; }
};

// Gives an empty text when the widget has no accessible interface, so the comparison in a test
// fails there instead of a null pointer being used.
QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// Empty when the variable is not set; the screenshot test then writes to a temporary folder.
QString ScreenshotDir() {
    return qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private:
    // Declared before m_window, so it is destroyed after it: the window is built on this link and
    // must not outlive it.
    CFakeLink m_link;
    std::unique_ptr<CKivoTransferDlg> m_window;

    // Opens the window as a user would see it. The answer is set first because opening already
    // makes one connect. Other link settings that matter at the start have to be made before this
    // call too. The reference is good until cleanup() or the next Open().
    CKivoTransferDlg& Open(bool deviceAnswers) {
        m_link.deviceAnswers = deviceAnswers;
        m_window = std::make_unique<CKivoTransferDlg>(m_link);
        m_window->OnInitDialog();
        m_window->show();
        return *m_window;
    }

private slots:
    void init() {
        // Runs before each test and each data row, so the counters start at 0 and no answer is
        // left over from the row before.
        m_link = CFakeLink();
        // Drops a language module that an earlier test may have left set; the expected texts here
        // are the English ones.
        g_stringModule = nullptr;
    }
    // Ends the window while its link is still the one it was opened with; the next init()
    // overwrites the link.
    void cleanup() { m_window.reset(); }

    void startsOnTheMp3PageNotConnected() {
        CKivoTransferDlg& window = Open(false);
        QCOMPARE(window.windowTitle(), QStringLiteral("Kivo Transfer"));
        QCOMPARE(window.size(), QSize(675, 485));
        QCOMPARE(window.State().PageArea().left, 60);
        QCOMPARE(window.State().PageArea().bottom, 440);
        // The one attempt made on opening, counted though it failed.
        QCOMPARE(m_link.connects, 1);
        // The link reports to the transfer page, not to the main window around it.
        QCOMPARE(m_link.target, window.TransferPage());
        QCOMPARE(window.TrayIconId(), int(IDI_TRAY_OFFLINE));
        QVERIFY(!window.State().DeviceConnected());
        QVERIFY(window.PollTimerActive());
        QCOMPARE(window.CurrentPage(), PAGE_TRANSFER);
        QVERIFY(window.TransferPage()->isVisible());
        QVERIFY(!window.AboutPage()->isVisible());
        QVERIFY(!window.ContactsPage()->isVisible());
        QCOMPARE(window.TransferPage()->Title(), QStringLiteral("MP3"));
        // The page sits two pixels inside the page area: 62 against the left edge 60, and 37 + 401
        // = 438 against the bottom 440.
        QCOMPARE(window.TransferPage()->geometry(), QRect(62, 37, 561, 401));
        QVERIFY(!PageControl<CSkinButton>(*window.TransferPage(), IDC_RENAME).isEnabled());
        // The pages carry control ids as the buttons do, so they can be found by id from the
        // window.
        QCOMPARE(FindControl(window, IDC_TRANSFER_PAGE), window.TransferPage());
        QCOMPARE(ControlId(*window.AboutPage()), IDC_ABOUT_PAGE);
        QCOMPARE(ControlId(*window.ContactsPage()), IDC_CONTACTS_PAGE);
    }

    // The ids and picture numbers are written out, so a changed constant shows up here.
    // Neighbouring tabs overlap: MP3 ends at 102 + 137 = 239, while Pictures begins at 214.
    void buttonsAreLaidOut_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<int>("normal");
        QTest::addColumn<int>("checked");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("isChecked");
        QTest::newRow("MP3") << 3 << QRect(102, 0, 137, 27) << 167 << 166 << "MP3" << true << true;
        QTest::newRow("Pictures") << 7 << QRect(214, 0, 137, 27) << 167 << 166 << "Pictures" << true
                                  << false;
        QTest::newRow("Videos") << 8 << QRect(326, 0, 137, 27) << 167 << 166 << "Videos" << true
                                << false;
        // Contacts has the same place as Videos. That works because Contacts is hidden; showing
        // both would put one on top of the other.
        QTest::newRow("Contacts") << 9 << QRect(326, 0, 137, 27) << 167 << 166 << "Contacts"
                                  << false << false;
        QTest::newRow("Online") << 5 << QRect(438, 0, 137, 27) << 167 << 166 << "Kivo Online"
                                << true << false;
        QTest::newRow("About") << 6 << QRect(547, 0, 127, 27) << 176 << 175 << "About" << true
                               << false;
        QTest::newRow("Exit") << 1024 << QRect(567, 458, 107, 27) << 160 << 159 << "Exit" << true
                              << false;
    }
    void buttonsAreLaidOut() {
        QFETCH(int, id);
        QFETCH(QRect, place);
        QFETCH(int, normal);
        QFETCH(int, checked);
        QFETCH(QString, caption);
        QFETCH(bool, visible);
        QFETCH(bool, isChecked);
        CKivoTransferDlg& window = Open(false);
        CSkinButton* button = window.Button(id);
        QVERIFY(button);
        QCOMPARE(button->geometry(), place);
        QCOMPARE(button->m_bmpNormal, normal);
        QCOMPARE(button->m_bmpChecked, checked);
        QCOMPARE(button->m_bmpDisabled, 0);
        QCOMPARE(button->m_bmpHover, -1);
        QCOMPARE(button->m_style, int(SKIN_TOGGLE));
        QCOMPARE(button->m_caption, caption);
        QCOMPARE(button->isVisible(), visible);
        QCOMPARE(button->m_checked, isChecked);
        // About is the one button here with an inset caption; the comparison expects false for the
        // others.
        QCOMPARE(button->m_captionInset, id == IDC_ABOUT);
    }

    void startsConnectedWhenTheDeviceAnswers() {
        CKivoTransferDlg& window = Open(true);
        QVERIFY(window.State().DeviceConnected());
        QCOMPARE(window.TrayIconId(), int(IDI_TRAY_CONNECTED));
        QVERIFY(PageControl<CSkinButton>(*window.TransferPage(), IDC_HDD).isEnabled());
    }

    void everyTickPings() {
        CKivoTransferDlg& window = Open(true);
        for (int tick = 1; tick <= 3; ++tick) {
            window.OnPollTimer();
            // Without asyncPings a ping is a connect, so connects counts the pings. It starts from
            // the 1 made on opening: after the third tick it is 4.
            QCOMPARE(m_link.connects, 1 + tick);
        }
        QCOMPARE(window.PollTick(), 3);
    }

    // While the device answers, a tick sends the ping without waiting and reads
    // its answer at the next tick; a ping left unanswered or not sent gets a
    // connect the window waits for, and the pings go on without waiting once the
    // device answers again.
    void tickReadsTheLastPingsAnswer_data() {
        // connects is what the examined tick adds, while pings is the total since asyncPings was
        // set, including the one sent by the tick before.
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("sendable");
        QTest::addColumn<bool>("connectAnswers");
        QTest::addColumn<int>("connects");
        QTest::addColumn<int>("pings");
        QTest::addColumn<bool>("linkUp");
        QTest::newRow("answered") << true << true << true << 0 << 2 << true;
        // The ping count stays at 1: the connect takes the place of this tick's ping.
        QTest::newRow("unanswered, the connect answers") << false << true << true << 1 << 1 << true;
        QTest::newRow("unanswered, the connect fails") << false << true << false << 1 << 1 << false;
        // The failed attempt to send is counted, hence 2 pings, and the connect follows within the
        // same tick.
        QTest::newRow("not sent, the connect answers") << true << false << true << 1 << 2 << true;
        QTest::newRow("not sent, the connect fails") << true << false << false << 1 << 2 << false;
    }
    void tickReadsTheLastPingsAnswer() {
        QFETCH(bool, answered);
        QFETCH(bool, sendable);
        QFETCH(bool, connectAnswers);
        QFETCH(int, connects);
        QFETCH(int, pings);
        QFETCH(bool, linkUp);
        CKivoTransferDlg& window = Open(true);
        m_link.asyncPings = true;
        // The first tick's ping finds the link up.
        window.OnPollTimer();
        // One connect from opening and one from this tick. No ping was tried yet; the pings
        // without waiting begin at the next tick.
        QCOMPARE(m_link.connects, 2);
        QCOMPARE(m_link.pings, 0);
        window.OnPollTimer();
        QCOMPARE(m_link.pings, 1);
        QCOMPARE(m_link.connects, 2);
        QVERIFY(window.State().LinkUp());

        // Set between two ticks: pingAnswered decides about the ping already sent, pingSendable
        // and deviceAnswers about what the next tick does.
        m_link.pingAnswered = answered;
        m_link.pingSendable = sendable;
        m_link.deviceAnswers = connectAnswers;
        window.OnPollTimer();
        QCOMPARE(m_link.connects, 2 + connects);
        QCOMPARE(m_link.pings, pings);
        QCOMPARE(window.State().LinkUp(), linkUp);
        QCOMPARE(window.State().DeviceConnected(), linkUp);
        QCOMPARE(window.TrayIconId(), int(linkUp ? IDI_TRAY_CONNECTED : IDI_TRAY_OFFLINE));

        m_link.pingAnswered = true;
        m_link.pingSendable = true;
        m_link.deviceAnswers = true;
        window.OnPollTimer();
        window.OnPollTimer();
        // Two more ticks with all well again. If the link was up, both send pings and nothing
        // connects. If it was down, the first connects and the second sends a ping, so connects
        // and pings grow by 1 each.
        QCOMPARE(m_link.connects, 2 + connects + (linkUp ? 0 : 1));
        QCOMPARE(m_link.pings, pings + (linkUp ? 2 : 1));
        QVERIFY(window.State().DeviceConnected());
    }

    // Idle ticks leave the free space alone: the tick after something that can
    // change it asks the device once, and the ticks after that do not.
    void freeSpaceIsAskedOnlyWhenItMayHaveChanged_data() {
        // The number selects the case in the switch of the test below; 4 goes to its default.
        QTest::addColumn<int>("change");
        QTest::newRow("a long operation ended") << 0;
        QTest::newRow("another category") << 1;
        QTest::newRow("the window shown again") << 2;
        QTest::newRow("the device connected") << 3;
        QTest::newRow("the window activated") << 4;
    }
    void freeSpaceIsAskedOnlyWhenItMayHaveChanged() {
        QFETCH(int, change);
        m_link.flashFree = m_link.cardFree = std::uint64_t{1} << 30;
        CKivoTransferDlg& window = Open(true);
        CTransferFormView& page = *window.TransferPage();
        // Shown and activated: the first tick asks, as it would in use.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // One poll tick and the wait for the device work it started. Reading the query count
        // before the page is idle could miss a query still under way.
        const auto tick = [&] {
            window.OnPollTimer();
            QTRY_VERIFY(page.DeviceIdle());
        };
        tick();
        const int settled = m_link.freeSpaceQueries;
        tick();
        tick();
        // Two idle ticks have added nothing to the count.
        QCOMPARE(m_link.freeSpaceQueries, settled);

        switch (change) {
        case 0:
            // Going busy and back is what the end of a long operation looks like to the window.
            // Events are processed so that anything queued by the change is done before the count
            // is taken.
            window.State().SetBusy(true);
            window.State().SetBusy(false);
            QCoreApplication::processEvents();
            break;
        case 1:
            Click(window, IDC_PICTURES);
            // The click may put the device to work by itself; that has to be over before the count
            // is taken below.
            QTRY_VERIFY(page.DeviceIdle());
            break;
        case 2:
            window.hide();
            window.show();
            break;
        case 3:
            // The tick notices the device gone. The answer is then restored without a tick, so the
            // measured tick below is the one that connects again.
            m_link.deviceAnswers = false;
            tick();
            m_link.deviceAnswers = true;
            break;
        default:
            // The window is already active, so it must lose the activation first for the second
            // call to be a change.
            QApplication::setActiveWindow(nullptr);
            QApplication::setActiveWindow(&window);
            QVERIFY(window.isActiveWindow());
            break;
        }
        // Taken after the change, so queries made by the change itself are left out and the tick
        // alone is measured.
        const int before = m_link.freeSpaceQueries;
        tick();
        // The storage card's and the category folder's.
        QCOMPARE(m_link.freeSpaceQueries, before + 2);
        QCOMPARE(page.FreeBytes(), std::uint64_t{1} << 30);
        tick();
        // The second tick asks nothing: one change leads to one round of two queries.
        QCOMPARE(m_link.freeSpaceQueries, before + 2);
    }

    // With nothing else to ask, a shown window looks for the storage card every
    // CARD_CHECK_TICKS ticks, so a card put in or taken out shows; a hidden one
    // leaves the device alone.
    void storageCardIsLookedForNowAndThenWhileShown() {
        m_link.flashFree = m_link.cardFree = std::uint64_t{1} << 30;
        CKivoTransferDlg& window = Open(true);
        CTransferFormView& page = *window.TransferPage();
        // Shown and activated: the first tick asks, as it would in use.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.OnPollTimer();
        QTRY_VERIFY(page.DeviceIdle());
        const int settled = m_link.freeSpaceQueries;
        // Stops one tick short of the card check, so the count must still be the settled one; the
        // tick after the loop is the one that looks.
        for (int tick = 1; tick < CARD_CHECK_TICKS; ++tick) {
            window.OnPollTimer();
        }
        QCOMPARE(m_link.freeSpaceQueries, settled);
        QVERIFY(page.CardPresent());
        // The page still believes in the card here. Nothing tells it of the change, so just the
        // periodic look can find out.
        m_link.cardPresent = false;
        window.OnPollTimer();
        QTRY_VERIFY(page.DeviceIdle());
        // One query, not two: the look for the card does not ask for the category folder's free
        // space as well.
        QCOMPARE(m_link.freeSpaceQueries, settled + 1);
        QVERIFY(!page.CardPresent());
        QVERIFY(!PageControl<CSkinButton>(page, IDC_SD_CARD).isEnabled());

        window.hide();
        m_link.cardPresent = true;
        // Long enough for two looks if the window were shown, so an unchanged count means that
        // hiding it stops them.
        for (int tick = 0; tick < 2 * CARD_CHECK_TICKS; ++tick) {
            window.OnPollTimer();
        }
        QTRY_VERIFY(page.DeviceIdle());
        QCOMPARE(m_link.freeSpaceQueries, settled + 1);
        // The card is back in the link, but the page has not asked and so still reports it
        // missing.
        QVERIFY(!page.CardPresent());
    }

    void threeTicksWithoutPingAfterADelete() {
        CKivoTransferDlg& window = Open(true);
        window.OnPollTimer();
        // The schedule under test: three ticks leave the link alone, the fourth pings, and after
        // that the interval is back at 1.
        window.SetPollSchedule(1, 4);
        // Pings connect in this mode, so an unchanged connects means that no ping was made.
        const int before = m_link.connects;
        for (int tick = 0; tick < 3; ++tick) {
            window.OnPollTimer();
            QCOMPARE(m_link.connects, before);
        }
        window.OnPollTimer();
        QCOMPARE(m_link.connects, before + 1);
        QCOMPARE(window.PollEvery(), 1);
    }

    void trayIconFollowsTheLink_data() {
        QTest::addColumn<bool>("card");
        QTest::newRow("flash storage chosen") << false;
        QTest::newRow("storage card chosen") << true;
    }
    // Whichever storage is chosen, the device gone leaves it no free space.
    void trayIconFollowsTheLink() {
        QFETCH(bool, card);
        // Two different amounts, so the free space shown tells which storage it belongs to.
        m_link.flashFree = 1000000;
        m_link.cardFree = 2000000;
        CKivoTransferDlg& window = Open(true);
        CTransferFormView& page = *window.TransferPage();
        const CSkinButton& hdd = PageControl<CSkinButton>(page, IDC_HDD);
        // The free space comes in after opening, so the page must be idle before the figure can be
        // compared.
        QTRY_VERIFY(page.DeviceIdle());
        QCOMPARE(page.FreeBytes(), std::uint64_t(1000000));
        if (card) {
            PageControl<CSkinButton>(page, IDC_SD_CARD).click();
            // Both conditions are needed: an idle page may not have taken up the choice yet, and a
            // chosen card may still be waiting for its free space.
            QTRY_VERIFY(page.CardChosen() && page.DeviceIdle());
            QCOMPARE(page.FreeBytes(), std::uint64_t(2000000));
        }
        // A single tick has to change the link state, the tray icon, the free space and the
        // storage button.
        m_link.deviceAnswers = false;
        window.OnPollTimer();
        QVERIFY(!window.State().LinkUp());
        QVERIFY(!window.State().DeviceConnected());
        QCOMPARE(window.TrayIconId(), int(IDI_TRAY_OFFLINE));
        QCOMPARE(window.TrayToolTip(), QStringLiteral("Kivo Transfer\nDevice isn't connected."));
        // Checked without waiting: the old figure must be gone as soon as the tick returns. The
        // text shown is compared after the page is idle.
        QCOMPARE(page.FreeBytes(), 0u);
        QVERIFY(!hdd.isEnabled());
        QTRY_VERIFY(page.DeviceIdle());
        QCOMPARE(page.FreeSpaceShown(), QStringLiteral("N/A"));

        m_link.deviceAnswers = true;
        window.OnPollTimer();
        QVERIFY(window.State().DeviceConnected());
        QCOMPARE(window.TrayIconId(), int(IDI_TRAY_CONNECTED));
        QCOMPARE(window.TrayToolTip(), QStringLiteral("Kivo Transfer\nDevice is connected."));
        // The button comes back with the link, within the same tick and without a wait.
        QVERIFY(hdd.isEnabled());
    }

    void trayToolTipSaysWhyTheDeviceCannotBeUsed() {
        CKivoTransferDlg& window = Open(true);
        m_link.deviceAnswers = false;
        m_link.trouble = "the device /dev/ttyACM0 is in use by minicom (process 42)";
        window.OnPollTimer();
        QCOMPARE(window.TrayToolTip(),
                 QStringLiteral("Kivo Transfer\nDevice isn't connected.\nthe device /dev/ttyACM0 "
                                "is in use by minicom (process 42)"));
        // The reason changes while the device stays away, so the tooltip has to be renewed by
        // ticks that find no change in the connection.
        m_link.trouble = "no device found in /dev/kivo/";
        window.OnPollTimer();
        QVERIFY(window.TrayToolTip().endsWith(QStringLiteral("\nno device found in /dev/kivo/")));

        m_link.deviceAnswers = true;
        window.OnPollTimer();
        // trouble is still set in the link, but with the device connected the tooltip leaves it
        // out.
        QCOMPARE(window.TrayToolTip(), QStringLiteral("Kivo Transfer\nDevice is connected."));
    }

    // A device that shows up before its service answers is tried every half
    // second, not only at the next poll; one that never answers is given up.
    void deviceThatAppearsIsTriedUntilItAnswers() {
        CKivoTransferDlg& window = Open(false);
        m_link.present = true;
        // Called directly in place of a real change of devices. The interface is there but the
        // connect fails, so the window goes on waiting for an answer instead of giving up at once.
        window.OnDevicesChanged();
        QVERIFY(!window.State().DeviceConnected());
        QVERIFY(window.AwaitingDeviceAnswer());
        m_link.deviceAnswers = true;
        // The retries run on timers, which fire while this macro processes events.
        QTRY_VERIFY(window.State().DeviceConnected());
        QTRY_VERIFY(!window.AwaitingDeviceAnswer());
        // With the device connected, the pane no longer carries the text that explains why it is
        // empty.
        QVERIFY(window.TransferPage()->Pane(PANE_DEVICE).EmptyText().isEmpty());

        m_link.deviceAnswers = false;
        window.OnPollTimer();
        QVERIFY(!window.State().DeviceConnected());
        const int connects = m_link.connects;
        // present is still true from above, so this again looks like a device that is there and
        // does not answer.
        window.OnDevicesChanged();
        QVERIFY(window.AwaitingDeviceAnswer());
        // Allows four times the planned length of all retries, so a slow machine does not fail the
        // test.
        QTRY_VERIFY_WITH_TIMEOUT(!window.AwaitingDeviceAnswer(),
                                 4 * ANSWER_RETRIES * ANSWER_RETRY_MS);
        // More connects than retries, since the attempt made at once when the device appears comes
        // on top of them.
        QVERIFY(m_link.connects - connects > ANSWER_RETRIES);
        QVERIFY(!window.State().DeviceConnected());
    }

    // Without a device the empty device pane says so and what to do, in the
    // words of the tray icon's tooltip.
    void devicePaneSaysWhyItIsEmpty() {
        // Set before opening, so the reason is known when the first connect fails and the pane is
        // first filled.
        m_link.trouble = "no device found in /dev/kivo/; connect the device";
        CKivoTransferDlg& window = Open(false);
        const CFileListCtrl& pane = window.TransferPage()->Pane(PANE_DEVICE);
        // The pane puts the sentence and the reason on one line with a space between; the tooltip
        // below puts the same words on separate lines.
        QCOMPARE(pane.EmptyText(),
                 QStringLiteral("Device isn't connected. no device found in /dev/kivo/; connect "
                                "the device"));
        QCOMPARE(window.TrayToolTip(),
                 QStringLiteral("Kivo Transfer\nDevice isn't connected.\nno device found in "
                                "/dev/kivo/; connect the device"));
        m_link.deviceAnswers = true;
        window.OnPollTimer();
        QVERIFY(pane.EmptyText().isEmpty());
    }

    void busyBlocksPageButtonsExitAndPolling() {
        CKivoTransferDlg& window = Open(true);
        // Stands for a long operation under way. Each action below must then have no effect: the
        // checks find the page, the folder and the link counters as they were after opening.
        window.State().SetBusy(true);
        Click(window, IDC_PICTURES);
        Click(window, IDC_ABOUT);
        Click(window, IDC_EXIT);
        window.OnPollTimer();
        QVERIFY(window.Button(IDC_MP3)->m_checked);
        QCOMPARE(window.CurrentPage(), PAGE_TRANSFER);
        QCOMPARE(QByteArray(window.State().CategoryFolder()), QByteArray("\\My Flash Disk\\MP3\\"));
        // Still the one connect from opening, so the tick did not ping.
        QCOMPARE(m_link.connects, 1);
        QCOMPARE(m_link.disconnects, 0);
        QVERIFY(window.isVisible());
    }

    void categoryButtonsChooseTheDeviceFolder_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("folder");
        QTest::newRow("Pictures") << IDC_PICTURES << "Pictures"
                                  << "\\My Flash Disk\\My Pictures\\";
        QTest::newRow("Videos") << IDC_VIDEOS << "Videos"
                                << "\\My Flash Disk\\My Videos\\";
    }
    void categoryButtonsChooseTheDeviceFolder() {
        QFETCH(int, id);
        QFETCH(QString, title);
        QFETCH(QString, folder);
        CKivoTransferDlg& window = Open(true);
        CTransferFormView& page = *window.TransferPage();
        // The starting point: the window opens in the MP3 folder of the flash storage, which the
        // click below must leave.
        QCOMPARE(page.Pane(PANE_DEVICE).CurrentFolder(), QStringLiteral("\\My Flash Disk\\MP3\\"));
        Click(window, id);
        QCOMPARE(QString::fromLatin1(window.State().CategoryFolder()), folder);
        QCOMPARE(page.Title(), title);
        // The folder is the pane's root as well as its current folder, so the pane starts at the
        // top of the chosen category.
        QCOMPARE(page.Pane(PANE_DEVICE).RootFolder(), folder);
        QCOMPARE(page.Pane(PANE_DEVICE).CurrentFolder(), folder);
        QVERIFY(window.Button(id)->m_checked);
        QVERIFY(!window.Button(IDC_MP3)->m_checked);
        QVERIFY(window.PollTimerActive());
        // Back to MP3, which now works in the device root.
        Click(window, IDC_MP3);
        QCOMPARE(QByteArray(window.State().CategoryFolder()), QByteArray("\\"));
        QCOMPARE(page.Pane(PANE_DEVICE).CurrentFolder(), QStringLiteral("\\"));
        QCOMPARE(page.Title(), QStringLiteral("MP3"));
    }

    void cardChosenKeepsTheDevicePaneFolders() {
        // The fake answers for a storage only when it has free bytes, so without this the card
        // could not be chosen.
        m_link.cardFree = 1000000;
        CKivoTransferDlg& window = Open(true);
        CTransferFormView& page = *window.TransferPage();
        QTRY_VERIFY(page.DeviceIdle());
        PageControl<CSkinButton>(page, IDC_SD_CARD).click();
        QTRY_VERIFY(page.CardChosen() && page.DeviceIdle());
        QCOMPARE(page.Pane(PANE_DEVICE).CurrentFolder(), QStringLiteral("\\Storage Card\\"));
        Click(window, IDC_VIDEOS);
        // The chosen category is still recorded with its flash folder, while the pane below stays
        // on the card.
        QCOMPARE(QByteArray(window.State().CategoryFolder()),
                 QByteArray("\\My Flash Disk\\My Videos\\"));
        QCOMPARE(page.Pane(PANE_DEVICE).RootFolder(), QStringLiteral("\\Storage Card\\"));
        QCOMPARE(page.Pane(PANE_DEVICE).CurrentFolder(), QStringLiteral("\\Storage Card\\"));
    }

    void checkedButtonDoesNothing() {
        CKivoTransferDlg& window = Open(true);
        Click(window, IDC_MP3);
        // Choosing MP3 again from another category leads to the device root, so the unchanged
        // folder shows that a click on the checked button is ignored.
        QCOMPARE(QByteArray(window.State().CategoryFolder()), QByteArray("\\My Flash Disk\\MP3\\"));
        Click(window, IDC_ABOUT);
        QCOMPARE(window.CurrentPage(), PAGE_ABOUT);
        // Hidden by hand so that a click that did switch pages would show it again and be noticed.
        window.AboutPage()->hide();
        Click(window, IDC_ABOUT);
        QVERIFY(!window.AboutPage()->isVisible());
    }

    void aboutAndBackToTransfer() {
        CKivoTransferDlg& window = Open(false);
        Click(window, IDC_ABOUT);
        QVERIFY(window.AboutPage()->isVisible());
        QVERIFY(!window.TransferPage()->isVisible());
        QVERIFY(window.Button(IDC_ABOUT)->m_checked);
        QVERIFY(!window.Button(IDC_MP3)->m_checked);
        // A category button pressed on the About page has to bring back the transfer page as well
        // as choose its folder.
        Click(window, IDC_PICTURES);
        QCOMPARE(window.CurrentPage(), PAGE_TRANSFER);
        QVERIFY(window.TransferPage()->isVisible());
        QVERIFY(!window.AboutPage()->isVisible());
    }

    void selectPageButtonOutsideTheRangeChoosesMp3() {
        CKivoTransferDlg& window = Open(false);
        // The argument is a page number, not a control id. 6 and 9 lie outside the range and fall
        // back to MP3.
        window.SelectPageButton(6);
        window.SelectPageButton(9);
        QVERIFY(window.Button(IDC_MP3)->m_checked);
        // 3 lies inside the range but belongs to none of the buttons listed below, so MP3 is
        // unchecked and nothing takes its place.
        window.SelectPageButton(3);
        for (int id : {IDC_MP3, IDC_PICTURES, IDC_VIDEOS, IDC_CONTACTS, IDC_ONLINE, IDC_ABOUT}) {
            QVERIFY(!window.Button(id)->m_checked);
        }
    }

    void trayMenuTexts() {
        CKivoTransferDlg& window = Open(false);
        QMenu& menu = *window.TrayMenu();
        // The texts and the enabled state are brought up to date by this call, so it has to be
        // repeated after each change of the window.
        window.PrepareTrayMenu();
        QCOMPARE(FindMenuCommand(menu, ID_TRAY_SHOW)->text(), QStringLiteral("Hide Window"));
        QCOMPARE(FindMenuCommand(menu, ID_TRAY_EXIT)->text(), QStringLiteral("Exit"));
        QVERIFY(FindMenuCommand(menu, ID_TRAY_EXIT)->isEnabled());
        // A disabled transfer page must disable Exit in the tray menu too.
        window.TransferPage()->setEnabled(false);
        window.hide();
        window.PrepareTrayMenu();
        QCOMPARE(FindMenuCommand(menu, ID_TRAY_SHOW)->text(), QStringLiteral("Show Window"));
        QVERIFY(!FindMenuCommand(menu, ID_TRAY_EXIT)->isEnabled());
        // The same command hides or shows, depending on the window; here the window is hidden, so
        // it comes back.
        FindMenuCommand(menu, ID_TRAY_SHOW)->trigger();
        QVERIFY(window.isVisible());
    }

    void exitDisconnectsAndEnds() {
        CKivoTransferDlg& window = Open(true);
        QSignalSpy finished(&window, &QDialog::finished);
        // Exit from the tray takes the full way out: one disconnect, the poll timer stopped and
        // the dialog finished once.
        FindMenuCommand(*window.TrayMenu(), ID_TRAY_EXIT)->trigger();
        QCOMPARE(m_link.disconnects, 1);
        QVERIFY(!window.PollTimerActive());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toInt(), IDCANCEL);
    }

    void escapeAndCloseBoxKeepTheProgramRunning() {
        CKivoTransferDlg& window = Open(false);
        QSignalSpy finished(&window, &QDialog::finished);
        // Escape and closing would normally finish a QDialog. This window must keep running and
        // polling, so finished stays silent.
        QTest::keyClick(&window, Qt::Key_Escape);
        window.close();
        QCOMPARE(finished.size(), 0);
        QVERIFY(window.PollTimerActive());
        // The offscreen desktop has no tray: the window is minimised, never lost.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        QVERIFY(window.isVisible());
        QVERIFY(window.isMinimized());
    }

    void onlineAddressIsTheSetting() {
        CKivoTransferDlg& window = Open(false);
        // The address is a setting of the build, so the test compares with the macro instead of a
        // fixed text.
        QCOMPARE(window.OnlineAddress(), QUrl(QStringLiteral(KIVO_ONLINE_ADDRESS)));
    }

    void onlineOpensTheAddressOrShowsIt() {
        CKivoTransferDlg& window = Open(false);
        const QUrl address(QStringLiteral(KIVO_ONLINE_ADDRESS));
        {
            // The handler refers to this object, so it is taken off again before the block ends
            // and destroys it.
            CBrowser browser;
            QDesktopServices::setUrlHandler(address.scheme(), &browser, "Open");
            // Collects the message boxes shown while it lives. Each half of the test has its own,
            // so the lists do not mix.
            CSkinBoxAnswerer boxes;
            Click(window, IDC_ONLINE);
            QDesktopServices::unsetUrlHandler(address.scheme());
            QCOMPARE(browser.opened, QList<QUrl>{address});
            QVERIFY(boxes.shown.isEmpty());
        }
        // The offscreen desktop opens nothing: the address is shown to be copied.
        CSkinBoxAnswerer boxes;
        Click(window, IDC_ONLINE);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].caption, QStringLiteral("Kivo Online"));
        QCOMPARE(boxes.shown[0].text, address.toString());
        // The user is meant to copy the address from the box, so its text must be selectable.
        QVERIFY(boxes.shown[0].selectable);
        QVERIFY(window.isVisible());
    }

    void windowIsPlainCentredAndResizable() {
        CKivoTransferDlg& window = Open(false);
        QVERIFY(!window.isModal());
        QCOMPARE(window.windowModality(), Qt::NonModal);
        QVERIFY(window.windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(window.minimumSize(), QSize(675, 485));
        QCOMPARE(window.size(), window.minimumSize());
        // The smallest size equals the opening size, so the greatest must be larger for the window
        // to be resizable at all.
        QVERIFY(window.maximumSize().width() > 675 && window.maximumSize().height() > 485);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Halving odd sizes can shift the centre by a pixel in each direction, hence up to 2 in
        // sum.
        QVERIFY2((window.geometry().center() - screen.center()).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("window at %1,%2")
                                .arg(window.geometry().x())
                                .arg(window.geometry().y())));
    }

    void programRunsUntilExitWhateverHidesTheWindow() {
        m_link.deviceAnswers = true;
        // Its own window instead of Open(), because DoModal() below opens the window and blocks
        // until it ends.
        CKivoTransferDlg window(m_link);
        bool runningAfterClose = false;
        // Fires once the loop inside DoModal() runs, which is the only way to act on the window
        // while that call blocks.
        QTimer::singleShot(0, &window, [&] {
            window.close();
            window.hide();
            // The pause gives a program end set off by the close or the hide time to happen. It
            // would leave runningAfterClose false.
            QTimer::singleShot(50, &window, [&] {
                runningAfterClose = window.PollTimerActive() && m_link.disconnects == 0;
                // Ends DoModal(); without it the test would not get past that call.
                window.OnExit();
            });
        });
        QCOMPARE(window.DoModal(), IDCANCEL);
        QVERIFY(runningAfterClose);
        QVERIFY(!QApplication::quitOnLastWindowClosed());
        QCOMPARE(m_link.disconnects, 1);
        QVERIFY(window.isHidden());
    }

    void tabOrderFollowsTheWindow() {
        CKivoTransferDlg& window = Open(false);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.Button(IDC_MP3)->setFocus(Qt::TabFocusReason);
        QList<QWidget*> visited{QApplication::focusWidget()};
        // Tab goes round in a ring and the loop ends on returning to the first control. The limit
        // of 40 ends it when the ring never comes back there.
        for (int step = 0; step < 40; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == visited.first()) {
                break;
            }
            visited << QApplication::focusWidget();
        }
        // Contacts is missing because it is hidden, and a hidden control takes no focus.
        const QList<QWidget*> tabs{window.Button(IDC_MP3), window.Button(IDC_PICTURES),
                                   window.Button(IDC_VIDEOS), window.Button(IDC_ONLINE),
                                   window.Button(IDC_ABOUT)};
        QCOMPARE(visited.mid(0, 5), tabs);
        QCOMPARE(visited.last(), window.Button(IDC_EXIT));
        // What lies between the five tabs and Exit: of 12 controls visited, for example, the 6
        // from index 5 on.
        const QList<QWidget*> page = visited.mid(5, visited.size() - 6);
        QVERIFY(!page.isEmpty());
        for (QWidget* control : page) {
            QVERIFY2(window.TransferPage()->isAncestorOf(control),
                     control->metaObject()->className());
        }
        // Tab to Pictures and Space: the page changes and the focus is marked.
        window.Button(IDC_MP3)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(window.Button(IDC_PICTURES)->FocusMarkShown());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(window.Button(IDC_PICTURES)->m_checked);
    }

    void buttonsHaveAccessibleNames_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("MP3") << IDC_MP3 << "MP3";
        QTest::newRow("Pictures") << IDC_PICTURES << "Pictures";
        QTest::newRow("Videos") << IDC_VIDEOS << "Videos";
        // Contacts is hidden, yet it must have its name like the others.
        QTest::newRow("Contacts") << IDC_CONTACTS << "Contacts";
        QTest::newRow("Online") << IDC_ONLINE << "Kivo Online";
        QTest::newRow("About") << IDC_ABOUT << "About";
        QTest::newRow("Exit") << IDC_EXIT << "Exit";
    }
    void buttonsHaveAccessibleNames() {
        QFETCH(int, id);
        QFETCH(QString, name);
        CKivoTransferDlg& window = Open(false);
        QCOMPARE(AccessibleName(window.Button(id)), name);
    }

    void pageButtonsWithoutCaptionsHaveAccessibleNames() {
        // The page belongs to m_window, so the pointer stays good after the reference returned by
        // Open() is gone.
        CTransferFormView* page = Open(false).TransferPage();
        const std::pair<int, const char*> named[] = {
            {IDC_COPY_TO_DEVICE, "Copy to the device"},
            {IDC_COPY_TO_PC, "Copy to the PC"},
            {IDC_HDD, "HDD"},
            {IDC_SD_CARD, "SD Card"},
        };
        // The names are fixed texts here because these buttons show no caption a screen reader
        // could use.
        for (const auto& [id, name] : named) {
            QCOMPARE(AccessibleName(&PageControl<CSkinButton>(*page, id)),
                     QString::fromLatin1(name));
        }
    }

    void keyAfterABoxNeverEndsTheProgram_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("enter") << int(Qt::Key_Return);
    }
    void keyAfterABoxNeverEndsTheProgram() {
        QFETCH(int, key);
        CKivoTransferDlg& window = Open(true);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        CFileListCtrl& pane = PaneControl(*window.TransferPage(), PANE_PC);
        // The focus starts in the file list, so there is a definite place for it to return to
        // after the box.
        pane.setFocus();
        QTRY_VERIFY(pane.hasFocus());
        {
            // The user answers with the same key, then presses it once more.
            CSkinBoxAnswerer boxes([key](CSkinMessageBox& box) {
                // Goes to whatever has the focus in the box. Both keys are expected to answer No,
                // so the focus must start on that button.
                QTest::keyClick(box.focusWidget(), Qt::Key(key));
                QVERIFY(!box.isVisible());
            });
            // Returns when the answerer has pressed the key, so the box is closed before the focus
            // is checked.
            QCOMPARE(SkinMessageBox(QStringLiteral("Delete?"), QString(), MB_YESNO), IDNO);
            QCOMPARE(boxes.shown.size(), 1);
        }
        QTRY_VERIFY(pane.hasFocus());
        // If the focus fell to Exit when the box closed, the same key pressed again would end the
        // program.
        QVERIFY(!window.Button(IDC_EXIT)->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        // Gives an exit set off by the key time to take effect before the window is checked.
        QTest::qWait(50);
        QVERIFY(window.isVisible());
    }

    void helpAndVersionNeedNoDisplay_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("help") << "--help"
                              << "--screenshot <DIR>";
        QTest::newRow("version") << "--version"
                                 << "kivotransfer ";
    }
    void helpAndVersionNeedNoDisplay() {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        // A console without any display: the platform the window would need is missing.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(QLatin1String(name));
        }
        // Without DISPLAY the xcb platform cannot start, so a program that set up its window
        // system before reading the options would fail here.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(qEnvironmentVariable("KIVO_TEST_BINARY_DIR") +
                          QStringLiteral("/kivotransfer"),
                      {option});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QByteArray errors = program.readAllStandardError();
        // On failure the program's error output is the message, which tells why it did not print
        // the text.
        QVERIFY2(program.readAllStandardOutput().contains(expected.toUtf8()), errors.constData());
    }

    void screenshotModeSpeaksTheUserLanguage() {
        QTemporaryDir dir;
        // Runs the program in one language and returns its Pictures page. A run that fails or
        // takes too long gives a null image, which the caller checks for.
        const auto render = [&dir](const QString& locale) {
            QProcess program;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // LC_ALL overrides the other locale variables, so the language does not depend on the
            // machine's own settings.
            environment.insert(QStringLiteral("LC_ALL"), locale);
            environment.insert(QStringLiteral("LANG"), locale);
            program.setProcessEnvironment(environment);
            // One folder for each language, so the second run does not overwrite the pictures of
            // the first.
            const QString out = dir.filePath(locale);
            program.start(qEnvironmentVariable("KIVO_TEST_BINARY_DIR") +
                              QStringLiteral("/kivotransfer"),
                          {QStringLiteral("--screenshot"), out});
            const bool ran = program.waitForFinished(120000) && program.exitCode() == 0;
            return ran ? QImage(out + QStringLiteral("/main-pictures.png")) : QImage();
        };
        const QImage english = render(QStringLiteral("C.UTF-8"));
        const QImage german = render(QStringLiteral("de_DE.UTF-8"));
        QVERIFY(!english.isNull() && !german.isNull());
        // Against its demo device the program also shows the rename editor open.
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("C.UTF-8/transfer-rename.png"))));
        // The program's own demo device lets it show a copy and its boxes.
        for (const char* name : {"copy-in-progress.png", "copy-overwrite-question.png",
                                 "copy-cancel-question.png", "copy-failed.png"}) {
            QVERIFY2(QFile::exists(dir.filePath(QStringLiteral("C.UTF-8/") + QLatin1String(name))),
                     name);
        }
        // The tab captions differ ("Pictures" and "Bilder"), the background does not.
        const QRect tabs(0, 0, 675, 27);
        QVERIFY(english.copy(tabs) != german.copy(tabs));
        // A strip of the left margin, which ends at 60 where the page area begins. Equal pixels
        // here show that the difference above comes from the captions.
        QCOMPARE(english.copy(0, 300, 60, 100), german.copy(0, 300, 60, 100));
    }

    void screenshotsOfEveryPage() {
        QTemporaryDir temporary;
        // With the variable set, the pictures stay for a person to look at; otherwise they vanish
        // with the temporary folder.
        const QString dir = ScreenshotDir().isEmpty() ? temporary.path() : ScreenshotDir();
        // Uses the test's own link, unlike the run of the program above with its demo device. The
        // result lists the names of the files written.
        const QStringList written = RenderScreenshots(dir, m_link);
        for (const char* name :
             {"main-mp3.png", "main-pictures.png", "main-videos.png", "main-about.png",
              "main-contacts.png", "tray-menu.png", "box-yesno-exclamation.png"}) {
            QVERIFY2(written.contains(QLatin1String(name)), name);
        }
        // A page is drawn at the window's opening size, so the picture shows it whole.
        QCOMPARE(QImage(QDir(dir).filePath(QStringLiteral("main-about.png"))).size(),
                 QSize(675, 485));
    }
};

// Runs with a QApplication, which the widgets need.
QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"

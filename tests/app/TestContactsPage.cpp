// The contacts page against kivo-device and a vCard folder: its layout and
// option buttons, the policy each option runs, the outcome boxes, the refusals
// that leave both sides as they were, and the painted explanation.
#include "DeviceProcess.h"
#include "app/KivoApp.h"
#include "appcore/AppSettings.h"
#include "appcore/DeviceClient.h"
#include "appcore/PageRect.h"
#include "appcore/ResString.h"
#include "appcore/WindowMessage.h"
#include "appcore/WindowState.h"
#include "contacts/Contacts.h"
#include "resources/Resources.h"
#include "skin/SkinButton.h"
#include "skin/SkinContext.h"
#include "skin/SkinFont.h"
#include "skin/SkinMessageBox.h"
#include "transfer/TransferFormView.h"

#include <QtTest>
#include <fstream>
#include <functional>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Drives the contacts page with real clicks against a device process and a scratch vCard folder,
// then checks both sides through their files. init builds the state, device, settings and cards in
// that order, because each step uses the one before, and MakePage then creates a page that reads
// them. Sync clicks Start and runs the event loop until the state is no longer busy, while
// CBoxAnswerer closes the modal boxes that would otherwise hold the test up. The device client and
// the skin's language are global, so init sets them afresh for each test and each data row.
constexpr int kSyncTimeoutMs = 60000;
// The record field that a card's cell number ends up in, as the comparisons of the device's
// numbers rely on.
constexpr int kMobileField = 7;

// The name serves as FN and as the first of the five parts of N: Carl gives "N:Carl;;;;". Writing
// a card again with the same uid and another number is thus a change to one contact, not a new
// contact.
std::string Card(const std::string& uid, const std::string& name, const std::string& mobile) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nN:" + name +
           ";;;;\r\nTEL;TYPE=CELL:" + mobile + "\r\nEND:VCARD\r\n";
}

// Binary mode keeps the CRLF line ends, so results can be compared byte for byte. A file that
// cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held. The stream is a temporary, so it is closed, and its bytes written
// out, before the function returns.
void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Ends every skinned message box once it shows: questions with the answer
// given, the outcome box with OK. Keeps what each box said.
class CBoxAnswerer : public QObject {
public:
    // A filter on the application object sees the events of the widgets on this thread, so it
    // finds boxes that the page's code creates on its own stack and hands to nobody.
    CBoxAnswerer() { qApp->installEventFilter(this); }
    ~CBoxAnswerer() override { qApp->removeEventFilter(this); }

    // Read when the click is made, not when the box shows, so whileAsked can still change it.
    int answer = IDNO;
    // Runs while a question is open, before it is answered.
    std::function<void()> whileAsked;
    // Filled as boxes show, in that order. Sync compares its length before and after a run to tell
    // a new message from an old one.
    QStringList messages;

protected:
    // Answers false in all cases, so the box still handles its own Show event, which activates it
    // and sets its focus.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<CSkinMessageBox*>(watched);
        if (box == nullptr || event->type() != QEvent::Show) {
            return false;
        }
        messages << box->m_message;
        // The bit also decides which buttons exist to be clicked: Yes and No are shown with it,
        // while OK is shown only for a box with neither two-button flag.
        const bool question = (box->m_flags & MB_YESNO) != 0;
        // The box lives on the stack of the call that opened it and may be gone when the timer
        // fires; the guarded pointer is then null.
        QPointer<CSkinMessageBox> open(box);
        // exec() shows the box before it enters its event loop. The click waits for the next turn
        // of the loop, so it ends a box that is already running.
        QTimer::singleShot(0, this, [this, open, question] {
            if (question && whileAsked) {
                whileAsked();
            }
            if (open) {
                QTest::mouseClick(open->Button(question ? answer : IDOK), Qt::LeftButton);
            }
        });
        return false;
    }
};

// A page whose worker thread cannot be started.
class CNoThreadPage : public CContactsFormView {
public:
    CNoThreadPage(CWindowState& state, dtp::CDtpClient* client)
        : CContactsFormView(state, client) {}

protected:
    // Drops the work and throws the error that std::thread's constructor gives when the system has
    // no thread to spare, so the page meets the failure where it would really occur.
    void StartWorker(std::function<void()>) override {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "starting the synchronisation");
    }
};

// A window that keeps the progress the device client reports.
class CProgressLog : public QObject {
public:
    // The lParam of each progress message in order of arrival. The log outlives single tests, so a
    // test that reads it clears it first.
    QList<LPARAM> percents;

protected:
    // Window messages arrive as Qt events of a registered type, and the cast below holds only
    // after that check. Messages other than progress are taken and dropped, as a window with no
    // interest in them would do.
    bool event(QEvent* event) override {
        if (event->type() != CWindowMessageEvent::EventType()) {
            return QObject::event(event);
        }
        const auto& message = static_cast<const CWindowMessageEvent&>(*event);
        if (message.message == WM_TRANSFER_PROGRESS) {
            percents << message.lParam;
        }
        return true;
    }
};

} // namespace

// The fixture shared by the tests. Pages are locals of the test functions, so they are gone before
// cleanup stops the device and before init replaces the state they refer to.
class TestContactsPage : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceProcess> m_device;
    // Pages hold a reference to it, so it must outlive each page made from it.
    std::unique_ptr<CWindowState> m_state;
    fs::path m_vdir;
    // Owned through a plain pointer: made in init and deleted in cleanup, which also takes its
    // filter off the application.
    CBoxAnswerer* m_boxes = nullptr;
    CProgressLog m_progress;

    // The device's folder as this machine sees it. Tests read and prepare the contact store there
    // directly, without going through the client under test.
    fs::path Pim() const { return m_device->Folder() / "My Flash Disk" / "PIM"; }
    fs::path Store() const { return Pim() / "Contacts.pcd"; }

    // The client is global and may still be connected to an earlier process, so it is closed
    // before it connects to the new one. The options go to the device process as its command line.
    void StartDevice(const std::vector<std::string>& options = {}) {
        m_device = std::make_unique<DeviceProcess>(options);
        QVERIFY(m_device->Ready());
        g_deviceClient.Close();
        QVERIFY(g_deviceClient.Connect());
    }

    // Clicks Start and waits for the outcome box to be closed; its text.
    QString Sync(CContactsFormView& page) {
        // With the count taken first, a run that shows no box gives an empty string, not the text
        // of an earlier run. When a question came before the outcome, last() is the outcome.
        const qsizetype before = m_boxes->messages.size();
        page.startButton.click();
        // Waiting this way keeps events flowing, which the boxes and their delayed clicks need; a
        // blocking wait would leave them unanswered.
        if (!QTest::qWaitFor([&] { return !m_state->Busy(); }, kSyncTimeoutMs)) {
            return QStringLiteral("(still running)");
        }
        return m_boxes->messages.size() > before ? m_boxes->messages.last() : QString();
    }

    // Keys come in the order the store holds them, so the result also shows the sort order.
    // Numbers are appended in step: mobiles[i] belongs to the key at i.
    std::vector<std::string> DeviceKeys(std::vector<std::string>* mobiles = nullptr) const {
        contacts::CContactList list;
        list.Load(Store().string());
        std::vector<std::string> keys;
        for (int i = 0; i < list.Size(); ++i) {
            keys.push_back(list.At(i)->Key());
            if (mobiles) {
                mobiles->push_back(list.At(i)->Field(kMobileField).Text());
            }
        }
        return keys;
    }

    // Takes a page of a derived class, or makes a plain one when given none. Showing it matters to
    // the tests, since isVisible is false for the children of a hidden page.
    std::unique_ptr<CContactsFormView> MakePage(std::unique_ptr<CContactsFormView> page = {}) {
        if (!page) {
            page = std::make_unique<CContactsFormView>(*m_state, &g_deviceClient);
        }
        page->OnInitialUpdate();
        page->show();
        return page;
    }

private slots:
    void init() {
        m_state = std::make_unique<CWindowState>();
        // The language is a static of CSkinContext, so without this a Japanese data row would
        // carry over into the next test.
        CSkinContext::SetLanguageId(0x0409);
        contacts::SetContactCodePage(1252);
        // The device comes before the folders because the scratch directory is asked of it.
        StartDevice();
        const fs::path scratch = m_device->Scratch("page");
        qputenv("TMPDIR", (scratch / "tmp").c_str());
        fs::create_directories(scratch / "tmp");
        qunsetenv("XDG_RUNTIME_DIR");
        // Set before DefaultFile is called below, which builds its path from this variable; the
        // vCard folder would otherwise be written to the user's own settings.
        qputenv("XDG_CONFIG_HOME", (scratch / "config").c_str());
        m_vdir = scratch / "book";
        fs::create_directories(m_vdir);
        QSettings(CAppSettings::DefaultFile(), QSettings::IniFormat)
            .setValue(QStringLiteral("Contacts/VCardFolder"),
                      QString::fromStdString(m_vdir.string()));
        // The cards are written in reverse key order, and bob is in lower case on purpose: by
        // bytes 'b' (0x62) sorts after 'C' (0x43), so only an order that ignores case gives Alice,
        // bob, Carl.
        WriteAll(m_vdir / "z.vcf", Card("uid-carl", "Carl", "+49 111"));
        WriteAll(m_vdir / "y.vcf", Card("uid-bob", "bob", "+49 222"));
        WriteAll(m_vdir / "x.vcf", Card("uid-alice", "Alice", "+49 333"));
        m_boxes = new CBoxAnswerer;
        g_deviceClient.SetTargetWindow(&m_progress);
    }

    // Runs after a failed test too. The client lets go of m_progress here, and init names it again
    // once the next device is connected.
    void cleanup() {
        delete m_boxes;
        g_deviceClient.SetTargetWindow(nullptr);
        m_device.reset();
    }

    void initialUpdateLaysOutThePage() {
        auto page = MakePage();
        // The expected places are given in the main window's coordinates, while a control's
        // geometry is relative to the page. With a page that starts at 60, Start would be at x =
        // 283 - 60 = 223.
        const int left = m_state->PageArea().left;
        const int top = m_state->PageArea().top;
        QCOMPARE(page->startButton.geometry(), QRect(283 - left, 372 - top, 98, 32));
        QCOMPARE(page->startButton.m_caption, QStringLiteral("Start"));
        // m_style is a plain int and QCOMPARE wants both sides of one type, hence the cast of the
        // enumerator.
        QCOMPARE(page->startButton.m_style, int(SKIN_PUSH));
        QCOMPARE(page->notSyncButton.geometry(), QRect(100 - left, 290 - top, 14, 14));
        QCOMPARE(page->rePdaButton.geometry(), QRect(100 - left, 326 - top, 14, 14));
        QCOMPARE(page->rePcButton.geometry(), QRect(100 - left, 344 - top, 21, 21));
        for (CSkinButton* option : {&page->notSyncButton, &page->rePdaButton, &page->rePcButton}) {
            QCOMPARE(option->m_bmpNormal, int(IDB_OPTION_NORMAL));
            QCOMPARE(option->m_bmpChecked, int(IDB_OPTION_CHECKED));
            QCOMPARE(option->m_style, int(SKIN_TOGGLE));
        }
        // The fresh settings file names no policy, so the first option is the one checked.
        QVERIFY(page->notSyncButton.m_checked);
        QVERIFY(page->notSyncButton.isVisible() && page->rePdaButton.isVisible());
        // The third option is laid out and takes part in the choice, but is not shown to the user.
        QVERIFY(!page->rePcButton.isVisible());
        QVERIFY(!page->exitButton.isVisible());
    }

    void optionClicksKeepExactlyOneChecked() {
        auto page = MakePage();
        // Reads the buttons anew on each call, so one lambda serves for all the steps below.
        const auto checked = [&] {
            return QList<bool>{page->notSyncButton.m_checked, page->rePdaButton.m_checked,
                               page->rePcButton.m_checked};
        };
        page->rePdaButton.click();
        QCOMPARE(checked(), (QList<bool>{false, true, false}));
        // A second click on the checked option must not uncheck it, unlike an ordinary toggle.
        page->rePdaButton.click();
        QCOMPARE(checked(), (QList<bool>{false, true, false}));
        // This button is hidden, so the handler is called with it directly.
        page->OnOptionClick(page->rePcButton);
        QCOMPARE(checked(), (QList<bool>{false, false, true}));
        QCOMPARE(page->CheckedOption(), 2);
        // Calling the handler directly passes by the disabled state of the buttons, so this tests
        // the handler's own check for a busy program.
        m_state->SetBusy(true);
        page->OnOptionClick(page->notSyncButton);
        QCOMPARE(checked(), (QList<bool>{false, false, true}));
        m_state->SetBusy(false);
        // Option numbers are the buttons' positions in the list above: 0 keeps both sides, 1
        // replaces on the device, 2 replaces on the desktop.
        QCOMPARE(CContactsFormView::PolicyOfOption(0), int(contacts::ConflictNotSync));
        QCOMPARE(CContactsFormView::PolicyOfOption(1), int(contacts::ConflictReplacePDA));
        QCOMPARE(CContactsFormView::PolicyOfOption(2), int(contacts::ConflictReplacePC));
    }

    void firstSyncSendsTheFolderInKeyOrder() {
        auto page = MakePage();
        QCOMPARE(Sync(*page), QStringLiteral("Synchronization was successful.\n\n"
                                             "Device: 3 added, 0 updated, 0 deleted; "
                                             "desktop: 0 added, 0 updated, 0 deleted."));
        QCOMPARE(DeviceKeys(), (std::vector<std::string>{"Alice", "bob", "Carl"}));
        // With nothing deleted the list of deleted items is still created, with no bytes in it.
        QVERIFY(fs::exists(Pim() / "ConDeletedItems.dat"));
        QCOMPARE(fs::file_size(Pim() / "ConDeletedItems.dat"), std::uintmax_t(0));
        QVERIFY(page->startButton.isEnabled() && page->rePdaButton.isEnabled());
        // The page's option field holds the choice the run was started with.
        QCOMPARE(page->option, 0);
    }

    // Each row says which number either side holds after the second synchronisation. The three
    // pairs differ, (555, 999), (999, 999) and (555, 555), so two policies taken for one another
    // would show.
    void eachOptionRunsItsPolicy_data() {
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("deviceMobile");
        QTest::addColumn<QString>("folderMobile");
        // Carl's number changed on both sides after the first synchronisation.
        QTest::newRow("notsync: both keep theirs") << 0 << "+49 555"
                                                   << "+49 999";
        QTest::newRow("rePDA: the device takes the folder's") << 1 << "+49 999"
                                                              << "+49 999";
        QTest::newRow("rePC: the folder takes the device's") << 2 << "+49 555"
                                                             << "+49 555";
    }

    // The first synchronisation gives both sides a common state. Only after it do two different
    // edits of Carl count as a conflict, which the second run settles by the chosen option.
    void eachOptionRunsItsPolicy() {
        QFETCH(int, option);
        QFETCH(QString, deviceMobile);
        QFETCH(QString, folderMobile);
        auto page = MakePage();
        QVERIFY(Sync(*page).startsWith(QStringLiteral("Synchronization was successful.")));
        const std::string carl = ReadAll(m_vdir / "z.vcf");
        // The uid stays the same, so the folder side sees Carl changed, not one contact deleted
        // and another added.
        WriteAll(m_vdir / "z.vcf", Card("uid-carl", "Carl", "+49 999"));
        contacts::CContactList list;
        QVERIFY(list.Load(Store().string()));
        // The device's side of the conflict is made by rewriting its store file, between two runs
        // while no synchronisation uses it.
        list.At(list.FindByKey("Carl"))->Field(7).SetText("+49 555");
        QVERIFY(list.Save(Store().string()));

        page->OnOptionClick(option == 0   ? page->notSyncButton
                            : option == 1 ? page->rePdaButton
                                          : page->rePcButton);
        QVERIFY(Sync(*page).startsWith(QStringLiteral("Synchronization was successful.")));
        QCOMPARE(page->option, option);
        std::vector<std::string> mobiles;
        QCOMPARE(DeviceKeys(&mobiles), (std::vector<std::string>{"Alice", "bob", "Carl"}));
        // Index 2 is Carl only because the line above has just confirmed the order Alice, bob,
        // Carl.
        QCOMPARE(QString::fromStdString(mobiles[2]), deviceMobile);
        // Looks for the number alone, since a card written back by the synchronisation need not
        // have the same layout as the one made here.
        QVERIFY(ReadAll(m_vdir / "z.vcf").find(folderMobile.toStdString()) != std::string::npos);
    }

    // The device starts with a store that carries the identifier of some other address book. The
    // synchronisation then asks before it goes on, and No must leave the files of both sides as
    // they were.
    void noToTheNewPcQuestionChangesNothing() {
        contacts::CContactList list;
        auto record = std::make_unique<contacts::CContactRecord>();
        record->Field(0).SetText("Dora");
        record->SetIdentifier(std::string(48, 'o') + "another-address-book");
        list.Add(std::move(record));
        // The device is fresh and no synchronisation has made this folder yet, so saving the store
        // needs it created.
        fs::create_directories(Pim());
        QVERIFY(list.Save(Store().string()));
        // Byte copies taken before the run; comparing contacts alone would not notice a file
        // rewritten with equal content.
        const std::string store = ReadAll(Store());
        const std::string carl = ReadAll(m_vdir / "z.vcf");

        auto page = MakePage();
        // Option clicks while the synchronisation runs change nothing.
        m_boxes->whileAsked = [&] {
            // These checks run inside the box's event loop, with the synchronisation still waiting
            // for its answer.
            QVERIFY(m_state->Busy());
            QVERIFY(!page->rePdaButton.isEnabled() && !page->startButton.isEnabled());
            page->OnOptionClick(page->rePdaButton);
            QVERIFY(page->notSyncButton.m_checked && !page->rePdaButton.m_checked);
        };
        m_boxes->answer = IDNO;
        // Just the first line is compared, since the reason for the failure may follow it.
        QCOMPARE(Sync(*page).section(u'\n', 0, 0), QStringLiteral("Synchronization failed."));
        // Two boxes: the question, then the outcome.
        QCOMPARE(m_boxes->messages.size(), 2);
        QVERIFY(m_boxes->messages[0].startsWith(QStringLiteral("Your mobile device")));
        QCOMPARE(ReadAll(Store()), store);
        QVERIFY(!fs::exists(Pim() / "ConDeletedItems.dat"));
        QCOMPARE(ReadAll(m_vdir / "z.vcf"), carl);
        // Counts the folder's entries: still the three cards from init, so Dora was not copied
        // over and no temporary file stayed behind.
        QCOMPARE(std::distance(fs::directory_iterator(m_vdir), fs::directory_iterator()), 3);
        QVERIFY(!m_state->Busy());
        QVERIFY(page->startButton.isEnabled());
    }

    void unpluggedDeviceFailsAndLaterTransfersRunInWorkerMode() {
        auto page = MakePage();
        // The device goes away after the page was built, so the page itself has no earlier sign of
        // it. Either message is accepted below, whether the loss is met before the run or during
        // it.
        m_device->Stop();
        const QString said = Sync(*page);
        QVERIFY2(said.startsWith(QStringLiteral("Synchronization failed.")) ||
                     said.startsWith(QStringLiteral("Device isn't connected.")),
                 qPrintable(said));
        QVERIFY(!m_state->Busy());
        QVERIFY(page->startButton.isEnabled() && page->notSyncButton.isEnabled());
        QCOMPARE(ReadAll(m_vdir / "z.vcf"), Card("uid-carl", "Carl", "+49 111"));

        // A slow link: a transfer in worker mode returns long before it ends.
        StartDevice({"--speed", "2000000"});
        const fs::path file = m_device->Scratch("local") / "song.mp3";
        WriteAll(file, std::string(4000000, 'k'));
        // Progress from the synchronisation above could already end in 100 and would pass for the
        // upload's own.
        m_progress.percents.clear();
        // Upload has to come back while the transfer is still under way. Were the client left
        // waiting for each transfer after the failed run, this call would return with the file
        // complete.
        QVERIFY(g_deviceClient.Upload(file.c_str(), "\\My Flash Disk\\song.mp3",
                                      dtp::TRANSMIT_REPLACE));
        // No progress at all is fine here, since its events may not have been delivered yet; 100
        // would mean the call had waited for the end.
        QVERIFY(m_progress.percents.isEmpty() || m_progress.percents.last() < 100);
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_progress.percents.isEmpty() && m_progress.percents.last() == 100, kSyncTimeoutMs);
    }

    void aWorkerThatCannotStartLeavesThePageUsable() {
        // The page is built here and handed to MakePage, so it goes through the same set-up as an
        // ordinary one.
        auto page = MakePage(std::make_unique<CNoThreadPage>(*m_state, &g_deviceClient));
        const QString said = Sync(*page);
        QVERIFY2(said.startsWith(QStringLiteral("Synchronization failed.\n\n")), qPrintable(said));
        QVERIFY(!m_state->Busy());
        QVERIFY(page->startButton.isEnabled() && page->rePdaButton.isEnabled());
        // Without a worker nothing of the synchronisation may have run, so the fresh device still
        // has no store.
        QVERIFY(!fs::exists(Store()));
    }

    void explanationTextsAndFonts_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("pageLeft");
        QTest::addColumn<QList<int>>("heights"); // title, large, small
        QTest::addColumn<bool>("split");
        QTest::newRow("English") << 0x0409 << 60 << QList<int>{18, 20, 16} << false;
        QTest::newRow("Japanese") << 0x0411 << 60 << QList<int>{16, 18, 14} << false;
        // A page starting at -300 pushes its texts right: the explanation begins at 100 + 300 =
        // 400 and has 530 - 400 = 130 pixels left, against 490 on a page starting at 60.
        QTest::newRow("narrow page") << 0x0409 << -300 << QList<int>{18, 20, 16} << true;
    }

    void explanationTextsAndFonts() {
        QFETCH(int, language);
        QFETCH(int, pageLeft);
        QFETCH(QList<int>, heights);
        QFETCH(bool, split);
        CSkinContext::SetLanguageId(LANGID(language));
        PageRect area = PageRect::OfClient(675, 485);
        // Only the left edge is replaced. The area has to be set before MakePage, because the page
        // is laid out from it.
        area.left = pageLeft;
        m_state->SetPageArea(area);
        const int top = area.top;
        auto page = MakePage();
        const bool japanese = language == 0x0411;
        for (const SkinFontSpec& font : {page->TitleFont(), page->LargeFont(), page->SmallFont()}) {
            QCOMPARE(font.face, QStringLiteral("Ms Sans Serif"));
            QCOMPARE(font.weight, FW_BOLD);
            QCOMPARE(font.shiftJis, japanese);
        }
        QCOMPARE((QList<int>{page->TitleFont().height, page->LargeFont().height,
                             page->SmallFont().height}),
                 heights);

        const QList<PageText> texts = page->PaintedTexts();
        QCOMPARE(texts[0].text, QStringLiteral("Contacts"));
        QCOMPARE(texts[0].rect, QRect(98 - pageLeft, 130 - top, 85, 22));
        // The width is worked out from a fixed right edge: wherever the text begins, it ends at
        // 530 in page coordinates.
        QCOMPARE(texts[1].rect, QRect(100 - pageLeft, 165 - top, 530 - (100 - pageLeft), 23));
        QCOMPARE(texts[1].colour, QColor(Qt::white));
        QCOMPARE(texts[1].font, page->LargeFont());
        QCOMPARE(texts[2].font, page->SmallFont());
        // The explanation names the folder it synchronises with.
        QCOMPARE(texts[3].text, QDir::toNativeSeparators(QString::fromStdString(m_vdir.string())));
        const QString option =
            QStringLiteral("Use the items on desktop to replace mobile device's");
        if (split) {
            QCOMPARE(texts.size(), 10);
            // The option's text has 51 characters, so left(60) is all of it and mid(60) is empty.
            // The second part still takes its own entry in the list, which makes ten texts instead
            // of nine.
            QCOMPARE(texts[8].text, option.left(60));
            QCOMPARE(texts[8].rect.topLeft(), QPoint(120 - pageLeft, 325 - top));
            QCOMPARE(texts[9].text, option.mid(60));
            QCOMPARE(texts[9].rect.topLeft(), QPoint(118 - pageLeft, 348 - top));
            // QRect::right() is left + width - 1, so 529 stands for a text area that ends at 530.
            QCOMPARE(texts[9].rect.right(), 529);
        } else {
            QCOMPARE(texts.size(), 9);
            QCOMPARE(texts[8].text, option);
            QCOMPARE(texts[8].rect.topLeft(), QPoint(118 - pageLeft, 325 - top));
            QCOMPARE(texts[8].rect.right(), 534);
        }
    }

    // The middle of the ink of the first text that labels `option`.
    static QPoint LabelOf(const CContactsFormView& page, int option) {
        for (const PageText& text : page.PaintedTexts()) {
            if (text.option == option) {
                // The text's rectangle can be wider than its words, so its centre might miss them.
                // The bounding rectangle is measured with the painted font and alignment, and a
                // click in its middle lands on the label.
                return QFontMetrics(CreateSkinFont(text.font))
                    .boundingRect(text.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                                  text.text)
                    .center();
            }
        }
        // The point (0, 0) when no painted text belongs to the option.
        return {};
    }

    // In a grown window the page keeps its skin layout, centred: the controls and
    // the painted labels move by the same offset, and a label's click follows it.
    void grownPageCentresItsContent() {
        auto page = MakePage();
        const QPoint startAt = page->startButton.pos();
        // Taken before the page grows, so the clicks below can try both the old place and the new
        // one.
        const QPoint labelAt = LabelOf(*page, 1);
        page->resize(page->size() + QSize(400, 300));
        // Half of the growth on each axis: 400 / 2 = 200 and 300 / 2 = 150.
        const QPoint offset(200, 150);
        QCOMPARE(page->startButton.pos(), startAt + offset);
        // The label's old place must no longer choose anything, or the clickable area would have
        // stayed behind when the painting moved.
        QTest::mouseClick(page.get(), Qt::LeftButton, {}, labelAt);
        QCOMPARE(page->CheckedOption(), 0);
        QTest::mouseClick(page.get(), Qt::LeftButton, {}, labelAt + offset);
        QCOMPARE(page->CheckedOption(), 1);
        page->resize(page->size() - QSize(400, 300));
        // The offset has to follow from the current size; one added up over resizes could leave
        // the button off its first place.
        QCOMPARE(page->startButton.pos(), startAt);
    }

    void labelsChooseTheirOptionAndTheChoiceIsRemembered() {
        auto page = MakePage();
        QVERIFY(page->notSyncButton.m_checked);
        QTest::mouseClick(page.get(), Qt::LeftButton, {}, LabelOf(*page, 1));
        QCOMPARE(page->CheckedOption(), 1);
        // A new settings object reads the choice from the file, so it was stored on the click
        // itself and not when the page closes.
        QCOMPARE(CAppSettings().ContactsOption(), 1);
        // Space beside a label chooses nothing.
        QTest::mouseClick(page.get(), Qt::LeftButton, {}, QPoint(page->width() - 2, 2));
        QCOMPARE(page->CheckedOption(), 1);
        // A second page, made while the first is open, can learn the choice only through the
        // settings.
        QCOMPARE(MakePage()->CheckedOption(), 1);

        m_state->SetBusy(true);
        QTest::mouseClick(page.get(), Qt::LeftButton, {}, LabelOf(*page, 0));
        // While the program is busy, a label is refused just as its button is.
        QCOMPARE(page->CheckedOption(), 1);
        m_state->SetBusy(false);
        QTest::mouseClick(page.get(), Qt::LeftButton, {}, LabelOf(*page, 0));
        QCOMPARE(page->CheckedOption(), 0);
        QCOMPARE(MakePage()->CheckedOption(), 0);

        // The settings file is the user's too: an option the page does not offer,
        // or a name it does not know, gives the first option.
        for (const char* stored : {"rePC", "replace-all", ""}) {
            QSettings(CAppSettings::DefaultFile(), QSettings::IniFormat)
                .setValue(QStringLiteral("Contacts/Policy"), QString::fromLatin1(stored));
            // The value rePC names the hidden third option: starting with it would leave no
            // visible option checked, so the first is used.
            QCOMPARE(MakePage()->CheckedOption(), 0);
        }
        QSettings(CAppSettings::DefaultFile(), QSettings::IniFormat)
            .setValue(QStringLiteral("Contacts/Policy"), QStringLiteral("REPDA"));
        // The stored name is matched without regard to case.
        QCOMPARE(MakePage()->CheckedOption(), 1);
    }

    void noTextOfThePageIsCutShort() {
        auto page = MakePage();
        const QList<PageText> texts = page->PaintedTexts();
        for (const PageText& text : texts) {
            // Measured with the font that is really created, which may be a substitute for the
            // skin's face and have other widths.
            QVERIFY2(QFontMetrics(CreateSkinFont(text.font)).horizontalAdvance(text.text) <=
                         text.rect.width(),
                     qPrintable(text.text));
        }
        // The conflict explanation goes on in the blank line below it, whole.
        QCOMPARE(QString(texts[5].text + u' ' + texts[6].text).trimmed(),
                 LoadResString(IDS_CONFLICT_EXPLAIN));
        // Guards against a misspelling in the resource text reaching the screen.
        QVERIFY(!texts[2].text.contains(QStringLiteral("moblie")));
    }

    void theMainWindowOffersTheContactsButtonWhenAsked() {
        // Listed from left to right as the tabs stand in the window; the comparison of neighbours
        // below depends on this order.
        const int tabs[] = {IDC_MP3, IDC_PICTURES, IDC_VIDEOS, IDC_CONTACTS, IDC_ONLINE, IDC_ABOUT};
        for (bool offer : {false, true}) {
            CKivoTransferDlg window(g_deviceClient, &g_deviceClient);
            // The offer is made before OnInitDialog, so the window already knows of it when it
            // sets up its tabs.
            window.OfferContactsPage(offer);
            window.OnInitDialog();
            window.show();
            CSkinButton* contactsButton = window.Button(IDC_CONTACTS);
            QCOMPARE(contactsButton->isVisible(), offer);
            QList<CSkinButton*> shown;
            for (int id : tabs) {
                if (window.Button(id)->isVisible()) {
                    shown << window.Button(id);
                }
            }
            QCOMPARE(shown.size(), offer ? 6 : 5);
            // Every tab's caption ends before the next tab's opaque part
            // begins (its slanted corner is transparent for up to 28 pixels), and
            // the tab to the right lies on top.
            constexpr int kSlantedCorner = 28;
            for (qsizetype at = 0; at + 1 < shown.size(); ++at) {
                // Uses the caption font the button itself reports, so a change to the skin's fonts
                // is measured here as well.
                const int caption = QFontMetrics(CreateSkinFont(shown[at]->CaptionFont()))
                                        .horizontalAdvance(shown[at]->m_caption);
                // The caption is centred, so it ends at half the sum of both widths. A tab at 100,
                // 90 wide with a caption of 40, ends its words at 100 + 65 = 165; the next tab may
                // then start no further left than 137.
                const int captionRight = shown[at]->x() + (shown[at]->width() + caption) / 2;
                QVERIFY2(captionRight <= shown[at + 1]->x() + kSlantedCorner,
                         qPrintable(shown[at]->m_caption));
                // Siblings are painted in the order of the child list, so a later index means
                // lying on top.
                QVERIFY(window.children().indexOf(shown[at + 1]) >
                        window.children().indexOf(shown[at]));
            }
            QVERIFY(shown.first()->x() >= 60 && shown.last()->geometry().right() < window.width());
            if (offer) {
                // The visit to the videos page that follows shows that the contacts page gives way
                // to another again.
                contactsButton->click();
                QVERIFY(window.ContactsPage()->isVisible());
                window.Button(IDC_VIDEOS)->click();
                QVERIFY(window.TransferPage()->isVisible());
                QCOMPARE(window.TransferPage()->Title(), QStringLiteral("Videos"));
            }
            window.OnExit();
        }
    }
};

// Supplies the main function with a QApplication, which the widgets and the event filter on qApp
// need. The generated moc source is included below it because the Q_OBJECT class is defined in
// this source file, not in a header.
QTEST_MAIN(TestContactsPage)
#include "TestContactsPage.moc"

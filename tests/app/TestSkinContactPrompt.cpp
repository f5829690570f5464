// Tests of the sync job's prompt in skinned message boxes: the box shown for each
// question, on the user-interface thread, and the answer reaching a caller on the
// sync worker's thread.
#include "SkinBoxAnswerer.h"
#include "contactspage/SkinContactPrompt.h"
#include "resources/Resources.h"
#include "skin/SkinMessageBox.h"

#include <QtTest>
#include <functional>
#include <future>
#include <optional>

namespace {

// Runs work on another thread while this thread handles events, as the sync
// worker runs beside the windows; its result, or nothing when it did not end in time.
template <typename Result>
std::optional<Result> OnWorker(const std::function<Result()>& work) {
    // The async policy forces a real second thread. A deferred task would never report ready to
    // the loop below, since it runs only when its result is asked for.
    auto done = std::async(std::launch::async, work);
    QElapsedTimer clock;
    clock.start();
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        if (clock.elapsed() > 10000) {
            return std::nullopt;
        }
        // The box has to open on this thread while the worker waits for the answer, so events must
        // be handled here; a plain wait would leave both threads waiting for each other.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done.get();
}

} // namespace

// Each slot sets up an answerer, lets the prompt open its box, and then reads from the answerer
// what was shown and on which thread.
class TestSkinContactPrompt : public QObject {
    Q_OBJECT
private slots:
    void newPcAnswerReachesTheWorker_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("answer");
        QTest::newRow("Yes") << IDYES << false << true;
        QTest::newRow("No") << IDNO << false << false;
        // The button value 0 is not used in this row, because the escape flag selects PressEscape
        // instead. Escape must count as No.
        QTest::newRow("Escape") << 0 << true << false;
    }
    void newPcAnswerReachesTheWorker() {
        QFETCH(int, button);
        QFETCH(bool, escape);
        QFETCH(bool, answer);
        // Must exist before the question is asked: asking returns only once the box has been
        // answered.
        CSkinBoxAnswerer answerer(escape ? CSkinBoxAnswerer::PressEscape()
                                         : CSkinBoxAnswerer::Click(button));
        CSkinContactPrompt prompt;
        const std::optional<bool> got =
            OnWorker<bool>([&prompt] { return prompt.AskContinueWithNewPc(); });
        // Checked before the optional is dereferenced; a failed QVERIFY2 leaves the slot at once.
        QVERIFY2(got.has_value(), "the worker still waits for its answer");
        QCOMPARE(*got, answer);
        // Exactly one box also guarantees that first() below has an element to return.
        QCOMPARE(answerer.shown.size(), 1);
        const ShownSkinBox& box = answerer.shown.first();
        QVERIFY(box.onUiThread);
        QCOMPARE(box.caption, QStringLiteral("Kivo Transfer"));
        QCOMPARE(box.text, QString::fromUtf8(contacts::NEW_PC_QUESTION_TEXT.data(),
                                             qsizetype(contacts::NEW_PC_QUESTION_TEXT.size())));
        QVERIFY(box.yesNoShown);
        QVERIFY(!box.okShown);
        QCOMPARE(box.background, int(IDB_BOX_QUESTION));
    }

    void newPcAskedOnTheUiThreadItself() {
        CSkinBoxAnswerer answerer(CSkinBoxAnswerer::Click(IDYES));
        CSkinContactPrompt prompt;
        // No worker here: a blocking hand-over to the thread that is already running would never
        // return, so the prompt has to cope with being called on the window thread.
        QVERIFY(prompt.AskContinueWithNewPc());
        QCOMPARE(answerer.shown.size(), 1);
    }

    void desktopMessageHoldsTheWorkerUntilClosed() {
        CSkinBoxAnswerer answerer(CSkinBoxAnswerer::Click(IDOK));
        CSkinContactPrompt prompt;
        const std::optional<bool> got = OnWorker<bool>([&prompt] {
            prompt.ReportDesktopUnavailable();
            // The report has no result of its own; the value only tells OnWorker's caller that the
            // call came back after the box was closed.
            return true;
        });
        QVERIFY2(got.has_value(), "the worker still waits for the message to close");
        QCOMPARE(answerer.shown.size(), 1);
        const ShownSkinBox& box = answerer.shown.first();
        QVERIFY(box.onUiThread);
        QCOMPARE(box.caption, QStringLiteral("Kivo Transfer"));
        QCOMPARE(box.text, QString::fromUtf8(contacts::DESKTOP_UNAVAILABLE_TEXT.data(),
                                             qsizetype(contacts::DESKTOP_UNAVAILABLE_TEXT.size())));
        QVERIFY(box.okShown);
        QVERIFY(!box.yesNoShown);
        // The message differs from the question in both its buttons and its background: OK with
        // the hand picture, not Yes and No with the question picture.
        QCOMPARE(box.background, int(IDB_BOX_HAND));
    }
};

QTEST_MAIN(TestSkinContactPrompt)
#include "TestSkinContactPrompt.moc"

// Tests of the sync job's prompt in skinned message boxes: the box shown for each
// question, on the user-interface thread, and the answer reaching a caller on the
// sync worker's thread.
#include "AppCore.h"
#include "Resources.h"
#include "Skin.h"
#include "SkinContactPrompt.h"

#include <QtTest>
#include <functional>
#include <future>
#include <optional>

namespace {

// What a box looked like when it was shown, and on which thread.
struct ShownBox {
    QString caption;
    QString message;
    int background = -1;
    bool ok = false;
    bool yesNo = false;
    bool onUiThread = false;
};

// Watches for a skinned message box to open, notes what it shows and ends it
// the way `answer` says, once its own event loop runs.
class CBoxAnswerer : public QObject {
public:
    explicit CBoxAnswerer(std::function<void(CSkinMessageBox&)> answer)
        : m_answer(std::move(answer)) {
        qApp->installEventFilter(this);
    }
    ~CBoxAnswerer() override { qApp->removeEventFilter(this); }

    QList<ShownBox> shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<CSkinMessageBox*>(watched);
        if (box == nullptr || event->type() != QEvent::Show)
            return false;
        shown << ShownBox{box->windowTitle(),
                          box->m_message,
                          box->m_bkBitmap,
                          box->Button(IDOK)->isVisibleTo(box),
                          box->Button(IDYES)->isVisibleTo(box) &&
                              box->Button(IDNO)->isVisibleTo(box),
                          QThread::currentThread() == qApp->thread()};
        QPointer<CSkinMessageBox> open(box);
        QTimer::singleShot(0, this, [this, open] {
            if (open)
                m_answer(*open);
        });
        return false;
    }

private:
    std::function<void(CSkinMessageBox&)> m_answer;
};

std::function<void(CSkinMessageBox&)> Click(int id) {
    return [id](CSkinMessageBox& box) { QTest::mouseClick(box.Button(id), Qt::LeftButton); };
}

std::function<void(CSkinMessageBox&)> PressEscape() {
    return [](CSkinMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); };
}

// Runs work on another thread while this thread handles events, as the sync
// worker runs beside the windows; its result, or nothing when it did not end in time.
template <typename Result>
std::optional<Result> OnWorker(const std::function<Result()>& work) {
    auto done = std::async(std::launch::async, work);
    QElapsedTimer clock;
    clock.start();
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        if (clock.elapsed() > 10000)
            return std::nullopt;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done.get();
}

} // namespace

class TestSkinContactPrompt : public QObject {
    Q_OBJECT
private slots:
    void newPcAnswerReachesTheWorker_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("answer");
        QTest::newRow("Yes") << IDYES << false << true;
        QTest::newRow("No") << IDNO << false << false;
        QTest::newRow("Escape") << 0 << true << false;
    }
    void newPcAnswerReachesTheWorker() {
        QFETCH(int, button);
        QFETCH(bool, escape);
        QFETCH(bool, answer);
        CBoxAnswerer answerer(escape ? PressEscape() : Click(button));
        CSkinContactPrompt prompt;
        const std::optional<bool> got =
            OnWorker<bool>([&prompt] { return prompt.AskContinueWithNewPc(); });
        QVERIFY2(got.has_value(), "the worker still waits for its answer");
        QCOMPARE(*got, answer);
        QCOMPARE(answerer.shown.size(), 1);
        const ShownBox& box = answerer.shown.first();
        QVERIFY(box.onUiThread);
        QCOMPARE(box.caption, QStringLiteral("Kivo Transfer"));
        QCOMPARE(box.message, QString::fromUtf8(contacts::kNewPcQuestionText.data(),
                                                qsizetype(contacts::kNewPcQuestionText.size())));
        QVERIFY(box.yesNo);
        QVERIFY(!box.ok);
        QCOMPARE(box.background, int(IDB_BOX_QUESTION));
    }

    void newPcAskedOnTheUiThreadItself() {
        CBoxAnswerer answerer(Click(IDYES));
        CSkinContactPrompt prompt;
        QVERIFY(prompt.AskContinueWithNewPc());
        QCOMPARE(answerer.shown.size(), 1);
    }

    void desktopMessageHoldsTheWorkerUntilClosed() {
        CBoxAnswerer answerer(Click(IDOK));
        CSkinContactPrompt prompt;
        const std::optional<bool> got = OnWorker<bool>([&prompt] {
            prompt.ReportDesktopUnavailable();
            return true;
        });
        QVERIFY2(got.has_value(), "the worker still waits for the message to close");
        QCOMPARE(answerer.shown.size(), 1);
        const ShownBox& box = answerer.shown.first();
        QVERIFY(box.onUiThread);
        QCOMPARE(box.caption, QStringLiteral("Kivo Transfer"));
        QCOMPARE(box.message,
                 QString::fromUtf8(contacts::kDesktopUnavailableText.data(),
                                   qsizetype(contacts::kDesktopUnavailableText.size())));
        QVERIFY(box.ok);
        QVERIFY(!box.yesNo);
        QCOMPARE(box.background, int(IDB_BOX_HAND));
    }
};

QTEST_MAIN(TestSkinContactPrompt)
#include "TestSkinContactPrompt.moc"

// Tests of the device event deliveries: progress percentages, posting without
// waiting, and errors and entries handled on the window's thread, each before the
// sender goes on.
#include "appcore/DeviceBridge.h"
#include "appcore/WindowMessage.h"

#include <QtTest>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

namespace {

// One handled message, kept as values so that the tests can look at it after the sender's own
// entry is gone. For WM_COPYDATA, wParam and lParam hold the record's dwData and cbData instead of
// the message's own two parameters.
struct Delivery {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    QByteArray name;
    QByteArray wholeName;
};

// A window that records the messages it handles, and on which thread.
class CRecorder : public QObject {
public:
    // Guards log, which the window's thread and the sender's thread both write. The other two
    // members change in event() and are read by the tests without the lock.
    std::mutex lock;
    QByteArrayList log;
    QList<Delivery> deliveries;
    bool allOnOwnThread = true;

    // Called by event() and by the sending code, so the order of the lines shows whether a send
    // returned before or after its message was handled.
    void Note(const QByteArray& line) {
        std::lock_guard guard(lock);
        log << line;
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() != CWindowMessageEvent::EventType()) {
            return QObject::event(event);
        }
        const auto& message = static_cast<const CWindowMessageEvent&>(*event);
        // The old value is part of the condition, so one message handled on a wrong thread keeps
        // this false for the rest of the test.
        allOnOwnThread = allOnOwnThread && QThread::currentThread() == thread();
        Delivery delivery{message.message, message.wParam, message.lParam, {}, {}};
        if (message.message == WM_COPYDATA) {
            // For WM_COPYDATA lParam is a pointer to the record, and the record points on to the
            // entry. Both are read here, during handling, and their contents copied out.
            const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(message.lParam);
            const auto* entry = static_cast<const WIN32_FIND_DATAA*>(record->lpData);
            delivery.wParam = record->dwData;
            delivery.lParam = record->cbData;
            delivery.name = entry->cFileName;
            // The name as a receiver gets it from the record, whether it fits the entry or follows
            // it. The entry's own field is kept apart in name, so a test can tell the two cases.
            delivery.wholeName = QByteArray::fromStdString(DirectoryEntryName(*record));
        }
        deliveries << delivery;
        // For a directory entry this is the index it was sent with, because wParam was replaced by
        // dwData above.
        Note("handled " + QByteArray::number(delivery.wParam));
        return true;
    }
};

WIN32_FIND_DATAA Entry(const char* name) {
    WIN32_FIND_DATAA entry{};
    // Copies at most one byte less than the field holds. The entry starts zeroed, so the name
    // stays terminated even when it is cut.
    std::strncpy(entry.cFileName, name, sizeof entry.cFileName - 1);
    return entry;
}

// Runs work on another thread while this thread handles messages; true when the
// work ended in time.
bool RunWhileHandling(const std::function<void()>& work) {
    auto done = std::async(std::launch::async, work);
    QElapsedTimer clock;
    clock.start();
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        if (clock.elapsed() > 10000) {
            return false;
        }
        // A send that waits for the window needs this thread to handle its message. Without this
        // call the work would stay stuck in its first send.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace

class TestDeviceBridge : public QObject {
    Q_OBJECT
private slots:
    void percent_data() {
        QTest::addColumn<quint32>("offset");
        QTest::addColumn<quint32>("size");
        QTest::addColumn<quint64>("percent");
        QTest::newRow("empty file") << 0u << 0u << quint64{100};
        QTest::newRow("empty file, offset set") << 7u << 0u << quint64{100};
        QTest::newRow("333 of 1000") << 333u << 1000u << quint64{33};
        QTest::newRow("1000 of 1000") << 1000u << 1000u << quint64{100};
        // 3999999999 * 100 does not fit 32 bits, so the product needs 64. The exact result is just
        // under 100 and is cut to 99, not rounded up.
        QTest::newRow("no overflow") << 3999999999u << 4000000000u << quint64{99};
        QTest::newRow("beyond the size") << 2500u << 1000u << quint64{250};
        // 4294967295 * 100 / 1 is 429496729500, which is why the percentage column is 64 bits
        // wide.
        QTest::newRow("largest offset of one byte") << 0xFFFFFFFFu << 1u << quint64{429496729500};
    }
    void percent() {
        QFETCH(quint32, offset);
        QFETCH(quint32, size);
        QFETCH(quint64, percent);
        QCOMPARE(TransferPercent(offset, size), percent);
    }

    void progressIsPostedWithoutWaiting() {
        CRecorder window;
        QPointer<QObject> target(&window);
        auto sender = std::async(std::launch::async, [target] {
            PostTransferProgress(target, 333, 1000);
            PostTransferProgress(target, 1000, 1000);
        });
        // The sender finishes while this thread handles nothing.
        QCOMPARE(sender.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        // Both posts have returned, yet nothing is recorded: the messages lie in this thread's
        // queue until processEvents() below.
        QVERIFY(window.deliveries.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(window.deliveries.size(), 2);
        QCOMPARE(window.deliveries[0].message, WM_TRANSFER_PROGRESS);
        QCOMPARE(window.deliveries[0].wParam, WPARAM{333});
        // wParam carries the offset as given, lParam the percentage: 333 * 100 / 1000 is 33.3, cut
        // to 33.
        QCOMPARE(window.deliveries[0].lParam, LPARAM{33});
        QCOMPARE(window.deliveries[1].lParam, LPARAM{100});
        QVERIFY(window.allOnOwnThread);
    }

    void entriesArriveInOrderEachHandledBeforeTheNext() {
        CRecorder window;
        QPointer<QObject> target(&window);
        QVERIFY(RunWhileHandling([&window, target] {
            const char* names[] = {"first.mp3", "second.mp3", "third.mp3"};
            for (int index = 0; index < 3; ++index) {
                const WIN32_FIND_DATAA entry = Entry(names[index]);
                SendDirectoryEntry(target, index, entry);
                window.Note("returned " + QByteArray::number(index));
            }
        }));
        // Strict alternation is the point: had a send returned early, "returned 0" could stand
        // before "handled 0", or two "returned" lines could follow each other.
        QCOMPARE(window.log, (QByteArrayList{"handled 0", "returned 0", "handled 1", "returned 1",
                                             "handled 2", "returned 2"}));
        QCOMPARE(window.deliveries.size(), 3);
        QCOMPARE(window.deliveries[2].name, QByteArray("third.mp3"));
        QCOMPARE(window.deliveries[2].message, WM_COPYDATA);
        // The record's byte count, kept in lParam by the recorder.
        QCOMPARE(window.deliveries[2].lParam, LPARAM{320});
        QVERIFY(window.allOnOwnThread);
    }

    void errorIsHandledBeforeTheSenderGoesOn() {
        CRecorder window;
        QPointer<QObject> target(&window);
        QVERIFY(RunWhileHandling([&window, target] {
            SendDeviceError(target, 17);
            window.Note("returned");
        }));
        QCOMPARE(window.log, (QByteArrayList{"handled 17", "returned"}));
        QCOMPARE(window.deliveries[0].message, WM_DEVICE_ERROR);
        // The error code travels in wParam, which the log line above shows; lParam is unused and
        // zero.
        QCOMPARE(window.deliveries[0].lParam, LPARAM{0});
    }

    // A name the record cannot hold travels behind it, whole; one that fits stays
    // in the record alone.
    void longNamesTravelBehindTheEntry() {
        CRecorder window;
        const WIN32_FIND_DATAA entry = Entry("short.mp3");
        // Sent from the window's own thread, so the call handles the message itself and no second
        // thread is needed.
        SendDirectoryEntry(&window, 0, entry, "short.mp3");
        const std::string longName(300, 'n');
        SendDirectoryEntry(&window, 1, entry, longName);
        QCOMPARE(window.deliveries.size(), 2);
        QCOMPARE(window.deliveries[0].lParam, LPARAM(sizeof(WIN32_FIND_DATAA)));
        QCOMPARE(window.deliveries[0].wholeName, QByteArray("short.mp3"));
        QCOMPARE(window.deliveries[1].wParam, WPARAM{1});
        // 301 is the 300 characters and the terminating zero behind the entry.
        QCOMPARE(window.deliveries[1].lParam, LPARAM(sizeof(WIN32_FIND_DATAA) + 301));
        // The entry went in with "short.mp3" in its name field and arrives with the field empty,
        // so a receiver cannot take the short name for the real one.
        QCOMPARE(window.deliveries[1].name, QByteArray());
        QCOMPARE(window.deliveries[1].wholeName, QByteArray::fromStdString(longName));
    }

    void sendingOnTheWindowsThreadIsDirect() {
        CRecorder window;
        SendDeviceError(&window, 0x8005);
        // No events are processed between the send and this check, so the delivery happened inside
        // the call.
        QCOMPARE(window.deliveries.size(), 1);
        QCOMPARE(window.deliveries[0].wParam, WPARAM{0x8005});
    }

    // No recorder is left to ask here. The test passes when the calls return without waiting for a
    // window that does not exist.
    void withoutTargetNothingIsDelivered() {
        QPointer<QObject> target;
        PostTransferProgress(target, 1, 2);
        SendDeviceError(target, 17);
        const WIN32_FIND_DATAA entry = Entry("x");
        SendDirectoryEntry(target, 0, entry);
        auto* window = new CRecorder;
        // A QPointer becomes null when its object is destroyed, so the calls after the delete meet
        // the same null target as those above.
        target = window;
        delete window;
        SendDeviceError(target, 17);
        PostTransferProgress(target, 1, 2);
        QCoreApplication::processEvents();
    }
};

// Runs with a QCoreApplication, enough for posted events and without need of a display.
QTEST_GUILESS_MAIN(TestDeviceBridge)
#include "TestDeviceBridge.moc"

// The device pacer: steps in order, a step's own follow-ups before what was queued
// earlier, pauses and holds that delay what follows without blocking.
#include "transfer/DevicePacer.h"

#include <QElapsedTimer>
#include <QtTest>

// Feeds the pacer small steps that note when they ran, and checks their order and delay against a
// real event loop. An idle pacer runs a step inside the call itself; after a pause or a hold,
// steps queue up until the loop or a release lets them go on. Each test makes its own pacer, so no
// queue carries over.
class TestDevicePacer : public QObject {
    Q_OBJECT
private slots:
    void followUpsRunBeforeEarlierSteps() {
        CDevicePacer pacer;
        QStringList order;
        auto step = [&order](const char* name) {
            return [&order, name] { order << QString::fromLatin1(name); };
        };
        // The opening pause keeps both steps queued, so the follow-ups are added while "show" is
        // already waiting.
        pacer.Pause(30);
        pacer.Run([&] {
            order << QStringLiteral("query");
            pacer.Pause(30);
            pacer.Run(step("after query"));
        });
        pacer.Run(step("show"));
        QVERIFY(order.isEmpty());
        QVERIFY(!pacer.Idle());
        QTRY_VERIFY(pacer.Idle());
        QCOMPARE(order, (QStringList{QStringLiteral("query"), QStringLiteral("after query"),
                                     QStringLiteral("show")}));
    }

    void runsAtOnceWhenIdle() {
        CDevicePacer pacer;
        bool ran = false;
        pacer.Run([&] { ran = true; });
        QVERIFY(ran);
        QVERIFY(pacer.Idle());
    }

    void holdWaitsForRelease() {
        CDevicePacer pacer;
        int ran = 0;
        pacer.Run([&] { pacer.Hold(); });
        pacer.Run([&] { ++ran; });
        QTest::qWait(50);
        QCOMPARE(ran, 0);
        QElapsedTimer clock;
        clock.start();
        pacer.Release(100);
        QCOMPARE(ran, 0);
        QTRY_COMPARE(ran, 1);
        // Ten milliseconds are allowed for a timer that fires early.
        QVERIFY(clock.elapsed() >= 90);
        QVERIFY(pacer.Idle());
    }
};

QTEST_MAIN(TestDevicePacer)
#include "TestDevicePacer.moc"

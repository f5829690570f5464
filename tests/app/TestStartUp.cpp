// Tests of start-up: one instance per user, a later start bringing the first
// window forward, and the end of the synchronisation managers.
#include "app/KivoApp.h"

#include <QtTest>
#include <future>

namespace {

// Runs work on another thread while this one handles events; its result.
template <typename Work>
auto WhileHandlingEvents(Work work) {
    // The work gets its own thread so that this one can keep serving sockets and signals. There is
    // no time limit here: the loop runs until the work ends.
    auto result = std::async(std::launch::async, work);
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return result.get();
}

// A device link that never connects and counts every call made to it, so a test can prove that the
// device was left alone.
class CNoDevice : public CDeviceLink {
public:
    int calls = 0;
    bool Connect() override { return ++calls, false; }
    bool Disconnect() override { return ++calls, false; }
    bool Connected() override { return ++calls, false; }
    void SetTargetWindow(QObject*) override { ++calls; }
};

// Starts a copy of sleep under name, so that the process carries that image name.
std::unique_ptr<QProcess> StartNamed(const QTemporaryDir& dir, const QString& name) {
    const QString program = dir.filePath(name);
    // QFile::copy does not overwrite, so an existing copy is used again. A failed copy or a failed
    // start gives a null pointer, which callers must check.
    if (!QFile::exists(program) && !QFile::copy(QStringLiteral("/bin/sleep"), program)) {
        return nullptr;
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    auto process = std::make_unique<QProcess>();
    // The argument is sleep's duration in seconds, well beyond the 5 seconds the test waits for a
    // process to end.
    process->start(program, {QStringLiteral("30")});
    if (!process->waitForStarted()) {
        return nullptr;
    }
    return process;
}

} // namespace

// The slots claim instance names and start processes for real, with the sockets kept in a
// temporary runtime folder.
class TestStartUp : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_runtime;

private slots:
    void initTestCase() {
        QVERIFY(m_runtime.isValid());
        // Set once before the other slots run, so that socket paths lie in the temporary folder
        // and do not meet those of a program the user has running.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    }

    void secondInstanceAsksTheFirstToShow() {
        CSingleInstance first(QStringLiteral("instance-test"));
        QVERIFY(first.Claim());
        QVERIFY(first.SocketPath().startsWith(m_runtime.path()));
        const QFile::Permissions others =
            QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
        // Masking leaves just the read and write bits of group and others; an empty result means
        // that neither may use the socket.
        QCOMPARE(QFileInfo(first.SocketPath()).permissions() & others, QFile::Permissions());

        QSignalSpy shown(&first, &CSingleInstance::showRequested);
        CSingleInstance second(QStringLiteral("instance-test"));
        QVERIFY(!second.Claim());
        // The request is sent from another thread because the first instance lives on this one and
        // needs its events handled to receive it.
        QVERIFY(WhileHandlingEvents([&second] { return second.AskFirstToShow(); }));
        QCOMPARE(shown.size(), 1);
    }

    void socketLeftBehindIsReclaimed() {
        CSingleInstance instance(QStringLiteral("stale-test"));
        QFile leftover(instance.SocketPath());
        // An ordinary empty file takes the place of a dead instance's socket: the path exists but
        // nobody listens, so Claim must not treat it as a running instance.
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        QVERIFY(instance.Claim());
    }

    void programStartedAgainShowsTheFirstWindowAndEnds() {
        // Claims the program's own instance name, not a test name, so that InitInstance finds it
        // taken.
        CSingleInstance first(QString::fromLatin1(INSTANCE_NAME));
        QVERIFY(first.Claim());
        QSignalSpy shown(&first, &CSingleInstance::showRequested);
        CNoDevice device;
        CKivoTransferApp app(device);
        QVERIFY(!WhileHandlingEvents([&app] { return app.InitInstance(); }));
        QCOMPARE(shown.size(), 1);
        // The second start must give up before it touches the device, which the first instance may
        // be using.
        QCOMPARE(device.calls, 0);
    }

    void skinPaintsForTheUsersLanguage_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<int>("captionHeight");
        QTest::newRow("Japanese") << QByteArray("ja_JP.UTF-8") << 14;
        QTest::newRow("German") << QByteArray("de_DE.UTF-8") << 18;
        QTest::newRow("POSIX") << QByteArray("C") << 18;
    }
    void skinPaintsForTheUsersLanguage() {
        QFETCH(QByteArray, locale);
        QFETCH(int, captionHeight);
        // qgetenv gives an empty array both for an unset and for an empty variable, so either is
        // restored as unset. This is done before the comparisons, which leave the slot on failure
        // and would otherwise leak the locale into later tests.
        const QByteArray before = qgetenv("LC_ALL");
        qputenv("LC_ALL", locale);
        CKivoTransferApp::LoadLanguage();
        if (before.isEmpty()) {
            qunsetenv("LC_ALL");
        } else {
            qputenv("LC_ALL", before);
        }
        CSkinButton tab;
        QCOMPARE(tab.CaptionFont().height, captionHeight);
        // The smaller 14-pixel caption font and the Shift-JIS flag go together; the other locales
        // get 18 without the flag.
        QCOMPARE(tab.CaptionFont().shiftJis, captionHeight == 14);
    }

    void syncManagersAreTerminatedInAnyLetterCase() {
        QTemporaryDir programs;
        auto manager = StartNamed(programs, QStringLiteral("rApImGr.exe"));
        // Contains the manager's whole name but goes on after it, so a match on the beginning of
        // the name would wrongly end this process too.
        auto other = StartNamed(programs, QStringLiteral("rapimgr.exe.old"));
        QVERIFY(manager && other);
        QVERIFY(TerminateSyncManagers());
        QVERIFY(manager->waitForFinished(5000));
        // QProcess reports CrashExit for a process ended by a signal, which tells termination
        // apart from sleep finishing by itself.
        QCOMPARE(manager->exitStatus(), QProcess::CrashExit);
        QCOMPARE(other->state(), QProcess::Running);
        other->kill();
        other->waitForFinished();
        // With the manager gone there is nothing left to end, and the function reports that as
        // false.
        QVERIFY(!TerminateSyncManagers());
    }
};

QTEST_MAIN(TestStartUp)
#include "TestStartUp.moc"

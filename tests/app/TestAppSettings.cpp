// The program's settings file: what the program reads of it, and that the
// command line's reader, which has no Qt, reads the vCard folder exactly as
// the program's settings class writes it.
#include "appcore/AppSettings.h"
#include "contacts/Contacts.h"
#include "platform/Platform.h"

#include <QtTest>

// Runs CAppSettings and contacts::CContactsSettings over one settings file and compares what each
// makes of it. QtTest calls init before each test function and each data row: it deletes the file
// and points the XDG variables into m_dir, so a test starts without settings and writes what it
// needs itself. The two readers meet only through that file, so whatever is written has to be on
// disk before either is constructed.
class TestAppSettings : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString File() const { return m_dir.filePath(QStringLiteral("Kivo/KivoTransfer.conf")); }

private slots:
    void init() {
        QFile::remove(File());
        qputenv("XDG_CONFIG_HOME", m_dir.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toLocal8Bit());
    }

    void theFileIsTheUsualOneForBothReaders() {
        QCOMPARE(CAppSettings::DefaultFile(), File());
        // Only the path is compared, so nothing is written below the real home directory; init
        // sets the variable again before the next test.
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(CAppSettings::DefaultFile(),
                 QDir::homePath() + QStringLiteral("/.config/Kivo/KivoTransfer.conf"));
    }

    void defaultsWithoutAFile() {
        const CAppSettings settings(File());
        QVERIFY(!settings.ShowContactsPage());
        QVERIFY(!settings.VerifyTransfers());
        QVERIFY(!settings.VCardFolderConfigured());
        // The fallback folder comes from XDG_DATA_HOME, yet it does not count as configured: the
        // plain reader answers an empty path for the same state.
        QCOMPARE(settings.VCardFolder(), m_dir.filePath(QStringLiteral("data/contacts")));
        QCOMPARE(settings.Source(), CAppSettings::ContactSource::VCardFolder);
        QVERIFY(contacts::CContactsSettings(File().toStdString()).ConfiguredVCardFolder().empty());
    }

    void showContactsPageAsAUserWritesIt() {
        // QFile::open creates no parent directories, and m_dir starts out empty.
        QDir().mkpath(QFileInfo(File()).path());
        QFile file(File());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The first two keys stand before any section header, as someone editing by hand may leave
        // them, and must still be found.
        file.write("ShowContactsPage=true\nVerifyTransfers=true\n[Contacts]\nSource=Outlook\n");
        file.close();
        const CAppSettings settings(File());
        QVERIFY(settings.ShowContactsPage());
        QVERIFY(settings.VerifyTransfers());
        QCOMPARE(settings.Source(), CAppSettings::ContactSource::Outlook);
    }

    void outlookWhereItsClassIsRegistered() {
        const CAppSettings settings(File());
        // The factory refuses to create anything: the registration alone has to decide the source
        // while the file names none. The same settings object then answers differently after the
        // revocation, so the answer is not kept from the first call.
        platform::RegisterClassFactory(
            contacts::COutlookContactSource::kApplicationClass,
            [](const platform::IID&, void**) { return platform::E_FAIL; });
        QCOMPARE(settings.Source(), CAppSettings::ContactSource::Outlook);
        platform::RevokeClassFactory(contacts::COutlookContactSource::kApplicationClass);
        QCOMPARE(settings.Source(), CAppSettings::ContactSource::VCardFolder);
    }

    void bothReadersAgreeOnTheFolder_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << QStringLiteral("/home/ann/.local/share/contacts");
        QTest::newRow("spaces") << QStringLiteral(" /home/ann/My Contacts ");
        // Left bare in an INI file, a comma would make the value a list and a semicolon would
        // start a comment, so QSettings has to quote this one.
        QTest::newRow("comma, semicolon, equals") << QStringLiteral("/srv/a,b;c=d");
        QTest::newRow("quotes and backslashes") << QStringLiteral("/srv/\"quoted\"\\back");
        QTest::newRow("not ASCII") << QStringLiteral("/home/jürgen/Адреса/連絡先");
        // The literal is split because a hex escape takes in all hex digits that follow it. The
        // digits matter in the file too: QSettings escapes a hex digit that comes right after an
        // escaped control character.
        QTest::newRow("control characters") << QStringLiteral("/srv/tab\there\x01"
                                                              "1f");
        // QSettings marks its own encoded types with a leading @ and doubles the one of a plain
        // string, which the reader without Qt has to undo.
        QTest::newRow("at sign") << QStringLiteral("@home/contacts");
    }

    void bothReadersAgreeOnTheFolder() {
        QFETCH(QString, folder);
        {
            // The scope ends the writer, whose destructor brings the values to disk before the
            // readers open the file.
            QSettings writer(File(), QSettings::IniFormat);
            writer.setValue(QStringLiteral("Contacts/VCardFolder"), folder);
            writer.setValue(QStringLiteral("ShowContactsPage"), true);
        }
        QCOMPARE(CAppSettings(File()).VCardFolder(), folder);
        const contacts::CContactsSettings plain(File().toStdString());
        QCOMPARE(QString::fromStdString(plain.ConfiguredVCardFolder().string()), folder);
        // QSettings files a key without a group under [General] and writes a boolean as the word
        // true.
        QCOMPARE(plain.Value("General", "ShowContactsPage"), std::optional<std::string>("true"));
    }

    void aListIsNoFolderForEither() {
        QDir().mkpath(QFileInfo(File()).path());
        QFile file(File());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The unquoted comma makes QSettings read two strings, not one path. Both readers must
        // then treat the folder as not configured instead of taking the first part.
        file.write("[Contacts]\nVCardFolder=/a, /b\n");
        file.close();
        QVERIFY(!CAppSettings(File()).VCardFolderConfigured());
        QVERIFY(contacts::CContactsSettings(File().toStdString()).ConfiguredVCardFolder().empty());
    }
};

QTEST_MAIN(TestAppSettings)
#include "TestAppSettings.moc"

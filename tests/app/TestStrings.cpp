// Tests of the localised strings: language mapping, the locale, the language
// library and loading texts of any length.
#include "appcore/LanguageLibrary.h"
#include "appcore/ResString.h"
#include "appcore/StringModule.h"
#include "resources/Resources.h"

#include <QtTest>
#include <map>

namespace {

// A string module with texts of chosen lengths that counts how often it is read.
class CCountingModule final : public CStringModule {
public:
    std::map<unsigned, QString> texts;
    mutable int reads = 0;

protected:
    // An unknown id gives an empty text, just as a stored empty text does. The counter is mutable
    // because this lookup is const.
    QString Find(unsigned id) const override {
        ++reads;
        auto it = texts.find(id);
        return it != texts.end() ? it->second : QString();
    }
};

} // namespace

// The tests work on process-wide state, namely the locale variables, the current string module and
// the language id, so cleanup has to put these back after each one.
class TestStrings : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this after every test function and every data row, also after a failed one.
    // Without it a library loaded by one test would supply the texts of the next.
    void cleanup() {
        qunsetenv("LC_ALL");
        qunsetenv("LC_MESSAGES");
        qunsetenv("LANG");
        g_stringModule = nullptr;
        g_languageId = 0;
    }

    void mapLanguageId_data() {
        QTest::addColumn<int>("user");
        QTest::addColumn<int>("library");
        // Pairs of the user's language id and the id whose library is wanted. The low ten bits of
        // a LANGID are the primary language, the upper six the variant: 0x0807 has primary
        // language 0x07 and maps to 0x0407.
        const std::pair<int, int> cases[] = {
            // The six kept ids, among them both Dutch ones.
            {0x0813, 0x0813},
            {0x0413, 0x0413},
            {0x0804, 0x0804},
            {0x0404, 0x0404},
            {0x0809, 0x0809},
            {0x0409, 0x0409},
            // Every primary language of the table, through a variant of it.
            {0x0405, 0x0405},
            {0x0406, 0x0406},
            {0x0807, 0x0407},
            {0x0408, 0x0408},
            {0x080A, 0x0C0A},
            {0x040A, 0x0C0A},
            {0x040B, 0x040B},
            {0x0C0C, 0x040C},
            {0x0810, 0x0410},
            {0x0411, 0x0411},
            {0x0412, 0x0412},
            {0x0013, 0x0813},
            {0x0814, 0x0414},
            {0x0415, 0x0415},
            {0x0416, 0x0816},
            {0x081D, 0x041D},
            {0x041F, 0x041F},
            // Other English and Chinese variants and unknown languages stay.
            {0x0C09, 0x0C09},
            {0x1009, 0x1009},
            {0x0C04, 0x0C04},
            {0x1004, 0x1004},
            {0x0419, 0x0419},
            {0x040E, 0x040E},
            {0x0000, 0x0000}};
        // Rows are named by the four-digit hexadecimal id, so a failure shows which language it
        // concerns.
        for (auto [user, library] : cases) {
            QTest::addRow("%04x", user) << user << library;
        }
    }
    void mapLanguageId() {
        QFETCH(int, user);
        QFETCH(int, library);
        QCOMPARE(MapLanguageId(static_cast<LANGID>(user)), library);
    }

    void languageIdFromLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("id");
        // Encodings after a dot and modifiers after an at sign are ignored. A known language with
        // an unknown or absent country gets a default variant, as de_BE gives 0x0407; an unknown
        // language, C, POSIX and an empty locale give US English, 0x0409.
        const std::pair<const char*, int> cases[] = {
            {"de_DE.UTF-8", 0x0407}, {"de_CH.UTF-8", 0x0807},
            {"de_AT", 0x0C07},       {"pt_BR.UTF-8", 0x0416},
            {"pt_PT", 0x0816},       {"nl_BE@euro", 0x0813},
            {"nl_NL.UTF-8", 0x0413}, {"zh_CN.GB18030", 0x0804},
            {"zh_TW.UTF-8", 0x0404}, {"zh_HK", 0x0C04},
            {"ja_JP.UTF-8", 0x0411}, {"en_US.UTF-8", 0x0409},
            {"en_GB", 0x0809},       {"en_AU.UTF-8", 0x0C09},
            {"es_MX", 0x080A},       {"fr_CA", 0x0C0C},
            {"sv_SE", 0x041D},       {"de_BE.UTF-8", 0x0407},
            {"de", 0x0407},          {"C", 0x0409},
            {"C.UTF-8", 0x0409},     {"POSIX", 0x0409},
            {"xx_YY", 0x0409},       {"", 0x0409}};
        for (auto [locale, id] : cases) {
            // The empty locale needs a spelled-out row name, or its row could not be told by name
            // in the results.
            QTest::addRow("%s", *locale ? locale : "empty") << QString::fromLatin1(locale) << id;
        }
    }
    void languageIdFromLocale() {
        QFETCH(QString, locale);
        QFETCH(int, id);
        QCOMPARE(LanguageIdFromLocale(locale.toStdString()), id);
    }

    void userLanguageFollowsLocaleVariablesInOrder() {
        // The variables are set from the weakest to the strongest: LANG gives way to LC_MESSAGES,
        // and that to LC_ALL.
        qputenv("LANG", "ja_JP.UTF-8");
        QCOMPARE(UserDefaultLanguageId(), 0x0411);
        qputenv("LC_MESSAGES", "fr_FR.UTF-8");
        QCOMPARE(UserDefaultLanguageId(), 0x040C);
        // A variable that is set but empty counts as unset, so LC_MESSAGES still decides.
        qputenv("LC_ALL", "");
        QCOMPARE(UserDefaultLanguageId(), 0x040C);
        qputenv("LC_ALL", "de_CH.UTF-8");
        QCOMPARE(UserDefaultLanguageId(), 0x0807);
    }

    void libraryNameHasFourLowerCaseDigits() {
        QCOMPARE(LanguageLibraryName(0x0407), QStringLiteral("Kivo Transfer.exe.0407.MUI"));
        // Covers both parts of the format: 0x0407 needs a leading zero, and 0x0C0A has letters
        // that must come out in lower case.
        QCOMPARE(LanguageLibraryName(0x0C0A), QStringLiteral("Kivo Transfer.exe.0c0a.MUI"));
    }

    void loadGrowsTheBufferForLongTexts_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("reads");
        // The buffer starts at 256 characters and grows by 256 per read. A text is accepted when
        // it leaves at least two places free: 254 fits 256, while 255 takes a second read with
        // 512. For 2000 the eighth read, with 2048, is the first to fit.
        QTest::newRow("empty") << 0 << 1;
        QTest::newRow("254 in one read") << 254 << 1;
        QTest::newRow("255 needs 512") << 255 << 2;
        QTest::newRow("510 fits 512") << 510 << 2;
        QTest::newRow("511 needs 768") << 511 << 3;
        QTest::newRow("2000") << 2000 << 8;
    }
    void loadGrowsTheBufferForLongTexts() {
        QFETCH(int, length);
        QFETCH(int, reads);
        CCountingModule module;
        QString text;
        for (int i = 0; i < length; ++i) {
            // Runs through the alphabet again and again, so that a piece loaded to the wrong place
            // changes the text and not just its length.
            text += QChar(u'a' + i % 26);
        }
        module.texts[500] = text;
        CResString loaded;
        // An empty text counts as not loaded, so the result is false for length 0 although the
        // module was read once.
        QCOMPARE(loaded.LoadFrom(module, 500), length > 0);
        QCOMPARE(loaded.Text(), text);
        QCOMPARE(module.reads, reads);
    }

    void withoutModuleTheOwnTableIsUsed() {
        QCOMPARE(LoadResString(IDS_APP_TITLE), QStringLiteral("Kivo Transfer"));
        CResString missing(QStringLiteral("old"));
        // A failed load must also clear the object; otherwise the old text would be shown in place
        // of the missing one.
        QVERIFY(!missing.Load(9999));
        QVERIFY(missing.Text().isEmpty());
    }

    void missingIdInLibraryGivesEmptyText() {
        // Two folders are passed, so a folder without the library must not end the search.
        LoadLanguageLibrary(0x0C09, {QStringLiteral(EMPTY_DIR), QStringLiteral(TEST_LIBRARY_DIR)});
        QCOMPARE(g_languageId, 0x0C09);
        QVERIFY(g_stringModule != &CStringModule::Own());
        QCOMPARE(LoadResString(IDS_APP_TITLE), QStringLiteral("Kivo Transfer (Australia)"));
        CResString exit;
        // Once a library is loaded, an id it lacks stays empty: there is no fall-back to the
        // program's own table, which does have a text for this id.
        QVERIFY(!exit.Load(IDS_EXIT));
        QVERIFY(exit.Text().isEmpty());
    }

    void noLibraryForTheLanguageUsesOwnStrings() {
        LoadLanguageLibrary(0x0C04, {QStringLiteral(TEST_LIBRARY_DIR)});
        // The id is kept even though no library was found for it; only the module falls back to
        // the program's own strings.
        QCOMPARE(g_languageId, 0x0C04);
        QCOMPARE(g_stringModule, &CStringModule::Own());
        QCOMPARE(LoadResString(IDS_EXIT), QStringLiteral("Exit"));
    }

    void fileThatIsNoLibraryIsIgnored() {
        QTemporaryDir folder;
        // The file carries the exact name the loader looks for, so it is the content that must
        // make loading fail. Closing it first makes sure the bytes are written.
        QFile bogus(folder.filePath(LanguageLibraryName(0x0407)));
        QVERIFY(bogus.open(QIODevice::WriteOnly));
        bogus.write("not a language library");
        bogus.close();
        LoadLanguageLibrary(0x0407, {folder.path()});
        QCOMPARE(g_stringModule, &CStringModule::Own());
    }

    void germanLibraryLoadsForGermanLocale_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::newRow("Germany") << QByteArray("de_DE.UTF-8");
        QTest::newRow("Switzerland") << QByteArray("de_CH.UTF-8");
    }
    void germanLibraryLoadsForGermanLocale() {
        QFETCH(QByteArray, locale);
        qputenv("LANG", locale);
        // Without arguments the language comes from the locale and the folders are the default
        // ones.
        LoadLanguageLibrary();
        // The stored id is the mapped one: de_CH is 0x0807 as a user language but loads the
        // library for 0x0407.
        QCOMPARE(g_languageId, 0x0407);
        QCOMPARE(LoadResString(IDS_EXIT), QStringLiteral("Beenden"));
        QCOMPARE(LoadResString(IDS_FREE_SPACE), QStringLiteral("Freier Speicher"));
    }

    void germanLibraryTranslatesEveryStringButTheAddress() {
        LoadLanguageLibrary(0x0407, LanguageLibraryFolders());
        QVERIFY(g_stringModule != &CStringModule::Own());
        // Goes through the program's own table, so a string added there without a German text
        // fails here. Load returns false for a missing id, which is expected for the online
        // address alone.
        for (const StringEntry& entry : BuiltinStrings()) {
            CResString text;
            QCOMPARE(text.Load(entry.id), entry.id != IDS_ONLINE_ADDRESS);
        }
    }
};

QTEST_GUILESS_MAIN(TestStrings)
#include "TestStrings.moc"

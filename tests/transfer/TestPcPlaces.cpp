// The PC pane's places (the common folders of the desktop and the mounted media)
// and the PC folder the page keeps for each file category.
#include "appcore/AppSettings.h"
#include "appcore/WindowState.h"
#include "resources/Resources.h"
#include "skin/ControlId.h"
#include "transfer/FileListCtrl.h"
#include "transfer/PcPlaces.h"
#include "transfer/TransferFormView.h"

#include <QtTest>

namespace {

// These tests run a real transfer page and the place listing against a temporary home folder, so
// the desktop folders are known while the mounted media stay those of the machine. The small
// helpers act as the user: they read the pane's rows by name and open one through the double-click
// handler. The volume filter is checked alone from a table, the list of places once as a whole.
// Kept folders are checked twice, in the settings file and in a second page built on it. All slots
// share the home set up at the start.
CFileListCtrl& PcPane(CTransferFormView& page) {
    return *qobject_cast<CFileListCtrl*>(FindControl(page, IDC_PC_LIST));
}

// The names come in row order, so an index into this list is also a row number of the pane; Open
// relies on that.
QStringList Names(const CFileListCtrl& pane) {
    QStringList names;
    for (int row = 0; row < pane.RowCount(); ++row) {
        names << pane.RowText(row, COLUMN_NAME);
    }
    return names;
}

// The name must match exactly: among the places a row bears its full path with the closing slash,
// inside a folder the bare name, such as "Bilder" or "..". A missing name gives row -1 and stops
// here, before the pane is asked for that row.
void Open(CTransferFormView& page, const QString& name) {
    CFileListCtrl& pane = PcPane(page);
    const int row = int(Names(pane).indexOf(name));
    QVERIFY2(row >= 0, qPrintable(name + QStringLiteral(" is not in ") + Names(pane).join(u',')));
    pane.setCurrentItem(pane.topLevelItem(row));
    page.OnPcListDblClk();
}

constexpr const char* kPictures = "\\My Flash Disk\\My Pictures\\";
constexpr const char* kVideos = "\\My Flash Disk\\My Videos\\";
// The device root stands for the category whose PC folder is kept under "MP3"; the other two end
// in their category's name.
constexpr const char* kMp3 = "\\";

} // namespace

class TestPcPlaces : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    QByteArray m_oldHome;
    QByteArray m_oldConfig;

    // Ends in a slash because places and pane folders are compared as text in that form.
    QString Home() const { return m_home.path() + u'/'; }

private slots:
    // A desktop whose user folders are Music, Bilder (for pictures) and a Videos
    // folder that does not exist.
    void initTestCase() {
        QVERIFY(m_home.isValid());
        m_oldHome = qgetenv("HOME");
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", m_home.path().toLocal8Bit());
        // Set along with HOME, since a value from the surrounding session would win over
        // $HOME/.config and bring in the real user's folders.
        qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/.config")).toLocal8Bit());
        QDir home(m_home.path());
        QVERIFY(home.mkpath(QStringLiteral(".config")));
        QVERIFY(home.mkpath(QStringLiteral("Music")));
        QVERIFY(home.mkpath(QStringLiteral("Bilder")));
        QFile dirs(home.filePath(QStringLiteral(".config/user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        // Videos is named here but never created. The desktop is the home folder itself, so a list
        // that took both would hold it twice.
        dirs.write("XDG_MUSIC_DIR=\"$HOME/Music\"\n"
                   "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                   "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n"
                   "XDG_DESKTOP_DIR=\"$HOME/\"\n");
    }
    void cleanupTestCase() {
        qputenv("HOME", m_oldHome);
        // qgetenv gives an empty value for an unset variable too, so empty is put back as unset.
        if (m_oldConfig.isEmpty()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
        }
    }

    void userVolumes_data() {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QByteArray>("fileSystem");
        QTest::addColumn<bool>("offered");
        // The values must follow the order and types of the columns above, hence the conversions.
        const auto row = [](const char* name, const char* root, const char* type, bool offered) {
            QTest::newRow(name) << QString::fromLatin1(root) << QByteArray(type) << offered;
        };
        row("usb stick", "/media/user/STICK", "vfat", true);
        row("card", "/run/media/user/CARD", "exfat", true);
        row("disk under /mnt", "/mnt/data", "ext4", true);
        row("phone in home", "/home/user/phone", "fuse.jmtpfs", true);
        row("network share", "/media/user/nas", "cifs", true);
        row("root", "/", "ext4", false);
        row("home itself", "/home/user", "ext4", false);
        row("boot", "/boot/efi", "vfat", false);
        row("proc", "/proc", "proc", false);
        row("sysfs", "/sys", "sysfs", false);
        row("runtime tmpfs", "/run/user/1000", "tmpfs", false);
        // The location alone would qualify; the file system type rules it out.
        row("tmpfs under media", "/media/user/ram", "tmpfs", false);
        row("snap image", "/snap/core/123", "squashfs", false);
        row("snap image in /mnt", "/mnt/image", "squashfs", false);
        row("cgroups", "/sys/fs/cgroup", "cgroup2", false);
        row("/media itself", "/media", "ext4", false);
        // Begins with the letters "/mnt" but is not below that folder, which a prefix test without
        // the slash would miss.
        row("look-alike of /mnt", "/mntx/data", "ext4", false);
    }
    void userVolumes() {
        QFETCH(QString, root);
        QFETCH(QByteArray, fileSystem);
        QFETCH(bool, offered);
        QCOMPARE(IsUserVolume(root, fileSystem, QStringLiteral("/home/user")), offered);
    }

    void commonFoldersAndMediaAreOffered() {
        const QStringList places = ListPcPlaces();
        QVERIFY(places.size() >= 4);
        // Only the first four are fixed in content and order; whatever follows depends on the
        // machine.
        QCOMPARE(places.mid(0, 4),
                 (QStringList{QStringLiteral("/"), Home(), Home() + QStringLiteral("Music/"),
                              Home() + QStringLiteral("Bilder/")}));
        QVERIFY(!places.contains(Home() + QStringLiteral("Videos/")));
        QStringList unique = places;
        // Returns how many entries it removed, so 0 means there were no duplicates; it works on a
        // copy because it changes the list.
        QCOMPARE(unique.removeDuplicates(), 0);
        for (const QString& place : places) {
            QVERIFY2(place.endsWith(u'/'), qPrintable(place));
            for (const char* system : {"/proc", "/sys", "/dev", "/run/user"}) {
                QVERIFY2(!place.startsWith(QLatin1String(system)), qPrintable(place));
            }
        }
    }

    // Each category reopens the PC folder last shown with it, while it exists; a
    // category with none kept, or whose folder is gone, leaves the pane as it is.
    void eachCategoryKeepsItsPcFolder() {
        const QString settings = m_home.filePath(QStringLiteral("kivo.conf"));
        const QString music = Home() + QStringLiteral("Music/");
        const QString pictures = Home() + QStringLiteral("Bilder/");
        CWindowState state;
        state.SetCategoryFolder(kMp3);
        {
            CTransferFormView page(state);
            page.KeepPcFoldersIn(settings);
            page.OnInitialUpdate();
            page.RefreshPcPane();
            // An empty path means that no folder is open and the pane shows the places.
            QCOMPARE(page.PathLine(PANE_PC).Path(), QString());
            Open(page, music);
            // Read through a separate settings object while the page is still alive, so the folder
            // must be in the file as soon as it is opened.
            QCOMPARE(CAppSettings(settings).PcFolder(QStringLiteral("MP3")), music);
            QTRY_COMPARE(page.PathLine(PANE_PC).Path(), music);

            state.SetCategoryFolder(kPictures);
            QCOMPARE(PcPane(page).CurrentFolder(), music);
            QTRY_VERIFY(Names(PcPane(page)).contains(QStringLiteral("..")));
            // Goes from Music/ up to the home folder and then into Bilder/, all under the pictures
            // category, so MP3 must still have Music/ afterwards.
            Open(page, QStringLiteral(".."));
            QTRY_VERIFY(Names(PcPane(page)).contains(QStringLiteral("Bilder")));
            Open(page, QStringLiteral("Bilder"));
            QCOMPARE(CAppSettings(settings).PcFolder(QStringLiteral("My Pictures")), pictures);

            state.SetCategoryFolder(kMp3);
            QCOMPARE(PcPane(page).CurrentFolder(), music);
            QTRY_COMPARE(page.PathLine(PANE_PC).Path(), music);
            state.SetCategoryFolder(kVideos);
            QCOMPARE(PcPane(page).CurrentFolder(), music);

            // The kept entry now names a folder that is gone, so the pane must stay in Music/.
            QVERIFY(QDir(pictures).removeRecursively());
            state.SetCategoryFolder(kPictures);
            QCOMPARE(PcPane(page).CurrentFolder(), music);
            QVERIFY(QDir().mkpath(pictures));
        }
        // The next start opens the folder of its category.
        state.SetCategoryFolder(CWindowState::kStartCategoryFolder);
        // A new page has no folder of its own yet, so Music/ can only come from the settings file.
        CTransferFormView page(state);
        page.KeepPcFoldersIn(settings);
        page.OnInitialUpdate();
        page.RefreshPcPane();
        QCOMPARE(PcPane(page).CurrentFolder(), music);
        QTRY_COMPARE(page.PathLine(PANE_PC).Path(), music);
        QVERIFY(Names(PcPane(page)).contains(QStringLiteral("..")));
    }

    // Without a settings file the page keeps nothing.
    void nothingIsKeptWithoutSettings() {
        const QString settings = m_home.filePath(QStringLiteral(".config/Kivo/KivoTransfer.conf"));
        CWindowState state;
        CTransferFormView page(state);
        page.OnInitialUpdate();
        page.RefreshPcPane();
        Open(page, Home());
        // Waits until the folder is shown, so that a write caused by opening it would be seen by
        // the next check.
        QTRY_COMPARE(page.PathLine(PANE_PC).Path(), Home());
        QVERIFY(!QFile::exists(settings));
    }
};

QTEST_MAIN(TestPcPlaces)
#include "TestPcPlaces.moc"

// The file list control: the ".." row, the row pictures, the hidden columns, the
// window messages it sends its page and the keys it turns into commands.
#include "appcore/WindowMessage.h"
#include "platform/FileTime.h"
#include "transfer/FileListCtrl.h"
#include "transfer/PathLine.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>
#include <cstring>

namespace {

// The page: keeps the window messages the control sends or posts.
class CPageLog : public QWidget {
public:
    // A copy of the message's fields, needed because the event is gone once it has been delivered.
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    QList<Message> messages;

protected:
    // Window messages are logged and reported as handled. Everything else goes on to QWidget,
    // without which the page would not show or lay itself out.
    bool event(QEvent* event) override {
        if (event->type() != CWindowMessageEvent::EventType()) {
            return QWidget::event(event);
        }
        const auto& message = static_cast<const CWindowMessageEvent&>(*event);
        messages.append({message.message, message.wParam, message.lParam});
        return true;
    }
};

// Each entry has the same write time, so the tests can expect one fixed text in the time column.
// The name is copied without a length check and has to fit cFileName.
WIN32_FIND_DATAA Entry(const char* name, bool folder, DWORD size = 0) {
    WIN32_FIND_DATAA entry{};
    std::strcpy(entry.cFileName, name);
    entry.dwFileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : 0;
    entry.nFileSizeLow = size;
    entry.ftLastWriteTime = platform::FileTimeFromUnix(1199102700); // 2007-12-31 12:05 UTC
    return entry;
}

QStringList Texts(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* text : texts) {
        list << QString::fromUtf8(text);
    }
    return list;
}

// Reads the rows from top to bottom, so the ".." row comes first in the result when there is one.
QStringList Column(const CFileListCtrl& list, int column) {
    QStringList texts;
    for (int row = 0; row < list.RowCount(); ++row) {
        texts << list.RowText(row, column);
    }
    return texts;
}

// Every size the list holds, and the widest it may hold, shows whole without
// scrolling.
bool SizesInView(const CFileListCtrl& list) {
    // The position counts from the left edge of the viewport and moves with horizontal scrolling,
    // so the check is about what is in sight now.
    const int start = list.header()->sectionViewportPosition(COLUMN_SIZE);
    const QFontMetrics metrics = list.fontMetrics();
    QStringList sizes = Column(list, COLUMN_SIZE);
    sizes << QStringLiteral("1023.99MB");
    for (const QString& size : sizes) {
        // The 8 pixels stand for the space a cell keeps around its text.
        if (start + metrics.horizontalAdvance(size) + 8 > list.viewport()->width()) {
            return false;
        }
    }
    return true;
}

} // namespace

class TestFileListCtrl : public QObject {
    Q_OBJECT
private:
    CPageLog* m_page = nullptr;
    CFileListCtrl* m_list = nullptr;
    // Qt Test runs all the test functions on one object, so these entries are shared. A test that
    // changes them has to put them back.
    EntryArray m_folders{Entry("Music", true), Entry("Photos", true)};
    EntryArray m_files{Entry("a.mp3", false, 1536), Entry("b.mp3", false, 0)};

    void Make(int paneType, const char* root, const char* current) {
        Make(paneType, QString::fromUtf8(root), QString::fromUtf8(current));
    }

    // Builds a new page with the list filled and on screen, as mouse positions and column widths
    // need a laid-out window. The entries are read during this call, so a test changes them before
    // it.
    void Make(int paneType, const QString& root, const QString& current) {
        // The list is a child of the page and goes with it, so m_list is set anew right after. On
        // the first call in a test the page is null, and deleting null does nothing.
        delete m_page;
        m_page = new CPageLog;
        m_page->resize(400, 300);
        m_list = new CFileListCtrl(m_page);
        m_list->setGeometry(10, 10, 192, 193);
        m_list->Init(paneType, root, current);
        m_list->SetData(m_folders, m_files);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page));
    }

    // Gives a point in viewport coordinates, which is what the simulated clicks on the viewport
    // take.
    QPoint RowCentre(int row) const {
        return m_list->visualItemRect(m_list->topLevelItem(row)).center();
    }

private slots:
    // The zone is set anew before each test, because one of them moves it and the expected times
    // are written for UTC.
    void init() { setenv("TZ", "UTC", 1), tzset(); }
    void cleanup() {
        delete m_page;
        // Make deletes whatever this pointer holds, so it must not keep the address of a deleted
        // page.
        m_page = nullptr;
    }

    void upRowOnlyBelowTheRoot_data() {
        QTest::addColumn<int>("pane");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("upRow");
        QTest::addColumn<int>("folderPicture");
        QTest::newRow("device root")
            << 1 << QStringLiteral("\\My Flash Disk\\MP3\\") << QStringLiteral("") << false << 2;
        // Device paths are compared without regard to case, so this is still the root and gets no
        // ".." row.
        QTest::newRow("device root other case")
            << 1 << QStringLiteral("\\My Flash Disk\\MP3\\")
            << QStringLiteral("\\my flash disk\\mp3\\") << false << 2;
        QTest::newRow("device below root")
            << 1 << QStringLiteral("\\My Flash Disk\\MP3\\")
            << QStringLiteral("\\My Flash Disk\\MP3\\Pop\\") << true << 2;
        // The drive list has folder picture 1; the folders in the other cases have picture 2.
        QTest::newRow("pc drive list")
            << 0 << QStringLiteral("") << QStringLiteral("") << false << 1;
        QTest::newRow("pc folder")
            << 0 << QStringLiteral("") << QStringLiteral("/home/") << true << 2;
    }

    void upRowOnlyBelowTheRoot() {
        QFETCH(int, pane);
        QFETCH(QString, root);
        QFETCH(QString, current);
        QFETCH(bool, upRow);
        QFETCH(int, folderPicture);
        Make(pane, root, current);
        // An empty current folder means that the list starts at the root.
        QCOMPARE(m_list->CurrentFolder(), current.isEmpty() ? root : current);
        QStringList names = Texts({"Music", "Photos", "a.mp3", "b.mp3"});
        QStringList kinds = Texts({"0", "0", "1", "1"});
        QList<int> pictures{folderPicture, folderPicture, 3, 3};
        // The ".." row stands before the folders and moves every other row down by one. It has
        // kind 2 and picture 0, against kind 0 for folders and 1 for files.
        if (upRow) {
            names.prepend(QStringLiteral(".."));
            kinds.prepend(QStringLiteral("2"));
            pictures.prepend(0);
        }
        QCOMPARE(Column(*m_list, COLUMN_NAME), names);
        QCOMPARE(Column(*m_list, COLUMN_KIND), kinds);
        for (int row = 0; row < m_list->RowCount(); ++row) {
            QCOMPARE(m_list->RowPicture(row), pictures[row]);
        }
    }

    void hiddenColumnsKeepFolderAndKind() {
        // The current folder ends in two backslashes here, and each row must hold it with just
        // one.
        Make(1, "\\", "\\My Flash Disk\\\\");
        QCOMPARE(m_list->columnCount(), 5);
        QVERIFY(m_list->isColumnHidden(COLUMN_FOLDER));
        QVERIFY(m_list->isColumnHidden(COLUMN_KIND));
        QCOMPARE(m_list->headerItem()->text(COLUMN_FOLDER), QStringLiteral("directory"));
        QCOMPARE(m_list->headerItem()->text(COLUMN_KIND), QStringLiteral("FileorDirectory"));
        QVERIFY(SizesInView(*m_list));
        for (int row = 0; row < m_list->RowCount(); ++row) {
            QCOMPARE(m_list->RowText(row, COLUMN_FOLDER), QStringLiteral("\\My Flash Disk\\"));
        }
        // The five rows are "..", two folders and two files. Only files have a size and a time; an
        // empty file shows "0B", not a blank.
        QCOMPARE(Column(*m_list, COLUMN_SIZE), Texts({"", "", "", "1.50KB", "0B"}));
        QCOMPARE(Column(*m_list, COLUMN_TIME),
                 Texts({"", "", "", "31-12-2007 12:5", "31-12-2007 12:5"}));

        // A PC path without its closing slash gets one.
        Make(0, "", "/home/user");
        QCOMPARE(m_list->RowText(0, COLUMN_FOLDER), QStringLiteral("/home/user/"));
    }

    // PC times are UTC and shown in local time; device times as stored.
    void pcTimesInLocalTime() {
        setenv("TZ", "UTC-3", 1);
        tzset();
        Make(0, "", "/home/");
        // Row 3 is "a.mp3", after ".." and the two folders. Its 12:05 UTC becomes 15:5 in a zone
        // three hours ahead.
        QCOMPARE(m_list->RowText(3, COLUMN_TIME), QStringLiteral("31-12-2007 15:5"));
        Make(1, "\\", "\\Music\\");
        QCOMPARE(m_list->RowText(3, COLUMN_TIME), QStringLiteral("31-12-2007 12:5"));
    }

    void clicksAreSentWithTheSelectionMark() {
        Make(1, "\\", "\\Music\\");
        QWidget* view = m_list->viewport();
        // The five rows end above this point, so the click hits empty space. No row has been
        // clicked yet, and the message carries -1.
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, view->height() - 5));
        QCOMPARE(m_page->messages.size(), 1);
        QCOMPARE(m_page->messages[0].message, WM_LIST_ACTIVATED);
        // The first parameter tells the page which pane sent the message: 1 here, and 0 for the PC
        // list in the divider test.
        QCOMPARE(m_page->messages[0].wParam, WPARAM{1});
        QCOMPARE(m_page->messages[0].lParam, LPARAM{-1});

        QTest::mouseClick(view, Qt::LeftButton, {}, RowCentre(2));
        // The message already names the row just clicked, so it has to be sent after the mark has
        // moved.
        QCOMPARE(m_page->messages.last().lParam, LPARAM{2});
        // Empty space keeps the mark on the row clicked before.
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, view->height() - 5));
        QCOMPARE(m_page->messages.last().lParam, LPARAM{2});

        m_page->messages.clear();
        // A simulated double click is made of several presses and releases, so only the last
        // message is looked at. It carries 0, although the pointer is on row 3.
        QTest::mouseDClick(view, Qt::RightButton, {}, RowCentre(3));
        QVERIFY(!m_page->messages.isEmpty());
        QCOMPARE(m_page->messages.last().message, WM_LIST_ACTIVATED);
        QCOMPARE(m_page->messages.last().lParam, LPARAM{0});
    }

    void dividerDragIsSentBeforeTheResize() {
        Make(0, "", "/home/");
        QHeaderView* header = m_list->header();
        // The divider lies where the first section ends, and a press there takes hold of it.
        const int edge = header->sectionViewportPosition(0) + header->sectionSize(0);
        const QPoint onDivider(edge, header->height() / 2);
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, onDivider);
        // The mouse has only been pressed and not moved, so the message comes before any width
        // changes.
        QCOMPARE(m_page->messages.size(), 1);
        QCOMPARE(m_page->messages[0].message, WM_LIST_ACTIVATED);
        QCOMPARE(m_page->messages[0].wParam, WPARAM{0});
        QCOMPARE(m_page->messages[0].lParam, LPARAM{-1});
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, onDivider);

        // A click on a header section itself is no divider drag and does not sort.
        m_page->messages.clear();
        // Half the edge position is the middle of the first section, well away from the divider.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(edge / 2, 5));
        QVERIFY(m_page->messages.isEmpty());
        // Row 0 is "..", so "Music" in row 1 shows that the order is unchanged.
        QCOMPARE(m_list->RowText(1, COLUMN_NAME), QStringLiteral("Music"));
    }

    void scrollingIsPosted() {
        // Sixty rows are far more than 193 pixels can hold, so the list has something to scroll.
        // The numbers are padded to two digits, as in "song 07.mp3".
        m_files.clear();
        for (int i = 0; i < 60; ++i) {
            m_files.push_back(Entry(
                qPrintable(QStringLiteral("song %1.mp3").arg(i, 2, 10, QLatin1Char('0'))), false));
        }
        Make(1, "\\", "\\Music\\");
        QWheelEvent wheel(QPointF(20, 20), m_list->viewport()->mapToGlobal(QPointF(20, 20)),
                          QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_list->viewport(), &wheel);
        // The wheel event has been handled by now and the log is still empty: the message is
        // posted, so it arrives only when the event loop runs in the next check.
        QVERIFY(m_page->messages.isEmpty());
        QTRY_COMPARE(m_page->messages.size(), 1);
        QCOMPARE(m_page->messages[0].message, WM_LIST_SCROLLED);
        QCOMPARE(m_page->messages[0].wParam, WPARAM{1});
        QCOMPARE(m_page->messages[0].lParam, LPARAM{0});

        // Triggering an action on the scroll bar reports it the way a user's click in the bar
        // does, which setting the position from code does not.
        m_list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QTRY_COMPARE(m_page->messages.size(), 2);
        QCOMPARE(m_page->messages[1].message, WM_LIST_SCROLLED);
        // Moving the rows from the program is no scrolling by the user.
        m_list->scrollToBottom();
        // A posted message would need the event loop to arrive, so without this wait the count
        // would be right even if one had been sent.
        QTest::qWait(50);
        QCOMPARE(m_page->messages.size(), 2);
        // Later tests count on the two original files.
        m_files = {Entry("a.mp3", false, 1536), Entry("b.mp3", false, 0)};
    }

    void keysBecomeCommands() {
        Make(1, "\\", "\\Music\\");
        QSignalSpy open(m_list, &CFileListCtrl::OpenRequested);
        QSignalSpy up(m_list, &CFileListCtrl::UpRequested);
        QSignalSpy refresh(m_list, &CFileListCtrl::RefreshRequested);
        m_list->setFocus();
        QTest::keyClick(m_list, Qt::Key_Return);
        QTest::keyClick(m_list, Qt::Key_Enter);
        QTest::keyClick(m_list, Qt::Key_Backspace);
        QTest::keyClick(m_list, Qt::Key_F5);
        // Return and Enter each ask to open, hence two signals; the double click below adds the
        // third.
        QCOMPARE(open.size(), 2);
        QCOMPARE(up.size(), 1);
        QCOMPARE(refresh.size(), 1);
        QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, {}, RowCentre(1));
        QCOMPARE(open.size(), 3);

        QTest::keyClick(m_list, Qt::Key_A, Qt::ControlModifier);
        for (int row = 0; row < m_list->RowCount(); ++row) {
            // Ctrl+A takes in the ".." row as well.
            QVERIFY(m_list->RowSelected(row));
        }
    }

    // Wide enough, name, size and time all show without scrolling; narrower, the
    // name leaves room for the size and the time scrolls.
    void columnsFitTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("allShown");
        QTest::newRow("skin size") << 192 << false;
        QTest::newRow("a little wider") << 360 << false;
        QTest::newRow("wide enough") << 440 << true;
        QTest::newRow("wide") << 640 << true;
    }
    void columnsFitTheWidth() {
        QFETCH(int, width);
        QFETCH(bool, allShown);
        Make(0, "", "/home/");
        // The page is made wider than the list, which starts 10 pixels in, so the page does not
        // cut it off.
        m_page->resize(width + 40, 300);
        m_list->resize(width, 193);
        QTRY_COMPARE(m_list->width(), width);
        const QHeaderView& header = *m_list->header();
        const int timeEnd =
            header.sectionViewportPosition(COLUMN_TIME) + header.sectionSize(COLUMN_TIME);
        QCOMPARE(timeEnd <= m_list->viewport()->width(), allShown);
        // The size column keeps its width at each of the four list widths; the other columns give
        // way.
        QCOMPARE(m_list->columnWidth(COLUMN_SIZE), 100);
        // A time is never cut, scrolled into view or not.
        QVERIFY(m_list->columnWidth(COLUMN_TIME) >= 100);
        for (int row = 0; row < m_list->RowCount(); ++row) {
            const QString time = m_list->RowText(row, COLUMN_TIME);
            QVERIFY2(m_list->fontMetrics().horizontalAdvance(time) + 8 <=
                         m_list->columnWidth(COLUMN_TIME),
                     qPrintable(time));
        }
        if (allShown) {
            // With room to spare, the columns fill the viewport exactly and leave no gap after the
            // time.
            QCOMPARE(timeEnd, m_list->viewport()->width());
        }
        QVERIFY(SizesInView(*m_list));
    }

    // A name the column cuts short is shown whole in its tooltip; one that fits
    // has none, and neither has a name once the pane is wide enough for it.
    void cutNamesShowWholeInTheirTooltip() {
        const char* longName = "01 - Morning Walk Through the Old Town.mp3";
        // The long name is needed only while Make fills the list. It is taken out again right
        // after, and the list keeps its row.
        m_files.push_back(Entry(longName, false, 12345));
        Make(0, "", "/home/");
        m_files.pop_back();
        const int longRow = m_list->RowCount() - 1;
        // Of the six rows the last, 5, has the long name, and two above it row 3 has "a.mp3",
        // which fits.
        const int shortRow = longRow - 2;
        // A point over the name of a row.
        const auto name = [this](int row) {
            return m_list->visualRect(m_list->model()->index(row, COLUMN_NAME)).center();
        };
        QCOMPARE(m_list->RowText(longRow, COLUMN_NAME), QString::fromUtf8(longName));
        QCOMPARE(m_list->CutCellText(name(longRow)), QString::fromUtf8(longName));
        QCOMPARE(m_list->CutCellText(name(shortRow)), QString());
        // Below the last row there is no cell, and so no text to show.
        QCOMPARE(m_list->CutCellText(QPoint(5, m_list->viewport()->height() - 2)), QString());

        // The event is built by hand and sent to the viewport, so the test need not hover and wait
        // for the tooltip.
        QHelpEvent help(QEvent::ToolTip, name(longRow),
                        m_list->viewport()->mapToGlobal(name(longRow)));
        QCoreApplication::sendEvent(m_list->viewport(), &help);
        QTRY_COMPARE(QToolTip::text(), QString::fromUtf8(longName));

        m_page->resize(900, 300);
        m_list->resize(860, 193);
        QTRY_COMPARE(m_list->width(), 860);
        // The same row gives nothing now, so whether a name is cut depends on the present column
        // width and not on an earlier result.
        QCOMPARE(m_list->CutCellText(name(longRow)), QString());
    }

    // The path line keeps the end of a long path in sight and shows it whole in
    // its tooltip; a path that fits has no tooltip.
    void pathLineCutsAtTheStart_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cut");
        const QString deep = QStringLiteral("/home/user/Music/Artists/Some Band/Live Album/");
        QTest::newRow("fits") << QStringLiteral("/home/user/") << 192 << false;
        QTest::newRow("too long") << deep << 192 << true;
        QTest::newRow("wide line") << deep << 600 << false;
        QTest::newRow("device") << QStringLiteral("\\My Flash Disk\\My Pictures\\Holidays\\2007\\")
                                << 120 << true;
        QTest::newRow("nothing") << QString() << 192 << false;
    }
    void pathLineCutsAtTheStart() {
        QFETCH(QString, path);
        QFETCH(int, width);
        QFETCH(bool, cut);
        CPathLine line;
        line.resize(width, 16);
        line.show();
        line.SetPath(path);
        QCOMPARE(line.Path(), path);
        QCOMPARE(line.PathCut(), cut);
        QCOMPARE(line.toolTip(), cut ? path : QString());
        if (cut) {
            // U+2026 is the ellipsis, one character that stands for the part cut off at the start.
            QVERIFY(line.ShownText().startsWith(QChar(0x2026)));
            const QString shown = line.ShownText().mid(1);
            // What follows the ellipsis must be the true end of the path, and more than three
            // characters of it, so that a line showing almost nothing does not pass.
            QVERIFY2(shown.size() > 3 && path.endsWith(shown), qPrintable(line.ShownText()));
        } else {
            QCOMPARE(line.ShownText(), path);
        }
        // Made wide enough, the whole path shows and the tooltip goes.
        line.resize(2000, 16);
        // SetPath is not called again, so the line has to work out the cut anew when its size
        // changes.
        QVERIFY(!line.PathCut());
        QCOMPARE(line.toolTip(), QString());
    }
};

QTEST_MAIN(TestFileListCtrl)
#include "TestFileListCtrl.moc"

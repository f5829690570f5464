// The skin gallery: every message box variant and a sample window with tabs, the
// About page and the page controls over the skin background.
#include "app/screenshots/SkinGallery.h"

#include "appcore/PageRect.h"
#include "appcore/ResString.h"
#include "resources/Resources.h"
#include "skin/Skin.h"

#include <QDir>
#include <QPainter>

namespace {

// Builds every picture from live skin widgets: a window is filled, shown, grabbed into an image
// and saved as PNG. RenderSkinGallery makes the folder, then runs RenderBoxes over the sample
// table and RenderSamplePages for two windows, which AddTabs and AddPageControls fill through
// AddButton. Both pass their images to Save, which collects the written names in one shared list.
// The first failure ends the run and the caller gets an empty list, although pictures saved before
// it stay in the folder.
struct BoxSample {
    const char* name;
    unsigned flags;
    const char* message;
};

// The name is both the box's caption and the stem of its PNG file, so it has to be unique: a
// second sample of the same name would overwrite the first picture. Flags of 0 equal MB_OK.
constexpr BoxSample kBoxSamples[] = {
    {"box-ok-exclamation", 0, "Successful."},
    {"box-yesno-exclamation", MB_YESNO,
     "Are you sure you would like to permanently delete the files?"},
    {"box-okcancel", MB_OKCANCEL, "Are you sure you would like to cancel the transmission?"},
    {"box-ok-hand", MB_ICONHAND, "Please select file first."},
    {"box-ok-question", MB_ICONQUESTION, "Not enough space in destination for transfer."},
    {"box-yesno-question-long", MB_YESNO | MB_ICONQUESTION,
     "Your mobile device was connected to a new PC - do you want to continue synchronization "
     "with this new PC and erase all original data in the mobile device? "},
    {"box-yesno-141-bytes", MB_YESNO,
     "A folder called \"My Holiday Pictures 2006 (Lake Garda, Verona and Venice)\" already "
     "exists on the device, do you want to overwrite it?!!"},
};

// A stand-in for the main window: the skin background under its children.
class CSampleWindow : public QWidget {
public:
    // RenderSamplePages passes the same 675 by 485 to PageRect::OfClient, so the two places have
    // to change together.
    CSampleWindow() { setFixedSize(675, 485); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, LoadBitmapResource(IDB_BACKGROUND));
    }
};

// The button is created as a child of parent, which deletes it; the returned pointer only serves
// to set further state before the window is grabbed.
CSkinButton* AddButton(QWidget& parent, QRect place, int style, int normal, int checked,
                       int disabled, const QString& caption) {
    auto* button = new CSkinButton(&parent);
    button->SetStyle(style);
    button->SetBitmaps(normal, checked, disabled);
    button->m_caption = caption;
    // QRect::right() is left + width - 1, so 1 is added to pass the edge just past the button: a
    // tab at 102 with width 137 has right() 238 and is moved to 102..239.
    button->MoveTo(place.left(), place.top(), place.right() + 1, place.bottom() + 1);
    return button;
}

// A checkedIndex of 0 to 3 checks one of the four page tabs and 6 checks About; another value
// leaves them all unchecked.
void AddTabs(QWidget& window, int checkedIndex) {
    struct Tab {
        int left;
        unsigned caption;
    };
    // The tabs are 137 wide but only 112 apart, so neighbours overlap by 25 pixels: the first
    // reaches 239 while the second starts at 214.
    const Tab tabs[] = {{102, IDS_MP3}, {214, IDS_PICTURES}, {326, IDS_VIDEOS}, {438, IDS_ONLINE}};
    // Later tabs lie under earlier ones where their slanted corners meet.
    for (int index = 3; index >= 0; --index) {
        auto* tab =
            AddButton(window, QRect(tabs[index].left, 0, 137, 27), SKIN_TOGGLE, IDB_TAB_NORMAL,
                      IDB_TAB_CHECKED, 0, LoadResString(tabs[index].caption));
        tab->m_checked = index == checkedIndex;
        tab->lower();
    }
    auto* about = AddButton(window, QRect(547, 0, 127, 27), SKIN_TOGGLE, IDB_ABOUT_TAB_NORMAL,
                            IDB_ABOUT_TAB_CHECKED, 0, LoadResString(IDS_ABOUT));
    about->m_captionInset = true;
    about->m_checked = checkedIndex == 6;
    AddButton(window, QRect(567, 458, 107, 27), SKIN_TOGGLE, IDB_EXIT_NORMAL, IDB_EXIT_CHECKED, 0,
              LoadResString(IDS_EXIT));
}

// The page controls in the places the transfer and contacts pages give them.
void AddPageControls(QWidget& window) {
    const unsigned captions[] = {IDS_RENAME, IDS_DELETE, IDS_CANCEL, IDS_NEW_FOLDER_BUTTON};
    // The row is laid out from its right edge leftwards, with the captions taken from last to
    // first: the lefts are 494, 396, 298 and 200, so on screen they read in array order.
    int right = 592;
    for (int index = 3; index >= 0; --index) {
        auto* button = AddButton(window, QRect(right - 98, 120, 98, 32), SKIN_PUSH, IDB_PUSH_NORMAL,
                                 -1, IDB_PUSH_DISABLED, LoadResString(captions[index]));
        button->m_bmpPressed = IDB_PUSH_PRESSED;
        // Delete (index 1) is disabled and Cancel (index 2) is held down, so one row shows the
        // normal, disabled and pressed looks together.
        button->setEnabled(index != 1);
        button->setDown(index == 2);
        right -= 98;
    }
    auto* wide = AddButton(window, QRect(283, 372, 113, 32), SKIN_PUSH, IDB_WIDE_PUSH_NORMAL, -1,
                           IDB_WIDE_PUSH_DISABLED, QStringLiteral("Synchronize"));
    wide->m_bmpPressed = IDB_WIDE_PUSH_PRESSED;
    auto* copyRight = AddButton(window, QRect(300, 214, 53, 40), SKIN_PUSH, IDB_ARROW_NORMAL, -1,
                                IDB_ARROW_DISABLED, QStringLiteral(">>"));
    copyRight->m_bmpPressed = IDB_ARROW_PRESSED;
    auto* copyLeft = AddButton(window, QRect(300, 280, 53, 40), SKIN_PUSH, IDB_ARROW_NORMAL, -1,
                               IDB_ARROW_DISABLED, QStringLiteral("<<"));
    // Both arrows use the same normal and disabled bitmaps; disabling this one puts the two looks
    // in one picture.
    copyLeft->setEnabled(false);
    auto* hdd = AddButton(window, QRect(512, 162, 33, 33), SKIN_TOGGLE, IDB_HDD_NORMAL,
                          IDB_HDD_CHECKED, IDB_HDD_DISABLED, QString());
    // The three storage toggles differ in state: this one is checked, the next is left unchecked
    // and the last is disabled.
    hdd->m_checked = true;
    AddButton(window, QRect(557, 162, 33, 33), SKIN_TOGGLE, IDB_CARD_NORMAL, IDB_CARD_CHECKED,
              IDB_CARD_DISABLED, QString());
    AddButton(window, QRect(460, 162, 33, 33), SKIN_TOGGLE, IDB_CARD_NORMAL, IDB_CARD_CHECKED,
              IDB_CARD_DISABLED, QString())
        ->setEnabled(false);
    auto* option = AddButton(window, QRect(100, 290, 14, 14), SKIN_TOGGLE, IDB_OPTION_NORMAL,
                             IDB_OPTION_CHECKED, 0, QString());
    // Of the two option buttons only the upper one is checked, so both bitmaps appear.
    option->m_checked = true;
    AddButton(window, QRect(100, 326, 14, 14), SKIN_TOGGLE, IDB_OPTION_NORMAL, IDB_OPTION_CHECKED,
              0, QString());

    // Neither the labels nor the buttons are shown one by one: Qt shows children created before
    // their window together with it, so this has to run before the window's show().
    auto* label = new CBmpStatic(&window);
    label->setText(LoadResString(IDS_FREE_SPACE));
    label->SetFaceName(QStringLiteral("Ms Sans Serif"));
    label->SetTextColor(Qt::white);
    label->setGeometry(289, 334, 80, 16);
    auto* value = new CBmpStatic(&window);
    value->setText(QStringLiteral("1.2 GB"));
    value->SetTextColor(Qt::white);
    value->setGeometry(289, 358, 75, 16);
}

// The name joins the list only after the file has been written, so written never names a picture
// that failed.
bool Save(const QImage& image, const QDir& dir, const QString& name, QStringList& written) {
    const QString file = name + QStringLiteral(".png");
    if (!image.save(dir.filePath(file), "PNG")) {
        return false;
    }
    written << file;
    return true;
}

bool RenderBoxes(const QDir& dir, QStringList& written) {
    for (const BoxSample& sample : kBoxSamples) {
        CSkinMessageBox box;
        box.m_caption = QString::fromUtf8(sample.name);
        box.m_message = QString::fromUtf8(sample.message);
        box.m_flags = sample.flags;
        box.InitDialog();
        box.show();
        // A child's isVisible() is true only once its window is shown, so this test has to come
        // after show(). Boxes with a visible Yes button are pictured with it in the hover state,
        // which no mouse would set here.
        if (CSkinButton* yes = box.Button(IDYES); yes->isVisible()) {
            yes->m_hover = true;
        }
        if (!Save(box.grab().toImage(), dir, QString::fromUtf8(sample.name), written)) {
            return false;
        }
    }
    return true;
}

bool RenderSamplePages(const QDir& dir, QStringList& written) {
    CSampleWindow aboutWindow;
    AddTabs(aboutWindow, 6);
    // The view is a child of aboutWindow and goes with it when the function returns, on the
    // failure path too.
    auto* about = new CAboutFormView(PageRect::OfClient(675, 485), &aboutWindow);
    about->OnInitialUpdate();
    about->show();
    aboutWindow.show();
    if (!Save(aboutWindow.grab().toImage(), dir, QStringLiteral("page-about"), written)) {
        return false;
    }

    // A second window keeps the page controls clear of the About page; it is built only when the
    // first picture was saved.
    CSampleWindow controlsWindow;
    AddTabs(controlsWindow, 0);
    AddPageControls(controlsWindow);
    controlsWindow.show();
    return Save(controlsWindow.grab().toImage(), dir, QStringLiteral("page-controls"), written);
}

} // namespace

QStringList RenderSkinGallery(const QString& dir) {
    const QDir out(dir);
    QStringList written;
    // The tests run in this order and stop at the first failure. mkpath(".") creates the folder
    // itself with its missing parents and also succeeds when it already exists.
    if (!out.mkpath(QStringLiteral(".")) || !RenderBoxes(out, written) ||
        !RenderSamplePages(out, written)) {
        return {};
    }
    return written;
}

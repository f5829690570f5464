// The screenshots: the main window is opened, switched through its pages by its
// own buttons and grabbed, then its tray menu as it would open.
#include "Screenshots.h"

#include "KivoTransferDlg.h"
#include "Skin.h"

#include <QDir>
#include <QMenu>

namespace {

// Appends the file name to written only after the PNG is on disk: "main-mp3" becomes
// "main-mp3.png", without the directory.
bool Save(QWidget& widget, const QDir& dir, const QString& name, QStringList& written) {
    const QString file = name + QStringLiteral(".png");
    if (!widget.grab().save(dir.filePath(file), "PNG"))
        return false;
    written << file;
    return true;
}

} // namespace

// Returns the names of the pictures, those of the gallery last. An empty list means failure;
// pictures saved before it stay in dir.
QStringList RenderScreenshots(const QString& dir, CDeviceLink& link) {
    const QDir out(dir);
    // Creates dir itself with any missing parents, and also succeeds when it already exists.
    if (!out.mkpath(QStringLiteral(".")))
        return {};
    CKivoTransferDlg window(link);
    window.OnInitDialog();
    window.show();
    QStringList written;
    const std::pair<int, const char*> pages[] = {{IDC_MP3, "main-mp3"},
                                                 {IDC_PICTURES, "main-pictures"},
                                                 {IDC_VIDEOS, "main-videos"},
                                                 {IDC_ABOUT, "main-about"}};
    for (auto [button, name] : pages) {
        window.Button(button)->click();
        if (!Save(window, out, QString::fromLatin1(name), written))
            return {};
    }
    // Contacts has no entry in the table above; its handler is called directly instead of through
    // a click.
    window.OnContactsButton();
    if (!Save(window, out, QStringLiteral("main-contacts"), written))
        return {};
    window.PrepareTrayMenu();
    // The menu is grabbed without being popped up, so it is fitted to its contents here.
    window.TrayMenu()->adjustSize();
    if (!Save(*window.TrayMenu(), out, QStringLiteral("tray-menu"), written))
        return {};
    const QStringList gallery = RenderSkinGallery(dir);
    if (gallery.isEmpty())
        return {};
    return written + gallery;
}

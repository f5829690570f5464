// kivo-skin-art OUTDIR: writes every skin bitmap (OUTDIR/bitmaps/ID.png, and
// OUTDIR/bitmaps/ID@2x.png at twice the pixels) and icon (OUTDIR/icons/ID-SIZE.png)
// of the resource tables.
// kivo-skin-art --hicolor OUTDIR NAME: writes the program icon into an icon-theme tree
// (OUTDIR/SIZExSIZE/apps/NAME.png) at the sizes desktops ask for.
#include "resources/ResourceIds.h"
#include "resources/artwork/SkinArtwork.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

namespace {

// Runs the artwork functions from the command line and reports through the exit code: 0 when
// everything was written, 1 after a failure, 2 for wrong arguments. The resource run creates its
// folders, then includes the two table files with a macro that turns each entry into a write call.
// It carries on after a failed entry so that one run names the other failures too, whereas the
// theme run stops at the first.
bool Save(const QImage& image, const QString& path) {
    if (image.save(path, "PNG")) {
        return true;
    }
    std::fprintf(stderr, "kivo-skin-art: cannot write %s\n", qPrintable(path));
    return false;
}

// Each bitmap at its table size (ID.png) and at twice that for dense screens
// (ID@2x.png).
bool WriteBitmap(const QDir& out, int id, int width, int height) {
    for (const int scale : {1, 2}) {
        const QImage image = art::DrawBitmap(id, scale);
        // Also catches an id that DrawBitmap does not know, whose null image measures 0 x 0. An
        // entry of 113 x 32 has to come back as 226 x 64 at scale 2.
        if (image.size() != QSize(width, height) * scale) {
            std::fprintf(stderr, "kivo-skin-art: bitmap %d is not drawn in its %dx%d size\n", id,
                         width * scale, height * scale);
            return false;
        }
        const QString name = scale == 1 ? QStringLiteral("bitmaps/%1.png").arg(id)
                                        : QStringLiteral("bitmaps/%1@%2x.png").arg(id).arg(scale);
        if (!Save(image, out.filePath(name))) {
            return false;
        }
    }
    return true;
}

bool WriteIcon(const QDir& out, int id, int largest) {
    bool ok = true;
    // Sizes double from 16: a largest of 48 writes 16 and 32, and one below 16 writes nothing yet
    // counts as success.
    for (int size = 16; size <= largest; size *= 2) {
        // Save stands left of the && so that it still runs once ok is false.
        ok = Save(art::DrawIcon(id, size),
                  out.filePath(QStringLiteral("icons/%1-%2.png").arg(id).arg(size))) &&
             ok;
    }
    return ok;
}

bool MakeFolder(const QDir& out, const QString& folder) {
    if (out.mkpath(folder)) {
        return true;
    }
    std::fprintf(stderr, "kivo-skin-art: cannot create %s\n", qPrintable(out.filePath(folder)));
    return false;
}

int WriteThemeIcons(const QDir& out, const QString& name) {
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (!MakeFolder(out, folder) ||
            !Save(art::DrawIcon(IDI_PROGRAM, size),
                  out.filePath(QStringLiteral("%1/%2.png").arg(folder, name)))) {
            return 1;
        }
    }
    return 0;
}

int WriteResourceArt(const QDir& out) {
    if (!MakeFolder(out, QStringLiteral("bitmaps")) || !MakeFolder(out, QStringLiteral("icons"))) {
        return 1;
    }
    bool ok = true;
// The write call comes before ok for the same reason as in WriteIcon: a failed entry must not skip
// the rest.
#define KIVO_BITMAP(name, id, width, height) ok = WriteBitmap(out, id, width, height) && ok;
#include "resources/BitmapTable.def"
#undef KIVO_BITMAP
#define KIVO_ICON(name, id, size) ok = WriteIcon(out, id, size) && ok;
#include "resources/IconTable.def"
#undef KIVO_ICON
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Has to exist before anything is drawn, because Qt needs the application object for fonts and
    // text.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1) {
        return WriteResourceArt(QDir(args[0]));
    }
    if (args.size() == 3 && args[0] == u"--hicolor") {
        return WriteThemeIcons(QDir(args[1]), args[2]);
    }
    std::fprintf(stderr,
                 "usage: kivo-skin-art OUTDIR\n       kivo-skin-art --hicolor OUTDIR NAME\n");
    return 2;
}

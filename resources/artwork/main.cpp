// kivo-skin-art OUTDIR: writes every skin bitmap (OUTDIR/bitmaps/ID.png) and icon
// (OUTDIR/icons/ID-SIZE.png) of the resource tables.
#include "ResourceIds.h"
#include "SkinArtwork.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

namespace {

bool Save(const QImage& image, const QString& path) {
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "kivo-skin-art: cannot write %s\n", qPrintable(path));
    return false;
}

bool WriteBitmap(const QDir& out, int id, int width, int height) {
    const QImage image = art::DrawBitmap(id);
    if (image.size() != QSize(width, height)) {
        std::fprintf(stderr, "kivo-skin-art: bitmap %d is not drawn in its %dx%d size\n", id, width,
                     height);
        return false;
    }
    return Save(image, out.filePath(QStringLiteral("bitmaps/%1.png").arg(id)));
}

bool WriteIcon(const QDir& out, int id, int largest) {
    bool ok = true;
    for (int size = 16; size <= largest; size *= 2)
        ok = Save(art::DrawIcon(id, size),
                  out.filePath(QStringLiteral("icons/%1-%2.png").arg(id).arg(size))) &&
             ok;
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kivo-skin-art OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("bitmaps")) || !out.mkpath(QStringLiteral("icons"))) {
        std::fprintf(stderr, "kivo-skin-art: cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = true;
#define KIVO_BITMAP(name, id, width, height) ok = WriteBitmap(out, id, width, height) && ok;
#include "BitmapTable.def"
#undef KIVO_BITMAP
#define KIVO_ICON(name, id, size) ok = WriteIcon(out, id, size) && ok;
#include "IconTable.def"
#undef KIVO_ICON
    return ok ? 0 : 1;
}

// Loading the skin bitmaps and icons from the Qt resources that the artwork
// generator's PNG files are compiled into.
#include "resources/SkinImages.h"

#include "resources/ResourceIds.h"

#include <QFile>
#include <QHash>
#include <QMutex>

namespace {

QString BitmapPath(int id) {
    return QStringLiteral(":/kivo/bitmaps/%1.png").arg(id & 0xFFFF);
}

QString IconPath(int id, int size) {
    return QStringLiteral(":/kivo/icons/%1-%2.png").arg(id).arg(size);
}

} // namespace

QSize BitmapSize(int id) {
    switch (id & 0xFFFF) {
#define KIVO_BITMAP(name, bitmapId, width, height)                                                 \
    case bitmapId:                                                                                 \
        return QSize(width, height);
#include "resources/BitmapTable.def"
#undef KIVO_BITMAP
    default:
        return {};
    }
}

QImage LoadRawBitmapResource(int id) {
    if (BitmapSize(id).isEmpty()) {
        return {};
    }
    return QImage(BitmapPath(id));
}

// The bitmap with its colour-keyed pixels made transparent.
static QImage DecodeBitmapResource(int id) {
    QImage image = LoadRawBitmapResource(id);
    if (image.isNull()) {
        return image;
    }
    // Premultiplied is what the painter draws without converting (a large image
    // would be converted on worker threads at every repaint).
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & RGB_MASK) == (TRANSPARENT_KEY & RGB_MASK)) {
                line[x] = 0;
            }
        }
    }
    return image;
}

// Decoding a bitmap is slow, and pages paint their backgrounds on every repaint
// (during a copy, on every move of the progress bar): each is decoded once.
QImage LoadBitmapResource(int id) {
    static QMutex lock;
    static QHash<int, QImage> decoded;
    const QMutexLocker locker(&lock);
    auto found = decoded.constFind(id);
    if (found == decoded.constEnd()) {
        found = decoded.insert(id, DecodeBitmapResource(id));
    }
    return *found;
}

QIcon LoadIconResource(int id) {
    QIcon icon;
    for (int size : {16, 32}) {
        const QString path = IconPath(id, size);
        if (QFile::exists(path)) {
            icon.addFile(path, QSize(size, size));
        }
    }
    return icon;
}

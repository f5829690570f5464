// Loading the skin bitmaps and icons from the Qt resources that the artwork
// generator's PNG files are compiled into.
#include "resources/SkinImages.h"

#include "resources/ResourceIds.h"

#include <QFile>
#include <QHash>
#include <QMutex>

namespace {

// The artwork is stored at its table size and at twice it.
constexpr int kDenseScale = 2;

QString BitmapPath(int id, int scale) {
    return scale == 1 ? QStringLiteral(":/kivo/bitmaps/%1.png").arg(id & 0xFFFF)
                      : QStringLiteral(":/kivo/bitmaps/%1@%2x.png").arg(id & 0xFFFF).arg(scale);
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

QImage LoadRawBitmapResource(int id, int scale) {
    if (BitmapSize(id).isEmpty()) {
        return {};
    }
    return QImage(BitmapPath(id, scale));
}

// The bitmap with its colour-keyed pixels made transparent.
static QImage DecodeBitmapResource(int id, int scale) {
    QImage image = LoadRawBitmapResource(id, scale);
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
    image.setDevicePixelRatio(scale);
    return image;
}

// Decoding a bitmap is slow, and pages paint their backgrounds on every repaint
// (during a copy, on every move of the progress bar): each is decoded once.
QImage LoadBitmapResource(int id, qreal pixelRatio) {
    static QMutex lock;
    static QHash<std::pair<int, int>, QImage> decoded;
    const int scale = pixelRatio > 1 ? kDenseScale : 1;
    const QMutexLocker locker(&lock);
    auto found = decoded.constFind({id, scale});
    if (found == decoded.constEnd()) {
        found = decoded.insert({id, scale}, DecodeBitmapResource(id, scale));
    }
    return *found;
}

QImage LoadBitmapResource(int id) {
    return LoadBitmapResource(id, 1);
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

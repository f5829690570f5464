// Tests of the compiled-in resources: every bitmap of the table in its size and
// with its colour key, the icons and the tray menu.
#include "resources/Resources.h"

#include <QtTest>

namespace {

// Loads the compiled-in bitmaps, icons and tray menu and compares them with the same table that
// declares the bitmaps. Rows made from that table drive the tests of size, transparency and dense
// artwork, so a new bitmap is covered without a change here. The helpers above the class recognise
// the key colour and average the remaining pixels, which allows two drawings at different scales
// to be compared.
struct BitmapEntry {
    int id;
    int width;
    int height;
};

// The included file is a list of KIVO_BITMAP lines; this definition keeps the id and the size of
// each and drops the name.
constexpr BitmapEntry kBitmaps[] = {
#define KIVO_BITMAP(name, id, width, height) {id, width, height},
#include "resources/BitmapTable.def"
#undef KIVO_BITMAP
};

bool IsKey(QRgb pixel) {
    // The alpha byte is masked off on both sides, so only red, green and blue decide.
    return (pixel & RGB_MASK) == (TRANSPARENT_KEY & RGB_MASK);
}

int CountKeyPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += IsKey(image.pixel(x, y));
        }
    }
    return count;
}

// The mean colour of `image` over the pixels that neither it nor `mask` keys out.
QColor MeanColour(const QImage& image, const QImage& mask) {
    // Wide sums, as each pixel adds up to 255 to every channel.
    qint64 red = 0;
    qint64 green = 0;
    qint64 blue = 0;
    qint64 count = 0;
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            // Runs over the mask's size, so the image must be at least as large. Skipping what
            // either one keys out keeps the key colour from tinting the mean.
            if (IsKey(mask.pixel(x, y)) || IsKey(image.pixel(x, y))) {
                continue;
            }
            const QRgb pixel = image.pixel(x, y);
            red += qRed(pixel);
            green += qGreen(pixel);
            blue += qBlue(pixel);
            ++count;
        }
    }
    // With each pixel keyed out there is nothing to divide by; the invalid colour returned reads
    // as 0 in its channels.
    if (count == 0) {
        return {};
    }
    return QColor(int(red / count), int(green / count), int(blue / count));
}

} // namespace

class TestResources : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls the slot with the _data suffix first and then runs the test of the same name
    // once for each row.
    void everyBitmapLoadsInItsSize_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QSize>("size");
        for (const BitmapEntry& entry : kBitmaps) {
            QTest::addRow("%d", entry.id) << entry.id << QSize(entry.width, entry.height);
        }
    }
    void everyBitmapLoadsInItsSize() {
        // QFETCH finds a column by the variable's name and type, so these must agree with the
        // columns added above.
        QFETCH(int, id);
        QFETCH(QSize, size);
        QCOMPARE(BitmapSize(id), size);
        const QImage raw = LoadRawBitmapResource(id);
        QCOMPARE(raw.size(), size);
        const QImage keyed = LoadBitmapResource(id);
        QCOMPARE(keyed.size(), size);
        // Key pixels, and only they, become transparent.
        for (QPoint corner : {QPoint(0, 0), QPoint(size.width() / 2, size.height() / 2)}) {
            // Compared as two truth values, so it fails both when a key pixel stays visible and
            // when another pixel vanishes.
            QCOMPARE(qAlpha(keyed.pixel(corner)) == 0, IsKey(raw.pixel(corner)));
        }
    }

    // Dense screens get the same artwork drawn at twice the pixels, not the table
    // image blown up: its corners keyed alike, its colours alike on average, and
    // drawn by a painter in the table size.
    void denseBitmapsHoldTheSameArtwork_data() { everyBitmapLoadsInItsSize_data(); }
    void denseBitmapsHoldTheSameArtwork() {
        QFETCH(int, id);
        QFETCH(QSize, size);
        const QImage table = LoadRawBitmapResource(id);
        const QImage dense = LoadRawBitmapResource(id, 2);
        QCOMPARE(dense.size(), size * 2);
        QCOMPARE(IsKey(dense.pixel(0, 0)), IsKey(table.pixel(0, 0)));
        // Brought down to the table size first, so that the table image can serve as the mask
        // pixel by pixel.
        const QImage halved = dense.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Drawn at another scale, edges and glyphs differ a little, the whole not.
        const QColor denseMean = MeanColour(halved, table);
        const QColor tableMean = MeanColour(table, table);
        for (const auto channel : {&QColor::red, &QColor::green, &QColor::blue}) {
            // Up to 16 of 255 steps may separate the means in each channel; the message names both
            // colours.
            QVERIFY2(qAbs((denseMean.*channel)() - (tableMean.*channel)()) <= 16,
                     qPrintable(denseMean.name() + QStringLiteral(" against ") + tableMean.name()));
        }
        // Any of these ratios above 1 gets the doubled image, marked as ratio 2. A bitmap of 137
        // by 27 then has 274 by 54 pixels but still measures 137 by 27 for a painter.
        for (const qreal ratio : {1.25, 1.5, 2.0, 3.0}) {
            const QImage loaded = LoadBitmapResource(id, ratio);
            QCOMPARE(loaded.devicePixelRatio(), 2.0);
            QCOMPARE(loaded.deviceIndependentSize().toSize(), size);
        }
        QCOMPARE(LoadBitmapResource(id, 1.0).size(), size);
        QCOMPARE(LoadBitmapResource(id, 1.0).devicePixelRatio(), 1.0);
    }

    void shapedImagesHaveKeyedCorners_data() {
        QTest::addColumn<int>("id");
        for (int id : {IDB_TAB_NORMAL, IDB_TAB_CHECKED, IDB_ABOUT_TAB_NORMAL, IDB_EXIT_NORMAL,
                       IDB_PUSH_NORMAL, IDB_WIDE_PUSH_PRESSED, IDB_ARROW_DISABLED, IDB_HDD_CHECKED,
                       IDB_CARD_NORMAL, IDB_OK_NORMAL, IDB_NO_HOVER, IDB_BOX_EXCLAMATION}) {
            QTest::addRow("%d", id) << id;
        }
    }
    void shapedImagesHaveKeyedCorners() {
        QFETCH(int, id);
        const QImage raw = LoadRawBitmapResource(id);
        // The raw image still shows the key colour in the corner; the loaded one has turned it
        // into alpha 0.
        QVERIFY(IsKey(raw.pixel(0, 0)));
        QCOMPARE(qAlpha(LoadBitmapResource(id).pixel(0, 0)), 0);
    }

    void backgroundHasNoHoles() {
        // A single pixel that happened to have the key colour would become a hole in the window.
        QCOMPARE(CountKeyPixels(LoadRawBitmapResource(IDB_BACKGROUND)), 0);
    }

    void unknownBitmapsDoNotLoad() {
        // Failure is a null image, so callers have to test for it.
        QVERIFY(LoadBitmapResource(-1).isNull());
        QVERIFY(LoadBitmapResource(0).isNull());
        QVERIFY(LoadBitmapResource(999).isNull());
        // Only the low 16 bits of an id count.
        QCOMPARE(LoadBitmapResource(0x10000 | IDB_TAB_NORMAL).size(), QSize(137, 27));
    }

    void iconsHaveTheirSizes() {
        const QIcon program = LoadIconResource(IDI_PROGRAM);
        QCOMPARE(program.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
        // Walks the ids by number, so those from the first to the last must be consecutive and
        // each must have an icon.
        for (int id = IDI_TRAY_CONNECTED; id <= IDI_ROW_FILE; ++id) {
            QCOMPARE(LoadIconResource(id).availableSizes(), QList<QSize>{QSize(16, 16)});
        }
        QVERIFY(LoadIconResource(135).isNull());
    }

    void trayMenuHoldsShowAndExit() {
        auto menu = LoadMenuResource(IDR_TRAY_MENU);
        // Checked first, because the lines below dereference the menu.
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(FindMenuCommand(*menu, ID_TRAY_SHOW)->text(), QStringLiteral("Show Window"));
        QCOMPARE(FindMenuCommand(*menu, ID_TRAY_EXIT)->text(), QStringLiteral("Exit"));
        // An id without a menu gives an empty pointer.
        QVERIFY(!LoadMenuResource(137));
    }
};

// Supplies main for this test program. The moc output is included below because the Q_OBJECT class
// is defined in a source file, not in a header.
QTEST_MAIN(TestResources)
#include "TestResources.moc"

// Renders the skin gallery; with KIVO_SCREENSHOT_DIR set the pictures are kept
// there for a person to look at.
#include "app/screenshots/SkinGallery.h"

#include <QtTest>

class TestSkinGallery : public QObject {
    Q_OBJECT
private slots:
    void everyPictureIsWritten() {
        QTemporaryDir temporary;
        const QString dir = qEnvironmentVariableIsSet("KIVO_SCREENSHOT_DIR")
                                ? qEnvironmentVariable("KIVO_SCREENSHOT_DIR")
                                : temporary.path();
        const QStringList written = RenderSkinGallery(dir);
        QCOMPARE(written.size(), 9);
        for (const QString& name : written) {
            const QImage image(QDir(dir).filePath(name));
            const QSize expected = name.startsWith(u"box-") ? QSize(425, 165) : QSize(675, 485);
            QCOMPARE(image.size(), expected);
        }
    }
};

QTEST_MAIN(TestSkinGallery)
#include "TestSkinGallery.moc"

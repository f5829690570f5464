// kivotransfer: the program. "kivotransfer --screenshot DIR" renders its windows
// into PNG files in DIR instead of running.
#include "app/KivoTransferApp.h"
#include "app/screenshots/Screenshots.h"
#include "appcore/DeviceClient.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

namespace {

struct StartOptions {
    QString screenshotDir;
    bool screenshot = false;
    bool contacts = false;
};

// Reads the command line under a core application, which needs no display: --help,
// --version and a wrong option answer and end here even on a console without one.
StartOptions ParseCommandLine(int argc, char** argv) {
    QCoreApplication parsing(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(KIVO_VERSION));
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Copies files between the PC and a Kivo handheld device over USB."));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Render the windows into PNG files in DIR."),
                                        QStringLiteral("DIR"));
    options.addOption(screenshot);
    const QCommandLineOption contacts(
        QStringLiteral("contacts"),
        QStringLiteral("Offer the Contacts page, which synchronises the device's contacts "
                       "with a vCard folder (also: ShowContactsPage=true in "
                       "~/.config/Kivo/KivoTransfer.conf)."));
    options.addOption(contacts);
    options.addHelpOption();
    options.addVersionOption();
    options.process(parsing);
    return {options.value(screenshot), options.isSet(screenshot), options.isSet(contacts)};
}

} // namespace

int main(int argc, char** argv) {
    const StartOptions options = ParseCommandLine(argc, argv);
    QApplication application(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(KIVO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("example.kivo.KivoTransfer"));

    if (options.screenshot) {
        // The pictures show the texts of the user's language, as the program would.
        CKivoTransferApp::LoadLanguage();
        const QStringList written = RenderScreenshots(options.screenshotDir, g_deviceClient);
        for (const QString& file : written) {
            std::printf("%s\n", qPrintable(file));
        }
        return written.isEmpty() ? 1 : 0;
    }
    CKivoTransferApp app(g_deviceClient, &g_deviceClient, options.contacts);
    app.InitInstance();
    return 0;
}

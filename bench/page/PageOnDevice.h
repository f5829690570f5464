// What the page benchmarks share: waiting in the event loop as the program does, and
// a transfer page connected to kivo-device with a PC folder shown, whose controls
// they find by their ids (PageControl) and use as the user does.
#pragma once

#include "appcore/DeviceClient.h"
#include "appcore/WindowState.h"
#include "skin/SkinMessageBox.h"
#include "tests/support/PageControl.h"
#include "transfer/TransferFormView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <functional>

// Sleeps in the event loop between events: a loop that polled would take the
// processor from the work it measures.
inline bool WaitFor(const std::function<bool()>& done, int limitMs) {
    QDeadlineTimer deadline(limitMs);
    QTimer wake;
    wake.start(20);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return done();
}

// Shows the page, connects it through the program's device client and lists the
// PC folder; false (with a message naming the benchmark) when the device does not answer.
inline bool ConnectPage(CTransferFormView& page, CWindowState& state, const QString& pcFolder,
                        const char* bench) {
    page.SetDeviceLink(&g_deviceClient);
    page.OnInitialUpdate();
    page.show();
    g_deviceClient.SetTargetWindow(&page);
    if (!g_deviceClient.Connect()) {
        std::fprintf(stderr, "%s: no answer from kivo-device\n", bench);
        return false;
    }
    state.SetDeviceConnected(true);
    page.OpenPcFolder(pcFolder);
    page.RefreshAll();
    page.UpdateControls(true);
    return true;
}

// Answers every box: Yes to questions (the overwrite and cancel questions), OK to any
// other, which can only tell of a failure. Keeps what the boxes said.
class CBoxAnswerer : public QObject {
public:
    CBoxAnswerer() { qApp->installEventFilter(this); }
    std::function<void()> onQuestion;
    QStringList said;
    QString failure;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<CSkinMessageBox*>(watched);
        if (box == nullptr || event->type() != QEvent::Show) {
            return false;
        }
        const bool question = box->m_flags & MB_YESNO;
        if (question && onQuestion) {
            onQuestion();
        }
        said << box->MessageText().text();
        if (!question) {
            failure = said.back();
        }
        QTimer::singleShot(0, box,
                           [box, question] { box->Button(question ? IDYES : IDOK)->click(); });
        return false;
    }
};

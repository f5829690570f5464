// Showing the sync job's boxes on the user-interface thread.
#include "contactspage/SkinContactPrompt.h"

#include "appcore/ResString.h"
#include "appcore/StringModule.h"
#include "skin/Skin.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// The job's texts and caption come from the program's own string table, not
// from the language library.
QString OwnString(unsigned id) {
    CResString text;
    text.LoadFrom(CStringModule::Own(), id);
    return text;
}

// Shows the box with string textId on the user-interface thread, waiting for
// it from any other thread; answers the code that ended the box, or unanswered
// when there is no user-interface thread to show it.
int ShowOnUiThread(unsigned textId, unsigned flags, int unanswered) {
    const auto show = [textId, flags] {
        return SkinMessageBox(OwnString(textId), OwnString(contacts::APP_NAME_STRING_ID), flags);
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return unanswered;
    }
    if (app->thread() == QThread::currentThread()) {
        return show();
    }
    int code = unanswered;
    QMetaObject::invokeMethod(
        app, [&code, &show] { code = show(); }, Qt::BlockingQueuedConnection);
    return code;
}

} // namespace

bool CSkinContactPrompt::AskContinueWithNewPc() {
    return ShowOnUiThread(contacts::NEW_PC_QUESTION_STRING_ID, MB_YESNO | MB_ICONQUESTION, IDNO) ==
           IDYES;
}

void CSkinContactPrompt::ReportDesktopUnavailable() {
    ShowOnUiThread(contacts::DESKTOP_UNAVAILABLE_STRING_ID, MB_ICONHAND, IDOK);
}

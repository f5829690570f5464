// The start-up sequence of the program.
#include "app/KivoTransferApp.h"

#include "app/KivoTransferDlg.h"
#include "app/SingleInstance.h"
#include "app/SyncManagers.h"
#include "appcore/AppSettings.h"
#include "appcore/LanguageLibrary.h"
#include "skin/Skin.h"

// Runs the program from start to exit: a second instance asks the first to show itself and leaves,
// while the first stays in DoModal until its event loop ends.
bool CKivoTransferApp::InitInstance() {
    TerminateSyncManagers();
    LoadLanguage();
    CSingleInstance instance(QString::fromLatin1(INSTANCE_NAME));
    if (!instance.Claim()) {
        instance.AskFirstToShow();
        return false;
    }
    CKivoTransferDlg window(m_link, m_contactsClient);
    // Either the constructor's flag or the setting is enough to offer the page; both calls must
    // precede DoModal, whose OnInitDialog reads the values.
    window.OfferContactsPage(m_offerContacts || CAppSettings().ShowContactsPage());
    window.KeepPcFoldersIn(CAppSettings::DefaultFile());
    QObject::connect(&instance, &CSingleInstance::showRequested, &window,
                     &CKivoTransferDlg::RestoreWindow);
    window.DoModal();
    return false;
}

void CKivoTransferApp::LoadLanguage() {
    LoadLanguageLibrary();
    CSkinContext::SetLanguageId(g_languageId);
}

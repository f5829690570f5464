// The start-up sequence of the program.
#include "KivoTransferApp.h"

#include "AppCore.h"
#include "KivoTransferDlg.h"
#include "SingleInstance.h"
#include "Skin.h"
#include "SyncManagers.h"

bool CKivoTransferApp::InitInstance() {
    TerminateSyncManagers();
    LoadLanguage();
    CSingleInstance instance(QString::fromLatin1(kInstanceName));
    if (!instance.Claim()) {
        instance.AskFirstToShow();
        return false;
    }
    CKivoTransferDlg window(m_link);
    window.OfferContactsPage(m_offerContacts || CAppSettings().ShowContactsPage());
    QObject::connect(&instance, &CSingleInstance::showRequested, &window,
                     &CKivoTransferDlg::RestoreWindow);
    window.DoModal();
    return false;
}

void CKivoTransferApp::LoadLanguage() {
    LoadLanguageLibrary();
    CSkinContext::SetLanguageId(g_languageId);
}

// CKivoTransferApp: start-up. It ends the synchronisation managers, loads the
// language library, makes sure one instance runs and runs the main window.
#pragma once

#include "appcore/DeviceLink.h"

namespace dtp {
class CDtpClient;
}

// The name the instances of the program meet under.
inline constexpr char INSTANCE_NAME[] = "PreventSecondInstance_Kivotransfer_060911";

class CKivoTransferApp {
public:
    // offerContacts: shows the Contacts button whatever the settings say.
    // contactsClient: the client the contacts page synchronises through.
    explicit CKivoTransferApp(CDeviceLink& link, dtp::CDtpClient* contactsClient = nullptr,
                              bool offerContacts = false)
        : m_link(link), m_contactsClient(contactsClient), m_offerContacts(offerContacts) {}

    // Runs the whole program; false always, so the process ends when it returns.
    bool InitInstance();

    // Loads the language library of the user's language and has the skin paint
    // for that language.
    static void LoadLanguage();

private:
    CDeviceLink& m_link;
    dtp::CDtpClient* m_contactsClient;
    bool m_offerContacts;
};

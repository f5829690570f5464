// Reading the program's settings.
#include "appcore/AppSettings.h"

#include "contacts/Contacts.h"
#include "platform/Platform.h"

#include <iterator>

namespace {

// The page's options by their policy names, in the order of the options.
constexpr const char* kOptionNames[] = {"notsync", "rePDA", "rePC"};

// QSettings takes the part before the slash as the section of the INI file, so "Policy" becomes a
// key in the contacts group's section.
QString ContactsKey(const char* name) {
    return QString::fromLatin1(contacts::SETTINGS_GROUP) + QLatin1Char('/') +
           QString::fromLatin1(name);
}

QString PcFolderKey(const QString& category) {
    return QStringLiteral("PcFolders/") + category;
}

} // namespace

QString CAppSettings::DefaultFile() {
    return QString::fromStdString(contacts::CContactsSettings::DefaultFile().string());
}

CAppSettings::CAppSettings(const QString& file) : m_settings(file, QSettings::IniFormat) {}

bool CAppSettings::ShowContactsPage() const {
    return m_settings.value(QStringLiteral("ShowContactsPage"), false).toBool();
}

bool CAppSettings::VerifyTransfers() const {
    return m_settings.value(QStringLiteral("VerifyTransfers"), false).toBool();
}

QString CAppSettings::Text(const QString& key) const {
    // A missing key yields an invalid value whose text is empty, so callers treat a missing and an
    // empty setting alike.
    return m_settings.value(key).toString();
}

bool CAppSettings::VCardFolderConfigured() const {
    return !Text(ContactsKey(contacts::VCARD_FOLDER_KEY)).isEmpty();
}

QString CAppSettings::VCardFolder() const {
    if (VCardFolderConfigured()) {
        return Text(ContactsKey(contacts::VCARD_FOLDER_KEY));
    }
    return QString::fromStdString(contacts::CContactsSettings::DefaultVCardFolder().string());
}

CAppSettings::ContactSource CAppSettings::Source() const {
    const QString source = Text(ContactsKey("Source")).toLower();
    if (source == QLatin1String("outlook")) {
        return ContactSource::Outlook;
    }
    if (source == QLatin1String("vcard")) {
        return ContactSource::VCardFolder;
    }
    // Reached when the key is missing, empty or holds another word. An explicit "outlook" returns
    // earlier, without asking whether the class is registered.
    return platform::IsClassRegistered(contacts::COutlookContactSource::kApplicationClass)
               ? ContactSource::Outlook
               : ContactSource::VCardFolder;
}

int CAppSettings::ContactsOption() const {
    const QString name = Text(ContactsKey("Policy"));
    for (int option = 0; option < int(std::size(kOptionNames)); ++option) {
        // Case is ignored, so a hand-written "repc" still gives option 2.
        if (name.compare(QLatin1String(kOptionNames[option]), Qt::CaseInsensitive) == 0) {
            return option;
        }
    }
    return -1;
}

void CAppSettings::SetContactsOption(int option) {
    // Any other value, including the -1 that ContactsOption answers for no choice, leaves the
    // stored policy as it was.
    if (option >= 0 && option < int(std::size(kOptionNames))) {
        m_settings.setValue(ContactsKey("Policy"), QLatin1String(kOptionNames[option]));
        // Writes the file now instead of leaving it to QSettings' delayed write, so another reader
        // of the file sees the choice at once.
        m_settings.sync();
    }
}

QString CAppSettings::PcFolder(const QString& category) const {
    return Text(PcFolderKey(category));
}

void CAppSettings::SetPcFolder(const QString& category, const QString& folder) {
    // An unchanged folder costs no write. An empty folder for a category without a key also counts
    // as unchanged, so no empty key is created.
    if (PcFolder(category) == folder) {
        return;
    }
    m_settings.setValue(PcFolderKey(category), folder);
    m_settings.sync();
}

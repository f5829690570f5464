// CAppSettings: the program's settings file, ~/.config/Kivo/KivoTransfer.conf
// (organisation "Kivo", application "KivoTransfer"). Every setting of the
// program is read here. The file is the user's; the program writes only what
// the user chose in its windows (the contacts page's policy, the PC folders last
// shown).
#pragma once

#include <QSettings>
#include <QString>

class CAppSettings {
public:
    // Where the desktop's contacts are kept.
    enum class ContactSource { VCardFolder, Outlook };

    // The file the command line reads too.
    static QString DefaultFile();

    explicit CAppSettings(const QString& file = DefaultFile());

    // ShowContactsPage=true offers the Contacts button of the main window.
    bool ShowContactsPage() const;
    // VerifyTransfers=true has every copied file's SHA-256 compared on both sides.
    bool VerifyTransfers() const;
    // [Contacts] VCardFolder: the vCard folder synchronised with the device;
    // the default folder of the command line when the key is missing or empty.
    QString VCardFolder() const;
    bool VCardFolderConfigured() const;
    // [Contacts] Source: "vcard" or "outlook"; without it, the Outlook
    // address book where an Outlook application is registered, else the
    // vCard folder.
    ContactSource Source() const;
    // [Contacts] Policy: the contacts page's choice, by the names the command
    // line uses ("notsync", "rePDA", "rePC"), as the page's option 0, 1 or 2;
    // -1 when none or another name is stored.
    int ContactsOption() const;
    void SetContactsOption(int option);
    // [PcFolders] the PC folder last shown with each file category (its key, as
    // "MP3"); empty when none is kept.
    QString PcFolder(const QString& category) const;
    void SetPcFolder(const QString& category, const QString& folder);

private:
    QString Text(const QString& key) const;

    QSettings m_settings;
};

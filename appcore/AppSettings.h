// CAppSettings: the program's settings file, ~/.config/Kivo/KivoTransfer.conf
// (organisation "Kivo", application "KivoTransfer"). Every setting of the
// program is read here; the file is written by the user, never by the program.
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

private:
    QString Text(const QString& key) const;

    QSettings m_settings;
};

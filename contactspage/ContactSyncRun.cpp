// The sync job with the desktop address book of the settings and the
// program's skinned prompts.
#include "contactspage/ContactSyncRun.h"

#include "appcore/AppSettings.h"
#include "contacts/Contacts.h"
#include "contactspage/SkinContactPrompt.h"

#include <QFile>
#include <QStringList>
#include <exception>
#include <memory>

namespace {

// Beyond this many, warnings are counted rather than listed: the box has room
// for a few lines only.
constexpr int kListedWarnings = 2;

// A run that succeeded says what it changed on each side, on its first line.
QString DetailsOf(const contacts::CContactSync& job, const std::vector<std::string>& warnings) {
    QStringList lines;
    if (job.Result() == contacts::SyncResultOK) {
        lines << QString::fromStdString(job.Report().CountsLine());
    }
    if (!job.Failure().empty()) {
        lines << QString::fromStdString(job.Failure());
    }
    for (std::size_t at = 0; at < warnings.size() && at < kListedWarnings; ++at) {
        lines << QString::fromStdString(warnings[at]);
    }
    if (warnings.size() > kListedWarnings) {
        lines << QStringLiteral("(%1 more warnings)").arg(warnings.size() - kListedWarnings);
    }
    return lines.join(QLatin1Char('\n'));
}

std::vector<std::string> Joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace

ContactSyncOutcome RunContactSync(dtp::CDtpClient* client, int policy,
                                  const CAppSettings& settings) {
    if (client == nullptr) {
        return {contacts::SyncResultNotConnected, {}};
    }
    CSkinContactPrompt prompt;
    contacts::CDtpContactDevice device(*client);
    contacts::CContactSync job(prompt);
    try {
        if (settings.Source() == CAppSettings::ContactSource::Outlook) {
            contacts::COutlookContactSource outlook(prompt);
            job.Run(policy, device, outlook);
            return {job.Result(), DetailsOf(job, job.Warnings())};
        }
        // A folder the user named must be there: a mistyped name would otherwise
        // become an empty address book. The default one is made for a device
        // that no address book was synchronised with.
        using Create = contacts::CVdirContactSource::CreateFolder;
        contacts::CVdirContactSource folder(QFile::encodeName(settings.VCardFolder()).toStdString(),
                                            settings.VCardFolderConfigured() ? Create::Never
                                                                             : Create::FirstRun);
        job.Run(policy, device, folder);
        return {job.Result(), DetailsOf(job, Joined(job.Warnings(), folder.Warnings()))};
    } catch (const std::exception& error) {
        // The job catches its own failures; what escapes it (no memory for the
        // source) fails the run without taking the program down.
        client->SetBlocking(false);
        return {contacts::SyncResultFailed, QString::fromLocal8Bit(error.what())};
    }
}

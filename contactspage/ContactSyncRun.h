// One synchronisation of the contacts page, run on its worker thread: the sync
// job against the device client and the desktop address book the program's
// settings choose, and what the user is to be told about it.
#pragma once

#include <QString>

namespace dtp {
class CDtpClient;
}
class CAppSettings;

struct ContactSyncOutcome {
    int result = 0; // SyncResultOK, SyncResultNotConnected or SyncResultFailed
    // Why it failed and what the run passed over, one item a line; empty when
    // there is nothing to add to the result's text.
    QString details;
};

// Runs the sync job with the conflict policy; the client is switched to
// blocking mode for the job and back afterwards. Without a client the device
// counts as not connected.
ContactSyncOutcome RunContactSync(dtp::CDtpClient* client, int policy,
                                  const CAppSettings& settings);

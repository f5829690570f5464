// Screenshots of copying on the transfer page: a copy in progress and every box a
// copy can show, met by driving the page against the demo device.
#pragma once

#include <QDir>
#include <QStringList>

class CKivoTransferDlg;
class QWidget;

// Clicks the button of `page` with control id `id`, as the user would.
void ClickPageButton(QWidget& page, int id);

// Writes the pictures into out and their names into written; false when a copy
// did not go as expected or a picture could not be written. Without a device
// there is nothing to copy and nothing is written.
bool SaveCopyScreenshots(CKivoTransferDlg& window, const QDir& out, QStringList& written);

// PageControl: a control of a page found by its control id, as the main window
// finds the children of its pages, so that a test clicks, types into and reads
// it as the user would. A missing control ends the test at once.
#pragma once

#include "skin/ControlId.h"
#include "transfer/FileListCtrl.h"
#include "transfer/TransferFormView.h"

#include <QWidget>
#include <QtGlobal>

template <typename Control>
Control& PageControl(const QWidget& page, int id) {
    auto* control = qobject_cast<Control*>(FindControl(page, id));
    if (control == nullptr) {
        qFatal("no control %d of the expected kind on the page", id);
    }
    return *control;
}

// The list of the transfer page's pane on `side` (PANE_PC or PANE_DEVICE).
inline CFileListCtrl& PaneControl(const CTransferFormView& page, int side) {
    return PageControl<CFileListCtrl>(page, side == PANE_PC ? IDC_PC_LIST : IDC_DEVICE_LIST);
}

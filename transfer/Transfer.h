// Chief header of the transfer page: the file list control, the path line, the
// PC places and the page.
#pragma once

#include "transfer/FileListCtrl.h"
#include "transfer/PathLine.h"
#include "transfer/PcPlaces.h"
#include "transfer/TransferFormView.h"

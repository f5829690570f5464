// Chief header of the transfer page: the file list control and the page.
#pragma once

#include "transfer/FileListCtrl.h"
#include "transfer/TransferFormView.h"

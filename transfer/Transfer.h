// Chief header of the transfer page: the file list control and the page.
#pragma once

#include "FileListCtrl.h"
#include "TransferFormView.h"

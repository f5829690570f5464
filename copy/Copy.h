// Chief header of the copy engine (kivocopy): copies of files and folders between
// the PC and the device, planned, safe on both sides, with progress and outcomes.
#pragma once

#include "copy/CopyClient.h"
#include "copy/CopyEngine.h"
#include "copy/CopyObserver.h"
#include "copy/CopyTypes.h"
#include "copy/DevicePath.h"
#include "copy/LocalDigest.h"
#include "copy/SafeDownload.h"
#include "copy/SafeUpload.h"
#include "copy/TemporaryFileGuard.h"
#include "copy/UploadJournal.h"
#include "copy/Verification.h"

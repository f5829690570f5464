// Chief header of the mount (kivomount): the device as a FUSE 3 file system over
// the copy engine, with no Qt.
#pragma once

#include "mount/FuseMount.h"

// Chief header of the link core (dtpcore): the packet format, the serial channel,
// the packet dispatcher, the transfer endpoint and the wire strings.
#pragma once

#include "AsyncComm.h"
#include "DtpComm.h"
#include "DtpObject.h"
#include "DtpPacket.h"
#include "WireString.h"

// Chief header of the link core (dtpcore): the packet format, the serial channel,
// the packet dispatcher with its reassembly and the transfer endpoint, and the
// vocabulary both ends of the link share: the code tables, the wire strings, the
// device directories and the terminal's holders.
#pragma once

#include "AsyncComm.h"
#include "DeviceDirectory.h"
#include "DtpCodes.h"
#include "DtpComm.h"
#include "DtpObject.h"
#include "DtpPacket.h"
#include "DtpReassembler.h"
#include "TtyHolders.h"
#include "WireString.h"

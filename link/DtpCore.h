// Chief header of the link core (dtpcore): the packet format, the serial channel,
// the packet dispatcher with its reassembly and the transfer endpoint, and the
// vocabulary both ends of the link share: the code tables, the wire strings, the
// device directories and the terminal's holders.
#pragma once

#include "link/AsyncComm.h"
#include "link/DeviceDirectory.h"
#include "link/DtpCodes.h"
#include "link/DtpComm.h"
#include "link/DtpObject.h"
#include "link/DtpPacket.h"
#include "link/DtpReassembler.h"
#include "link/TtyHolders.h"
#include "link/WireString.h"

// Chief header of the link core (dtpcore): the packet format, the serial channel,
// the packet dispatcher with its reassembly and the transfer endpoint.
#pragma once

#include "AsyncComm.h"
#include "DtpComm.h"
#include "DtpObject.h"
#include "DtpPacket.h"
#include "DtpReassembler.h"

// Chief header of the simulated device (kivosim): the Dtp service over a served
// folder, the pseudo-terminal link that carries it, the command line and the demo
// device.
#pragma once

#include "DemoDevice.h"
#include "DeviceFolder.h"
#include "DeviceService.h"
#include "PtyLink.h"
#include "SimOptions.h"

// Chief header of the simulated device (kivosim): the Dtp service over a served
// folder, the pseudo-terminal link that carries it, the command line and the demo
// device.
#pragma once

#include "sim/DemoDevice.h"
#include "sim/DeviceFolder.h"
#include "sim/DeviceService.h"
#include "sim/PtyLink.h"
#include "sim/SimOptions.h"

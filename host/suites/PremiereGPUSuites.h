// The devices the host's GPU device suites offer, and the suite collection handed to GPU filters.
#pragma once

#include <vector>

#include "prgpu/PrGPUFilter.h"

namespace qm {

// Devices in index order; by default one Metal device.
std::vector<PrGPUDeviceFramework>& OfferedGPUDevices();

// The suite collection of the Premiere GPU filter API.
piSuitesPtr PremiereSuiteCollection();

}  // namespace qm

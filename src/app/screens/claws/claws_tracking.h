#pragma once

#include <vector>

#include "models/claw.h"

class MultiProvisionProgressNotifier;

// After each build of a non-empty list: an instance in configuring without a poll and without a
// report starts being polled; any other instance with a stored log and no report gets a completed
// report from it. Instances already polled or reported are left alone, so the pass can run often.
void runTrackingPass(const std::vector<Claw>& claws, MultiProvisionProgressNotifier& progress);

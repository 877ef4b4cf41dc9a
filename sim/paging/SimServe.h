#pragma once
#include "sim/paging/shared/SimOptions.h"

// Runs the simulated server until it is told to quit; the exit status.
int RunSimServer(const SimOptions &options);

#pragma once
#include "sim/paging/shared/SimOptions.h"

// Carries out one control command against the running simulator and prints
// its outcome; the exit status.
int RunSimControl(const SimOptions &options);

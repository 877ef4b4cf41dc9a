#pragma once
// The simulator's own control interface, beside the server interface on the
// same bus name.
#include "sim/paging/shared/SimOptions.h"

namespace NorvicasterSim {

inline constexpr char kControlPath[] = "/com/norvicaster/Sim";
inline constexpr char kControlInterface[] = "com.norvicaster.Sim.Control";
inline constexpr char kErrorFailed[] = "com.norvicaster.Error.Failed";
inline constexpr char kErrorBadCommand[] = "com.norvicaster.Error.BadCommand";
inline constexpr char kErrorNoConnection[] = "com.norvicaster.Error.NoConnection";
inline constexpr char kErrorInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";

inline constexpr unsigned kMaxDelayMs = simcore::kMaxDelayMs;

} // namespace NorvicasterSim

#pragma once
// The optional call log of the node libraries.
//
// QUORVEL_FIXSIM_CALL_LOG, when set, names a file to which every library
// appends one line when it is loaded ("EDA.DLL load") and unloaded
// ("EDA.DLL unload"), and one line per call of its exported operations
// ("EDA.DLL EdaReadField SCADA1 T1 B_NALM"), so that tests and demos can see
// what reached the node.
#include <string>

#define FIXSIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace fixsim {

inline constexpr const char *kCallLogEnvironment = "QUORVEL_FIXSIM_CALL_LOG";

bool CallLogEnabled();
void LogCall(const std::string &line);

// A string argument as the call log shows it.
std::string Printable(const char *text);

} // namespace fixsim

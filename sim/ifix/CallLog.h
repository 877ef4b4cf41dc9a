#pragma once
// The optional call log of the node libraries.
//
// QUORVEL_FIXSIM_CALL_LOG, when set, names a file to which every library
// appends one line when it is loaded ("EDA.DLL load") and unloaded
// ("EDA.DLL unload"), and one line per call of its exported operations
// ("EDA.DLL EdaReadField SCADA1 T1 B_NALM"), so that tests and demos can see
// what reached the node.
#include <string>

#ifdef _WIN32
// A DLL's exports are listed in its .def file, by ordinal where it has them.
#define FIXSIM_EXPORT extern "C"
#else
#define FIXSIM_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace fixsim {

inline constexpr const char *kCallLogEnvironment = "QUORVEL_FIXSIM_CALL_LOG";

bool CallLogEnabled();
void LogCall(const std::string &line);

// A string argument as the call log shows it.
std::string Printable(const char *text);

// A variable of the process environment as it is now (empty when unset);
// the node's libraries read their variables on every use.
std::string EnvironmentValue(const char *name);

} // namespace fixsim

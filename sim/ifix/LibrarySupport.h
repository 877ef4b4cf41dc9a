#pragma once
// What every simulated node library shares: its connection to the node
// database and the optional call log.
//
// QUORVEL_FIXSIM_CALL_LOG, when set, names a file to which each library
// appends one line per call of its exported operations ("EDA.DLL
// EdaReadField SCADA1 T1 B_NALM"), so that tests and demos can see which
// calls reached the node.
#include "sim/ifix/NodeStore.h"

#include <mutex>
#include <string>

#define FIXSIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace fixsim {

inline constexpr const char *kCallLogEnvironment = "QUORVEL_FIXSIM_CALL_LOG";

class LibraryConnection
{
public:
    // Opens the database on first use and again when QUORVEL_FIXSIM_DB names
    // another file; the status says whether the store can be used.
    int Acquire();
    NodeStore &Store() { return m_store; }
    std::mutex &Lock() { return m_lock; }

private:
    std::mutex m_lock;
    NodeStore m_store;
    std::string m_openedPath;
};

bool CallLogEnabled();
void LogCall(const std::string &line);

// A string argument as the call log shows it.
std::string Printable(const char *text);

} // namespace fixsim

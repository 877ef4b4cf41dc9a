#pragma once
// What the node libraries that serve the database share: their connection.
#include "sim/ifix/CallLog.h"
#include "sim/ifix/NodeStore.h"

#include <mutex>
#include <string>

namespace fixsim {

class LibraryConnection
{
public:
    // Opens the database on first use and again when QUORVEL_FIXSIM_DB names
    // another file; the status says whether the store can be used.
    int Acquire();
    NodeStore &Store() { return m_store; }
    std::mutex &Lock() { return m_lock; }

    // Runs one operation against the store under the lock; a store that
    // cannot be used answers with its status, anything unexpected with
    // kStatusDatabaseError.
    template <typename Operation>
    int Serve(Operation operation)
    {
        try {
            std::lock_guard<std::mutex> lock(m_lock);
            const int status = Acquire();
            if (status != kStatusOk)
                return status;
            return operation(m_store);
        } catch (...) {
            return kStatusDatabaseError;
        }
    }

private:
    std::mutex m_lock;
    NodeStore m_store;
    std::string m_openedPath;
};

} // namespace fixsim

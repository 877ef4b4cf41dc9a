/*
 * Reopens the store whenever the environment names another path than the one last opened.
 */
#include "sim/ifix/LibrarySupport.h"

namespace fixsim {

int LibraryConnection::Acquire()
{
    const std::string path = NodeStore::PathFromEnvironment();
    if (m_store.IsOpen() && path == m_openedPath)
        return kStatusOk;
    // Forgotten first, so a failed open does not leave the old path looking current.
    m_openedPath.clear();
    const int status = m_store.OpenExisting(path);
    if (status == kStatusOk)
        m_openedPath = path;
    return status;
}

} // namespace fixsim

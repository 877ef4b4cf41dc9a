/*
 * Always reports the paging server's class as not registered and leaves the caller's pointer
 * empty.
 */
#include "gui/win32/NoPagingServerFactory.h"

HRESULT CNoPagingServerFactory::Create(std::unique_ptr<IPagingServer> &server)
{
    server.reset();
    return REGDB_E_CLASSNOTREG;
}

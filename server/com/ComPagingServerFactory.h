#pragma once
// Creates the paging server object through COM: by its class with
// CLSCTX_ALL, run (OleRun), asked for its dual interface. The identifiers
// are the built-in ones unless the profile names others (NorvicasterIds.h).
// The creation runs on a thread of the multi-threaded apartment and is
// waited for within a time limit (ComBoundedCall.h); the caller's thread
// must have entered COM's single-threaded apartment.
#include "server/PagingServer.h"
#include "server/com/ComTimeouts.h"
#include "server/com/NorvicasterIds.h"

#include <string>

class CComPagingServerFactory : public IPagingServerFactory
{
public:
    // Reads the identifiers from the profile at each creation, so a site's
    // change takes effect at the next start without a rebuild.
    explicit CComPagingServerFactory(std::string profilePath, const ComServerTimeouts &timeouts = {});
    // With fixed identifiers.
    explicit CComPagingServerFactory(const NorvicasterIds &ids, const ComServerTimeouts &timeouts = {});

    // S_OK with a server; otherwise the status of the step that failed
    // (REGDB_E_CLASSNOTREG when the class is not registered, ...), or
    // CO_E_CLASSSTRING / CO_E_IIDSTRING when the profile names an
    // identifier that is not one; the server then stays empty. A creation
    // that has not ended after the start-up limit (ComTimeouts.h) is given
    // up with CO_E_SERVER_EXEC_FAILURE; a server made after all is let go.
    HRESULT Create(std::unique_ptr<IPagingServer> &server) override;
    // The same within the time a command may wait: a poll tick waits for it.
    HRESULT CreateAgain(std::unique_ptr<IPagingServer> &server) override;

    // The key of the profile whose text was not an identifier, after a
    // creation that failed for it.
    const std::string &BadProfileKey() const { return m_strBadKey; }

private:
    HRESULT CurrentIds(NorvicasterIds &ids);
    HRESULT CreateWithin(std::unique_ptr<IPagingServer> &server, DWORD limitMs);

    std::string m_strProfilePath;
    bool m_bFromProfile;
    NorvicasterIds m_ids;
    ComServerTimeouts m_timeouts;
    std::string m_strBadKey;
};

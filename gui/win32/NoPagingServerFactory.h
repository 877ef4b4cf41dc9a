#pragma once
// A stand-in until the COM link to the paging server joins this front end:
// it finds no server (the class is not registered), so the status line says
// so and the program runs without one.
#include "server/PagingServer.h"

#include <string>

class CNoPagingServerFactory : public IPagingServerFactory
{
public:
    // Made like the real factory, with the profile's path (unused here).
    explicit CNoPagingServerFactory(const std::string & = {}) {}
    HRESULT Create(std::unique_ptr<IPagingServer> &server) override;
};

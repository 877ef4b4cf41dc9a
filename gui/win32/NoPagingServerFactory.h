#pragma once
// A stand-in until the COM link to the paging server joins this front end:
// it finds no server (the class is not registered), so the status line says
// so and the program runs without one.
#include "server/PagingServer.h"

class CNoPagingServerFactory : public IPagingServerFactory
{
public:
    HRESULT Create(std::unique_ptr<IPagingServer> &server) override;
};

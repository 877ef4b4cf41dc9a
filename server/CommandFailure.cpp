#include "server/PagingServer.h"

#include <cstdint>

CommandFailure ClassifyCommandFailure(HRESULT hr)
{
    switch (static_cast<std::uint32_t>(hr)) {
    case 0x80010108u: // RPC_E_DISCONNECTED: the server has gone
    case 0x80010012u: // RPC_E_SERVER_DIED_DNE
    case 0x800401FDu: // CO_E_OBJNOTCONNECTED
    case 0x800706BAu: // RPC_S_SERVER_UNAVAILABLE
    case 0x800706BFu: // RPC_S_CALL_FAILED_DNE
    case 0x80010001u: // RPC_E_CALL_REJECTED: the server would not take a call now
    case 0x80010002u: // RPC_E_CALL_CANCELED: held back while an earlier call is out
    case 0x8001010Au: // RPC_E_SERVERCALL_RETRYLATER
    case 0x80010005u: // RPC_E_CANTCALLOUT_INEXTERNALCALL
    case 0x8007000Eu: // E_OUTOFMEMORY: the call could not be made here
        return CommandFailure::NotSent;
    case 0x80010007u: // RPC_E_SERVER_DIED: gone while it had the call
    case 0x800706BEu: // RPC_S_CALL_FAILED
    case 0x8007071Au: // RPC_S_CALL_CANCELLED: given up on the way, where is not known
    case 0x8001011Fu: // RPC_E_TIMEOUT
        return CommandFailure::MayHaveRun;
    default:
        return CommandFailure::Refused;
    }
}

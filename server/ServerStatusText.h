#pragma once
// The status line's text when the paging server could not be created.
#include "server/PagingServer.h"

#include <string>

// "Norvicaster nicht gefunden", the status as " (0x%08lX) ", then the
// system's text for it (empty when the system has none).
std::string FormatServerNotFound(HRESULT hr);

// The status line's text when a command failed although there is a server:
// "Norvicaster-Befehl fehlgeschlagen", the status and the system's text, as
// above.
std::string FormatServerCommandFailed(HRESULT hr);

// Notes in the call log when a node library is loaded and unloaded.
#include "sim/ifix/CallLog.h"

namespace {

__attribute__((constructor)) void NoteLoad()
{
    if (fixsim::CallLogEnabled())
        fixsim::LogCall(FIXSIM_LIBRARY_NAME " load");
}

__attribute__((destructor)) void NoteUnload()
{
    if (fixsim::CallLogEnabled())
        fixsim::LogCall(FIXSIM_LIBRARY_NAME " unload");
}

} // namespace

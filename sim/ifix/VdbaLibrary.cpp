// VDBA.DLL of the simulated node. The iFIX flavour exports the queue entry
// point that tells an iFIX node from a FIX32 one; nothing ever calls it.
#include "ifix/FixLibraryAbi.h"
#include "sim/ifix/CallLog.h"
#include "sim/ifix/NodeStore.h"

#ifdef FIXSIM_IFIX_NODE
FIXSIM_EXPORT int16_t eda_alm_get_user_que_item(void)
{
    fixsim::LogCall("VDBA.DLL eda_alm_get_user_que_item");
    return fixsim::kStatusInvalidArgument;
}
#endif

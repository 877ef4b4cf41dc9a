#pragma once
// Writes a queue item in the two forms the node hands out: the 194-byte
// record of a numbered queue and the fifteen areas of a named queue.
//
// Texts are copied up to their room; a text that fills its room completely
// is left without a terminating NUL, as a careless library would do, so the
// reader's bounds are exercised.
#include "sim/ifix/NodeStore.h"

namespace fixsim {

void EncodeNumberedRecord(const QueueItem &item, unsigned char *record);
void EncodeNamedAreas(const QueueItem &item, void *const areas[15]);

} // namespace fixsim

#pragma once
// Turns one queue item, as the node library filled it, into alarm records:
// one per alarm area that the item names. Every text is read within its room
// only, whether or not the library ended it with a NUL.
#include "ifix/FixLibraryAbi.h"

class CFixMessageArray;

// The numbered-queue record of 194 bytes.
void DecodeFix32Record(const unsigned char (&record)[FIX32_RECORD_SIZE],
                       CFixMessageArray &messages);

// The named-queue block of 1668 bytes (the fifteen areas).
void DecodeIfixBlock(const unsigned char (&block)[IFIX_BLOCK_SIZE], CFixMessageArray &messages);

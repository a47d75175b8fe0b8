#ifndef KW_ALLOCATOR_H
#define KW_ALLOCATOR_H

#include <cstddef>

// The engine allocator. kwPrivateNew writes a block of byteCount bytes to
// *block, or null when it cannot deliver one (it then also reports the
// failure on the standard error stream). kwPrivateDelete frees such a block;
// null is ignored.
void kwPrivateNew(size_t byteCount, void** block);
void kwPrivateDelete(void* block);

#endif

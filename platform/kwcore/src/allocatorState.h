#ifndef KW_ALLOCATOR_STATE_H
#define KW_ALLOCATOR_STATE_H

#include "kwCoreTesting.h"

// Counters and pending failures of the engine allocator.
struct AllocatorState {
  kwCoreTesting::AllocatorStats stats;
  int successesBeforeFailure = 0;
  int failuresPending = 0;
};

AllocatorState& allocatorState();

#endif

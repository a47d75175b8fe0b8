/*
 * Hands out and frees heap blocks while counting calls and live blocks in one shared state, which
 * can also make chosen requests fail.
 */
#include "kwAllocator.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "allocatorState.h"

AllocatorState& allocatorState() {
  static AllocatorState state;
  return state;
}

// With successesBeforeFailure 2 and failuresPending 1, two requests succeed, the third fails and
// later ones succeed again.
static bool shouldFail(AllocatorState& state) {
  if (state.failuresPending <= 0) return false;
  if (state.successesBeforeFailure > 0) {
    --state.successesBeforeFailure;
    return false;
  }
  --state.failuresPending;
  return true;
}

void kwPrivateNew(size_t byteCount, void** block) {
  AllocatorState& state = allocatorState();
  ++state.stats.newCalls;
  state.stats.lastByteCount = byteCount;
  // Zero bytes become one, because malloc(0) may return null and would count as a failure.
  void* result = shouldFail(state) ? nullptr : std::malloc(byteCount ? byteCount : 1);
  if (!result) {
    ++state.stats.failedCalls;
    std::fprintf(stderr, "kwPrivateNew: no block of %zu bytes\n", byteCount);
  } else {
    ++state.stats.liveBlocks;
  }
  if (block) *block = result;
}

void kwPrivateDelete(void* block) {
  if (!block) return;
  AllocatorState& state = allocatorState();
  ++state.stats.deleteCalls;
  --state.stats.liveBlocks;
  std::free(block);
}

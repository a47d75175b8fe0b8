#ifndef KW_CORE_TESTING_H
#define KW_CORE_TESTING_H

// Test-only extension of the engine core stand-in: allocator counters and
// failure injection, name-identifier collisions, settable engine clocks and
// a reset of all process-wide state. Driver code never includes this.

#include <cstddef>
#include <cstdint>

namespace kwCoreTesting {

struct AllocatorStats {
  uint64_t newCalls = 0;  // kwPrivateNew calls, failed ones included
  uint64_t failedCalls = 0;  // calls that delivered no block
  uint64_t deleteCalls = 0;  // kwPrivateDelete calls with a block
  int64_t liveBlocks = 0;  // blocks delivered and not yet freed
  size_t lastByteCount = 0;  // byte count of the latest kwPrivateNew
};

AllocatorStats allocatorStats();
// After `successes` more successful kwPrivateNew calls, the next `failures`
// calls deliver no block.
void failAllocations(int successes, int failures = 1);

// From now on `text` gets the identifier of `sameAs`.
void forceNameCollision(const char* text, const char* sameAs);

void setFrameCount(int32_t frames);
void setTime(uint32_t milliseconds);

// Puts every process-wide value of the stand-in back to its start: counters,
// pending failures, name collisions, clocks, the active context and the
// engine statics.
void reset();

}  // namespace kwCoreTesting

#endif

// The test-only extension of the engine core stand-in.
#include "kwCoreTesting.h"

#include "allocatorState.h"
#include "engineState.h"
#include "kwEngineStatics.h"
#include "kwMaterial.h"
#include "kwName.h"
#include "kwTexture.h"
#include "nameState.h"

namespace kwCoreTesting {

AllocatorStats allocatorStats() { return allocatorState().stats; }

// Negative arguments count as 0. For example, (2, 1) lets two allocations succeed and fails the
// third, while (0, 0) cancels what was pending.
void failAllocations(int successes, int failures) {
  AllocatorState& state = allocatorState();
  state.successesBeforeFailure = successes < 0 ? 0 : successes;
  state.failuresPending = failures < 0 ? 0 : failures;
}

// The map stores the number found now, so forcing another identifier on sameAs later does not
// change text.
void forceNameCollision(const char* text, const char* sameAs) {
  const uint32_t id = kwCName::identifierOf(sameAs);
  forcedNameIdentifiers()[text ? text : ""] = id;
}

void setFrameCount(int32_t frames) { frameCountSlot() = frames; }
void setTime(uint32_t milliseconds) { timeSlot() = milliseconds; }

// The values below must match the initialisers of the statics; change both together. The context
// and map pointers are dropped, not deleted, so their owners still have to free them.
void reset() {
  allocatorState() = AllocatorState();
  forcedNameIdentifiers().clear();
  frameCountSlot() = 0;
  timeSlot() = 0;
  activeContextSlot() = nullptr;
  kwCScene::useTrueType = false;
  kwCMap::current_map = nullptr;
  kwCMap::detail_level = 4.0f;
  kwCMaterial::fog_override = 0;
  kwCMaterial::setOpacityOverride(1.0f);
  kwCTexture::useCompressed = false;
  kwCTexture::maxPallete = 256;
}

}  // namespace kwCoreTesting

// Render-state caches and the queued TrueType glyphs.
//
// Every render state and texture-stage state the driver sets goes through
// the two caches, so that a value reaches Direct3D only when it differs from
// the value last sent. A failed call still records the value: the same value
// is not retried until the next invalidation. Nothing reads the device's
// states back.
#include <d3d8.h>

#include "kwD3D8Context.h"
#include "kwD3D8Device.h"
#include "kwD3D8TrueTypeFont.h"
#include "kwDeviceGlobals.h"
#include "kwEngineStatics.h"

IDirect3DDevice8* kwCD3D8Context::activeDevice() const { return deviceHolder ? deviceGlobals.device : nullptr; }

void kwCD3D8Context::setRenderStateCached(D3DRENDERSTATETYPE state, uint32_t value) {
  IDirect3DDevice8* device = activeDevice();
  if (!device) return;
  const uint32_t number = static_cast<uint32_t>(state);
  // States beyond the cache are sent as they come and never recorded.
  if (number >= static_cast<uint32_t>(kRenderStateCount)) {
    logResult(device->SetRenderState(state, value));
    return;
  }
  StateCacheEntry& entry = renderStateCache[number];
  if (entry.set && entry.value == value) return;
  logResult(device->SetRenderState(state, value));
  entry = {number, value, true};
}

void kwCD3D8Context::setTextureStageStateCached(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
  IDirect3DDevice8* device = activeDevice();
  if (!device) return;
  const uint32_t number = static_cast<uint32_t>(type);
  // A stage or type beyond the cache goes to the device as it is (which
  // refuses stages above 7) rather than sharing another stage's entry.
  if (stage >= static_cast<uint32_t>(kTextureStageCount) || number >= static_cast<uint32_t>(kStageStateCount)) {
    logResult(device->SetTextureStageState(stage, type, value));
    return;
  }
  StateCacheEntry& entry = textureStageStateCache[stage][number];
  if (entry.set && entry.value == value) return;
  logResult(device->SetTextureStageState(stage, type, value));
  entry = {number, value, true};
}

void kwCD3D8Context::invalidateStateCaches() {
  for (int state = 0; state < kRenderStateCount; ++state)
    renderStateCache[state] = {static_cast<uint32_t>(state), StateCacheEntry::kUnset, false};
  for (auto& stage : textureStageStateCache)
    for (int type = 0; type < kStageStateCount; ++type)
      stage[type] = {static_cast<uint32_t>(type), StateCacheEntry::kUnset, false};
}

// Only fonts made as TrueType fonts are flushed, whatever kwCScene::useTrueType
// says now: a glyph-sheet font has no glyph queue.
void kwCD3D8Context::flushFonts() {
  if (!kwCScene::useTrueType) return;
  for (kwCDeviceFont* font : fonts)
    if (auto* trueType = dynamic_cast<kwCD3D8TrueTypeFont*>(font)) trueType->flushGlyphs();
}

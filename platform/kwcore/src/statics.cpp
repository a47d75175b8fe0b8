/*
 * Gives the engine statics their start values and holds the frame and millisecond counters, which
 * the animator reads and the test setters write through the same slot references.
 */
#include "engineState.h"
#include "kwEngineStatics.h"
#include "kwMaterial.h"
#include "kwTexture.h"

bool kwCScene::useTrueType = false;
kwCMap* kwCMap::current_map = nullptr;
float kwCMap::detail_level = 4.0f;

int32_t& frameCountSlot() {
  static int32_t frames = 0;
  return frames;
}

uint32_t& timeSlot() {
  static uint32_t milliseconds = 0;
  return milliseconds;
}

int32_t kwCAnimator::getFrameCount() { return frameCountSlot(); }
uint32_t kwCAnimator::getTime() { return timeSlot(); }

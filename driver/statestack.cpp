// The state stack: saved clipping, plane mask and world matrix, around a
// group of 3D draws.
#include "kwD3D8Camera.h"
#include "kwD3D8Context.h"
#include "kwEngineCodes.h"

void kwCD3D8Context::resetStateStack() { stateStackDepth = 0; }

void kwCD3D8Context::pushState(uint32_t stateFlags) {
  if (stateStackDepth >= kStateStackCapacity) {
    reportMessage(this, "State stack overflow!!");
    return;
  }
  saveState(stateFlags, stateStack[stateStackDepth]);
  ++stateStackDepth;
}

void kwCD3D8Context::popState() {
  if (stateStackDepth <= 0) {
    reportMessage(this, "State stack underflow!!");
    return;
  }
  --stateStackDepth;
  restoreState(stateStack[stateStackDepth]);
}

// Without a current camera the clipping is saved with the camera defaults
// in place of its plane mask and world matrix.
void kwCD3D8Context::saveState(uint32_t stateFlags, StateStackEntry& entry) {
  entry.flags = stateFlags;
  if (stateFlags & StateStackEntry::kSavedClipping) {
    entry.clipping = getClipping();
    entry.planeMask = currentCamera ? static_cast<int32_t>(currentCamera->getPlaneMask()) : kAllPlanes;
  }
  if (stateFlags & StateStackEntry::kSavedWorld)
    entry.world = currentCamera ? currentCamera->getWorldMatrix() : kwCMatrix4d::identity();
}

// Without a current camera only the clipping setting is restored.
void kwCD3D8Context::restoreState(const StateStackEntry& entry) {
  if (entry.flags & StateStackEntry::kSavedClipping) setClipping(entry.clipping, entry.planeMask);
  if ((entry.flags & StateStackEntry::kSavedWorld) && currentCamera) currentCamera->setWorldMatrix(entry.world);
}

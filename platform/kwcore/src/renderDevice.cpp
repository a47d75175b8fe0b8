/*
 * Keeps the process-wide active render context as a plain pointer, null until set and not owned
 * here.
 */
#include "kwRenderDevice.h"

#include "engineState.h"

kwCRenderContext*& activeContextSlot() {
  static kwCRenderContext* context = nullptr;
  return context;
}

kwCRenderContext* kwCRenderDevice::getActiveContext() { return activeContextSlot(); }

void kwCRenderDevice::setActiveContext(kwCRenderContext* context) { activeContextSlot() = context; }

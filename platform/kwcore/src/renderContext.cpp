/*
 * Gives the optional operations of the render context a neutral result: drawing, font, video and
 * cursor calls do nothing, and the adapter queries describe two fixed adapters.
 */
#include "kwRenderContext.h"

// Default bodies of the render context; a driver overrides all of them.

void kwCRenderContext::beginTriangles() {}
void kwCRenderContext::endTriangles() {}
int kwCRenderContext::getAdapterCount() { return 2; }
// Any index but 0, a negative or too large one included, gives "dx7", so the result is never null.
const char* kwCRenderContext::getAdapterName(int32_t index) { return index == 0 ? "voodoo" : "dx7"; }
// The index is ignored, so both adapters share this text, line breaks included.
const char* kwCRenderContext::getDescription(int32_t) { return "some wanky thing\nthat cannot render correct\n\n"; }
bool kwCRenderContext::isAdapterFlagA(int32_t) { return false; }
bool kwCRenderContext::isAdapterFlagB(int32_t) { return true; }
bool kwCRenderContext::isAdapterFlagC(int32_t) { return false; }
void kwCRenderContext::flushFonts() {}
void kwCRenderContext::setLineMode(int32_t) {}
void kwCRenderContext::playVideo(const char*, float) {}
bool kwCRenderContext::updateVideo() { return false; }
void kwCRenderContext::closeVideo() {}
void kwCRenderContext::setCursorColour(const kwCColour&) {}
void kwCRenderContext::reservedH(uint32_t) {}
void kwCRenderContext::flushQueuedMeshes(uint32_t) {}
void kwCRenderContext::addMaskedFan(int32_t, const uint16_t*, uint32_t) {}
void kwCRenderContext::renderMaskedFans(kwCDeviceVertexBuffer*, bool, uint32_t) {}
void kwCRenderContext::resetMaskedFans() {}

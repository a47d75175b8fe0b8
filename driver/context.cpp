// Construction and destruction of the driver object, and the small
// operations that belong to no other concern.
#include <windows.h>

#include "kwD3D8Context.h"

kwCD3D8Context::kwCD3D8Context() {
  // The state stack, registries, lists, pointers, flags and settings take
  // their first values from the member initialisers.

  screenWidth = GetSystemMetrics(SM_CXSCREEN);
  screenHeight = GetSystemMetrics(SM_CYSCREEN);

  // NOT BUILT YET: the default window "_DEFAULTWINDOW" (screen-sized,
  // appended to windows, defaultWindow) comes with the window class.

  // NOT BUILT YET: the default material "_DEFAULTMATERIAL" (appended to
  // materials, defaultMaterial, updated from a kwCMaterial(false) with
  // geometry mode 1 and shading mode 0) comes with the material class.

  backgroundColour = kwCColour(0, 0, 0, 255);
  drawColour = kwCColour(255, 255, 255, 255);
  cursorColour = kwCColour(255, 255, 255, 255);

  // NOT BUILT YET: the device holder (deviceHolder, which creates the
  // Direct3D object) and the enumeration of at most kMaxAdapters adapters
  // come with the device holder.
  selectedAdapter = 0;

  for (int state = 0; state < kRenderStateCount; ++state)
    renderStateCache[state] = {static_cast<uint32_t>(state), StateCacheEntry::kUnset};
  for (auto& stage : textureStageStateCache)
    for (int type = 0; type < kStageStateCount; ++type)
      stage[type] = {static_cast<uint32_t>(type), StateCacheEntry::kUnset};

  currentPalette = -1;
}

kwCD3D8Context::~kwCD3D8Context() {
  for (PaletteVariant* variant : palettes) delete variant;
  palettes.clear();

  // NOT BUILT YET: release the shared device buffers, then the pooled
  // vertex and index buffers (last first), with the shared buffers.

  // NOT BUILT YET: destroy the windows still registered (first first), with
  // the window class; then the cameras, with the camera class.

  // NOT BUILT YET: while the device exists, render-target textures release
  // their Direct3D textures, with the texture class.

  shutdown();

  // NOT BUILT YET: free each distinct material on freeMaterials once (they
  // would leak otherwise), with the material class. Registered textures,
  // fonts, materials, meshes and vertex buffers stay the engine's.

  // The lists free their storage as members, in reverse field order.
}

void kwCD3D8Context::reservedA(uint32_t) {}

void kwCD3D8Context::reservedG(uint32_t) {}

// NOT BUILT YET: answers MaxTextureHeight of the device capabilities in
// DeviceGlobals (0 before a device exists) once the device holder exists.
int kwCD3D8Context::getMaxTextureSize() { return 0; }

// NOT BUILT YET: answers !windowed of DeviceGlobals once the device holder
// exists; true before any device was created.
bool kwCD3D8Context::isFullscreen() { return true; }

// NOT BUILT YET: with a device, when the cached D3DRS_ZBIAS is not 0 (unset
// counts as not 0), sets it to 0 (logResult on failure) and caches 0;
// without a device nothing happens, which is all that can happen now.
void kwCD3D8Context::resetDepthBias() {}

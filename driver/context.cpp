// Construction and destruction of the driver object, and the small
// operations that belong to no other concern.
#include <windows.h>

#include <new>

#include "kwD3D8Camera.h"
#include "kwD3D8Context.h"
#include "kwD3D8Device.h"
#include "kwD3D8Material.h"
#include "kwD3D8Texture.h"
#include "kwD3D8Window.h"
#include "kwDeviceGlobals.h"
#include "kwEngineCodes.h"
#include "kwMaterial.h"
#include "kwName.h"

namespace {

const char kDefaultWindowName[] = "_DEFAULTWINDOW";
const char kDefaultMaterialName[] = "_DEFAULTMATERIAL";

}  // namespace

kwCD3D8Context::kwCD3D8Context() {
  // The state stack, registries, lists, pointers, flags and settings take
  // their first values from the member initialisers.
  deviceGlobals.backBuffer = nullptr;
  deviceGlobals.depthSurface = nullptr;

  screenWidth = GetSystemMetrics(SM_CXSCREEN);
  screenHeight = GetSystemMetrics(SM_CYSCREEN);

  createDefaultWindow();
  createDefaultMaterial();

  backgroundColour = kwCColour(0, 0, 0, 255);
  drawColour = opaqueWhite();
  cursorColour = opaqueWhite();

  deviceHolder = new (std::nothrow) kwCD3D8Device();
  selectedAdapter = 0;
  deviceGlobals.adapterIndex = 0;
  enumerateAdapters();
  deviceGlobals.sixteenBitFormat = deviceGlobals.adapterSixteenBitFormats[0];

  invalidateStateCaches();
  currentPalette = -1;
}

kwCD3D8Context::~kwCD3D8Context() {
  // A video still playing holds its file and its texture; it ends with the driver object.
  closeVideo();

  for (PaletteVariant* variant : palettes) delete variant;
  palettes.clear();

  releaseDeviceBuffers();
  releaseBufferPools();

  while (!windows.isEmpty()) discardWindow(windows[0]);
  while (!cameras.isEmpty()) discardCamera(cameras[0]);

  // Default-pool (render-target) textures must not outlive the device the
  // shutdown below releases; the engine destroys the textures themselves.
  if (activeDevice())
    for (kwCD3D8Texture* texture : textures) texture->releaseDeviceResources();

  shutdown();
  // shutdown deletes the holder; made sure of here, as it owns the Direct3D
  // object.
  delete deviceHolder;
  deviceHolder = nullptr;

  // Destroyed materials wait on the free list for reuse; nothing else frees
  // them. The default material is the driver's own; the other registered
  // textures, fonts, materials, meshes and vertex buffers stay the engine's.
  releaseFreeMaterials();
  if (defaultMaterial && materials.contains(defaultMaterial)) {
    materials.remove(defaultMaterial);
    delete defaultMaterial;
  }
  defaultMaterial = nullptr;

  // The lists free their storage as members, in reverse field order.
}

void kwCD3D8Context::createDefaultWindow() {
  defaultWindow = new (std::nothrow) kwCD3D8Window(this, kwCName(kDefaultWindowName));
  if (defaultWindow && !windows.append(defaultWindow)) {
    delete defaultWindow;
    defaultWindow = nullptr;
  }
}

void kwCD3D8Context::createDefaultMaterial() {
  defaultMaterial = new (std::nothrow) kwCD3D8Material(this, kwCName(kDefaultMaterialName));
  if (defaultMaterial && !materials.append(defaultMaterial)) {
    delete defaultMaterial;
    defaultMaterial = nullptr;
  }
  if (!defaultMaterial) return;
  kwCMaterial settings(false);
  settings.setGeometryMode(kwGeometryWireframeUnculled);
  settings.setShadingMode(kwShadingConstant);
  defaultMaterial->update(&settings);
}

void kwCD3D8Context::reservedA(uint32_t) {}

void kwCD3D8Context::reservedG(uint32_t) {}

// Textures are square, so the height limit alone serves.
int kwCD3D8Context::getMaxTextureSize() {
  return deviceGlobals.device ? static_cast<int>(deviceGlobals.deviceCaps.MaxTextureHeight) : 0;
}

// True also before any device was created.
bool kwCD3D8Context::isFullscreen() { return !deviceGlobals.windowed; }

// An unset cache entry counts as not 0, so the first call always sends.
void kwCD3D8Context::resetDepthBias() { setRenderStateCached(D3DRS_ZBIAS, 0); }

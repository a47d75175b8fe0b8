// Initialisation, gamma, the default render states, the display-mode
// change and shutdown.
#include <d3d8.h>
#include <d3dx8.h>
#include <windows.h>

#include <cstdio>
#include <new>

#include "kwD3D8Context.h"
#include "kwD3D8Device.h"
#include "kwD3D8Image.h"
#include "kwD3D8Material.h"
#include "kwD3D8Mesh.h"
#include "kwD3D8SheetFont.h"
#include "kwD3D8Texture.h"
#include "kwD3D8VertexBuffer.h"
#include "kwD3D8Window.h"
#include "kwDeviceGlobals.h"
#include "kwEngineCodes.h"

namespace {

// initialise asks for the cross's kind; the arrow is shown all the same, as
// the cursor texture is made with the arrow's picture.
constexpr int32_t kCrossCursorKind = 2;
constexpr int kBlankFramesAfterModeChange = 4;

// Present parameters compared field by field (they hold a window handle, so
// comparing raw words would depend on the layout).
bool samePresentParameters(const D3DPRESENT_PARAMETERS& a, const D3DPRESENT_PARAMETERS& b) {
  return a.BackBufferWidth == b.BackBufferWidth && a.BackBufferHeight == b.BackBufferHeight &&
         a.BackBufferFormat == b.BackBufferFormat && a.BackBufferCount == b.BackBufferCount &&
         a.MultiSampleType == b.MultiSampleType && a.SwapEffect == b.SwapEffect && a.hDeviceWindow == b.hDeviceWindow &&
         a.Windowed == b.Windowed && a.EnableAutoDepthStencil == b.EnableAutoDepthStencil &&
         a.AutoDepthStencilFormat == b.AutoDepthStencilFormat && a.Flags == b.Flags &&
         a.FullScreen_RefreshRateInHz == b.FullScreen_RefreshRateInHz &&
         a.FullScreen_PresentationInterval == b.FullScreen_PresentationInterval;
}

}  // namespace

// ---- initialisation -----------------------------------------------------------------------

bool kwCD3D8Context::initialise(HWND windowGiven, uint32_t, uint32_t, uint32_t, bool fixedResolutionGiven,
                                int32_t virtualWidthGiven, int32_t virtualHeightGiven, bool windowed) {
  if (!deviceHolder) deviceHolder = new (std::nothrow) kwCD3D8Device();
  // A Direct3D object that could not be created before is tried again, so
  // that a failed initialise leaves the driver object usable for another.
  if (!deviceHolder || !deviceHolder->createDirect3D()) return false;
  if (!deviceGlobals.device) {
    if (!deviceHolder->createDevice(windowGiven, windowed ? 1 : 0)) return false;
    window = windowGiven;
    // A new device filters by point: the filtering an earlier device was
    // given does not hold for it.
    filtering = kFilteringPoint;
  }

  setGamma(1.0f);
  screenWidth = deviceHolder->desktopWidth;
  screenHeight = deviceHolder->desktopHeight;
  if (defaultWindow) defaultWindow->setSize(screenWidth, screenHeight, false);

  fixedResolution = fixedResolutionGiven;
  if (fixedResolutionGiven) {
    virtualWidth = virtualWidthGiven;
    virtualHeight = virtualHeightGiven;
  }
  scaleX = 1.0f;
  scaleY = 1.0f;
  currentCamera = nullptr;

  setClearMode(kClearModeClear);
  setDefaultStates();
  setFiltering(kFilteringLinear);
  setCursor(kCrossCursorKind, nullptr);
  setCursorPosition(static_cast<float>(screenWidth) * 0.5f, static_cast<float>(screenHeight) * 0.5f);
  createDeviceBuffers();
  return true;
}

void kwCD3D8Context::setDefaultStates() {
  setDepthMode(kDepthModeLess);
  setStoredFlag(0);
  setClipping(kClippingOn, kAllPlanes);
  setFog(kFogOff);
  setStoredMode(2);
  setColour(opaqueWhite());

  setRenderStateCached(D3DRS_COLORVERTEX, TRUE);
  setRenderStateCached(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  setRenderStateCached(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
  setRenderStateCached(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  setRenderStateCached(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
  setRenderStateCached(D3DRS_LIGHTING, FALSE);
  setRenderStateCached(D3DRS_SPECULARENABLE, FALSE);
  setRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
}

void kwCD3D8Context::setWindowHandle(HWND windowGiven) { deviceGlobals.deviceWindow = windowGiven; }

void kwCD3D8Context::reservedH(uint32_t) {}

// ---- gamma --------------------------------------------------------------------------------

bool kwCD3D8Context::isGammaApplied() { return gammaApplied; }

void kwCD3D8Context::applyGamma() {
  IDirect3DDevice8* device = activeDevice();
  if (gammaApplied || !device) return;
  device->SetGammaRamp(D3DSGR_NO_CALIBRATION, &deviceGlobals.customGammaRamp);
  gammaApplied = true;
}

void kwCD3D8Context::restoreGamma() {
  if (!gammaApplied) return;
  IDirect3DDevice8* device = activeDevice();
  // A saved ramp whose top red entry is 0 was never read from the device.
  if (device && !deviceGlobals.windowed && deviceGlobals.savedGammaRamp.red[255] != 0)
    device->SetGammaRamp(D3DSGR_NO_CALIBRATION, &deviceGlobals.savedGammaRamp);
  gammaApplied = false;
}

// ---- default-pool resources around a Reset ------------------------------------------------

void kwCD3D8Context::releaseDefaultPoolResources() {
  releaseDeviceBuffers();
  for (kwCD3D8VertexBuffer* buffer : vertexBuffers) buffer->releaseDeviceBuffers();
  for (kwCD3D8Texture* texture : textures) texture->releaseDeviceResources();
  for (kwCD3D8Mesh* mesh : meshes) mesh->releaseDynamicBuffer();
  for (kwCD3D8Image* image : images) image->releaseDeviceResources();
}

void kwCD3D8Context::restoreDefaultPoolResources() {
  for (kwCD3D8VertexBuffer* buffer : vertexBuffers) buffer->restoreDeviceBuffers();
  for (kwCD3D8Image* image : images) image->restoreDeviceResources();
}

// ---- display-mode change ------------------------------------------------------------------

// Fonts, textures, materials and images go with a display-mode change: the
// engine makes again those it needs. The default material and the built-in
// cursor images are among them.
void kwCD3D8Context::destroyModeDependentObjects() {
  // Each destroy removes the first entry; one that refuses ends the walk
  // rather than looping on it.
  while (fonts.getCount() > 0 && destroyFont(fonts[0])) {
  }
  while (textures.getCount() > 0 && destroyTexture(textures[0])) {
  }
  while (materials.getCount() > 0 && destroyMaterial(materials[0])) {
  }
  while (images.getCount() > 0 && destroyImage(images[0])) {
  }
  releaseFreeMaterials();
  // Pointers to what was freed must not outlive it.
  if (!materials.contains(defaultMaterial)) defaultMaterial = nullptr;
  if (!materials.contains(currentMaterial)) currentMaterial = nullptr;
  if (!textures.contains(currentTexture)) currentTexture = nullptr;
  arrowCursorImage = nullptr;
  crossCursorImage = nullptr;
  handCursorImage = nullptr;
}

// The full-screen present parameters of the chosen adapter and mode.
// Answers false when the selected mode is not in the adapter's list.
bool kwCD3D8Context::buildFullScreenParameters() {
  if (selectedAdapter < 0 || selectedAdapter >= DeviceGlobals::kMaxAdapters) return false;
  const AdapterInfo& record = adapters[selectedAdapter];
  if (record.selectedMode >= record.modes.getCount()) return false;
  const DisplayModeEntry& mode = record.modes[record.selectedMode];

  deviceGlobals.mipMapping = record.useMipMaps != 0;
  deviceGlobals.previousPresentParameters = deviceGlobals.presentParameters;
  D3DPRESENT_PARAMETERS parameters = {};
  parameters.Windowed = FALSE;
  parameters.BackBufferFormat = record.displayDepth == 16 ? deviceGlobals.sixteenBitFormat : D3DFMT_X8R8G8B8;
  parameters.BackBufferWidth = mode.width;
  parameters.BackBufferHeight = mode.height;
  char line[96];
  std::snprintf(line, sizeof line, "res no.%d , x=%d , y=%d\n", static_cast<int>(record.selectedMode),
                static_cast<int>(mode.width), static_cast<int>(mode.height));
  OutputDebugStringA(line);
  parameters.FullScreen_PresentationInterval = record.vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
  parameters.BackBufferCount = 1;
  parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  parameters.EnableAutoDepthStencil = TRUE;
  parameters.AutoDepthStencilFormat = D3DFMT_D16;
  if (record.canMultisample && record.antialias) {
    parameters.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  } else {
    parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    parameters.SwapEffect = D3DSWAPEFFECT_FLIP;
  }
  parameters.hDeviceWindow = window;
  deviceGlobals.presentParameters = parameters;
  return true;
}

// Resets the device into presentParameters; when that fails, goes back to
// the previous parameters. Answers whether a Reset succeeded.
bool kwCD3D8Context::resetIntoNewMode(IDirect3DDevice8* device) {
  delete cursorTexture;
  cursorTexture = nullptr;
  // Every default-pool resource must be gone, or Reset is refused.
  releaseDefaultPoolResources();

  bool reset = true;
  HRESULT result = device->Reset(&deviceGlobals.presentParameters);
  if (result != D3D_OK) {
    logResult(result);
    deviceGlobals.presentParameters = deviceGlobals.previousPresentParameters;
    reset = device->Reset(&deviceGlobals.presentParameters) == D3D_OK;
  }

  screenWidth = static_cast<int32_t>(deviceGlobals.presentParameters.BackBufferWidth);
  screenHeight = static_cast<int32_t>(deviceGlobals.presentParameters.BackBufferHeight);
  if (defaultWindow) defaultWindow->setSize(screenWidth, screenHeight, false);
  deviceGlobals.viewport = {
      0,    0,   deviceGlobals.presentParameters.BackBufferWidth, deviceGlobals.presentParameters.BackBufferHeight,
      0.0f, 1.0f};
  backBufferFormat = kwPixelFormatNone;

  for (int frame = 0; frame < kBlankFramesAfterModeChange; ++frame) {
    device->BeginScene();
    deviceHolder->clear(0, 0, 0, false);
    device->EndScene();
    deviceHolder->present(0, false);
  }
  return reset;
}

bool kwCD3D8Context::applyDisplayMode() {
  IDirect3DDevice8* device = activeDevice();
  if (device && insideFrame) device->EndScene();
  // The built-in images go with the others; the picture shown before the
  // change is shown after it.
  const int32_t shownCursor = shownBuiltInCursor();
  releaseDeviceBuffers();
  destroyModeDependentObjects();
  releaseBufferPools();
  if (!device) {
    currentFont = nullptr;
    cursorImage = nullptr;
    return false;
  }

  bool reset = false;
  if (!deviceGlobals.windowed && buildFullScreenParameters() &&
      !samePresentParameters(deviceGlobals.presentParameters, deviceGlobals.previousPresentParameters))
    reset = resetIntoNewMode(device);

  currentFont = nullptr;
  cursorImage = nullptr;
  const bool cursorPictureKept = cursorTexture != nullptr;
  createDeviceBuffers();
  showBuiltInCursorAgain(shownCursor, cursorPictureKept);
  if (reset) {
    restoreDefaultPoolResources();
    resendFogParameters();
  }
  filtering = kFilteringPoint;
  setFiltering(kFilteringLinear);
  setDefaultStates();
  if (insideFrame) device->BeginScene();
  return false;
}

// ---- shutdown -----------------------------------------------------------------------------

void kwCD3D8Context::shutdown() {
  releaseDeviceBuffers();
  releaseBufferPools();
  // The images freed below include the sheet fonts' scratch images; a font destroyed later
  // must not hand its stale pointer to destroyImage.
  for (kwCDeviceFont* font : fonts)
    if (auto* sheetFont = dynamic_cast<kwCD3D8SheetFont*>(font)) sheetFont->forgetSheetImage();
  for (int32_t i = images.getCount() - 1; i >= 0; --i) delete images[i];
  images.clear();
  arrowCursorImage = nullptr;
  crossCursorImage = nullptr;
  handCursorImage = nullptr;
  cursorImage = nullptr;
  delete cursorTexture;
  cursorTexture = nullptr;
  delete deviceHolder;
  deviceHolder = nullptr;
  // A shutdown between beginFrame and endFrame ends the frame with the
  // device: the next device must not end a scene it never began.
  insideFrame = false;
}

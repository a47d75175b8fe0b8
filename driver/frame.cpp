// The frame: begin with device-loss recovery, end with presentation, the
// clear, and the frame queries. Every frame operation needs a device: before
// initialise and after shutdown they return at once.
#include <d3d8.h>
#include <windows.h>

#include "kwD3D8Camera.h"
#include "kwD3D8Context.h"
#include "kwD3D8Device.h"
#include "kwD3D8Window.h"
#include "kwDeviceGlobals.h"
#include "kwEngineCodes.h"
#include "kwEngineStatics.h"
#include "kwPixelFormat.h"

namespace {

// Between failed Resets the engine's thread sleeps; the loop itself has no
// bound, since the game waits for as long as the device stays lost.
constexpr DWORD kLostDeviceRetryMilliseconds = 500;

}  // namespace

void kwCD3D8Context::recoverLostDevice(IDirect3DDevice8* device) {
  while (device->TestCooperativeLevel() != D3D_OK) {
    releaseDefaultPoolResources();
    // A windowed back buffer follows the window: width and height 0 ask for the client area as
    // it is now. Some runtimes write the size they chose at creation into the parameters, which
    // would bring back the size the window had then.
    if (deviceGlobals.windowed) {
      deviceGlobals.presentParameters.BackBufferWidth = 0;
      deviceGlobals.presentParameters.BackBufferHeight = 0;
    }
    if (device->Reset(&deviceGlobals.presentParameters) != D3D_OK) {
      Sleep(kLostDeviceRetryMilliseconds);
      continue;
    }
    createDeviceBuffers();
    restoreDefaultPoolResources();
    resendFogParameters();
    drawMode = kDrawModeForgotten;
    filtering = kFilteringPoint;
  }
}

// Windowed, the drawing surface is the client area of the device window.
void kwCD3D8Context::measureScreen() {
  if (!deviceGlobals.windowed) return;
  RECT client = {};
  if (!GetClientRect(deviceGlobals.deviceWindow, &client)) return;
  POINT topLeft = {client.left, client.top};
  POINT bottomRight = {client.right, client.bottom};
  ClientToScreen(deviceGlobals.deviceWindow, &topLeft);
  ClientToScreen(deviceGlobals.deviceWindow, &bottomRight);
  screenWidth = bottomRight.x - topLeft.x;
  screenHeight = bottomRight.y - topLeft.y;
}

void kwCD3D8Context::beginFrame() {
  IDirect3DDevice8* device = activeDevice();
  if (!device) return;
  recoverLostDevice(device);

  logResult(device->SetRenderTarget(deviceGlobals.backBuffer, deviceGlobals.depthSurface));
  logResult(device->BeginScene());
  insideFrame = true;

  measureScreen();
  if (defaultWindow) {
    defaultWindow->setSize(screenWidth, screenHeight, false);
    defaultWindow->setPosition(0, 0, false);
  }
  if (currentCamera) {
    // Switches the camera's lights off and sets its matrices up again; the
    // engine sets view, world matrix and lights anew every frame.
    currentCamera->setWindow(currentWindow);
    if (!deviceGlobals.windowed && currentWindow) currentWindow->apply();
  }

  frameMaterial = {};
  frameMaterial.Diffuse.r = 1.0f;
  frameMaterial.Diffuse.g = 1.0f;
  frameMaterial.Diffuse.b = 1.0f;
  logResult(device->SetMaterial(&frameMaterial));

  frameStats = {};
  currentMaterial = nullptr;
  currentFont = nullptr;
  currentTexture = nullptr;
  currentPalette = -1;
  resetStateStack();
  setDefaultStates();
  setFiltering(kFilteringLinear);

  if (clearMode == kClearModeClear) {
    clear(false);
  } else {
    selectWindow(defaultWindow);
    if (clearMode != kClearModeNoClear) clear(false);
  }

  // Past the capacities: the first 2D primitive and the first glyph-sheet
  // text of the frame discard their buffers.
  ringVertexCount = kRingVertexCountAtFrameStart;
  textQuadCount = kTextQuadCountAtFrameStart;
}

void kwCD3D8Context::beginScene3d() {
  if (!activeDevice()) return;
  setDrawMode(kDrawMode3d);
}

void kwCD3D8Context::endFrame() {
  IDirect3DDevice8* device = activeDevice();
  if (!device) return;
  setDrawMode(kDrawModeFlat2d);
  selectWindow(defaultWindow);
  drawCursor();
  logResult(device->EndScene());
  insideFrame = false;
  // Glyphs queued during the frame are rendered after the scene has ended.
  flushFonts();

  if (kwCAnimator::getFrameCount() != 0 && clearMode != kClearModeNoClear && clearMode != kClearModeNoPresent)
    deviceHolder->present(0, false);
  setDepthMode(kDepthModeAlways);
  setDrawMode(kDrawMode3d);
}

void kwCD3D8Context::endScene3d() {}

void kwCD3D8Context::clear(bool depthOnly) {
  if (!activeDevice()) return;
  const int32_t previousDepthMode = getDepthMode();
  setDepthMode(kDepthModeAlways);
  deviceHolder->clear(backgroundColour.getValue(), 0, 0, depthOnly);
  setDepthMode(static_cast<uint32_t>(previousDepthMode));
}

FrameStats* kwCD3D8Context::getFrameStats() { return &frameStats; }

int32_t kwCD3D8Context::getWidth() { return screenWidth; }

int32_t kwCD3D8Context::getHeight() { return screenHeight; }

kwImagePixelFormat kwCD3D8Context::getPixelFormat() {
  if (backBufferFormat != kwPixelFormatNone) return backBufferFormat;
  const D3DFORMAT format = deviceGlobals.presentParameters.BackBufferFormat;
  for (int32_t i = 0; i < deviceGlobals.textureFormatCount && i < DeviceGlobals::kMaxTextureFormats; ++i) {
    const TextureFormatEntry& entry = deviceGlobals.textureFormats[i];
    if (entry.d3dFormat == static_cast<uint32_t>(format)) {
      backBufferFormat = static_cast<kwImagePixelFormat>(entry.pixelFormat);
      return backBufferFormat;
    }
  }
  const int32_t screenFormat = kwPixelFormatOfBackBuffer(format);
  if (screenFormat == kwPixelFormatNone) return kwPixelFormatNone;
  backBufferFormat = static_cast<kwImagePixelFormat>(screenFormat);
  return backBufferFormat;
}

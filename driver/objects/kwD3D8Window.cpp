// The engine's view window: a rectangle of the back buffer, set as the device viewport.
#include "kwD3D8Window.h"

#include <d3d8.h>

#include <algorithm>
#include <cmath>

#include "kwD3D8Context.h"
#include "kwDeviceGlobals.h"

namespace {

// 1/640 and 1/480 as the single-precision constants the engine scales by.
constexpr float kPerFrameWidth = 0.0015625f;
constexpr float kPerFrameHeight = 0.0020833334f;
// The nearest float to 0.0001: the near end of every window's depth range.
constexpr float kViewportMinZ = 0.0001f;

// screen x constant x value, computed wide and rounded once to single
// precision (so 1.25 stays 1.25 and rounds to 1), then to the nearest
// integer with halves to even. Huge products saturate instead of
// overflowing the conversion.
int32_t framePixels(int32_t screenSize, float perUnit, int32_t value) {
  const float scaled = static_cast<float>(static_cast<double>(screenSize) * static_cast<double>(perUnit) * value);
  if (std::isnan(scaled)) return 0;
  const float rounded = std::nearbyint(scaled);
  if (rounded >= 2147483647.0f) return INT32_MAX;
  if (rounded <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(rounded);
}

int64_t clampTo(int64_t value, int64_t limit) { return std::min<int64_t>(std::max<int64_t>(value, 0), limit); }

}  // namespace

kwCD3D8Window::kwCD3D8Window(kwCD3D8Context* context, const kwCName& name)
    : deviceObject(context, name),
      width(context ? context->getWidth() : 0),
      height(context ? context->getHeight() : 0) {}

int32_t kwCD3D8Window::horizontalPixels(int32_t screenWidth, int32_t value) {
  return framePixels(screenWidth, kPerFrameWidth, value);
}

int32_t kwCD3D8Window::verticalPixels(int32_t screenHeight, int32_t value) {
  return framePixels(screenHeight, kPerFrameHeight, value);
}

void kwCD3D8Window::setPosition(int32_t newX, int32_t newY, bool relative) {
  kwCRenderContext* context = deviceObject.getContext();
  if (relative && context) {
    newX = horizontalPixels(context->getWidth(), newX);
    newY = verticalPixels(context->getHeight(), newY);
  }
  x = newX;
  y = newY;
}

void kwCD3D8Window::setSize(int32_t newWidth, int32_t newHeight, bool relative) {
  kwCRenderContext* context = deviceObject.getContext();
  if (relative && context) {
    newWidth = horizontalPixels(context->getWidth(), newWidth);
    newHeight = verticalPixels(context->getHeight(), newHeight);
  }
  width = std::max(newWidth, 0);
  height = std::max(newHeight, 0);
}

int32_t kwCD3D8Window::getX() { return x; }

int32_t kwCD3D8Window::getY() { return y; }

int32_t kwCD3D8Window::getWidth() { return width; }

int32_t kwCD3D8Window::getHeight() { return height; }

void kwCD3D8Window::apply() {
  if (width == 0 || height == 0) return;
  IDirect3DDevice8* device = deviceGlobals.device;
  if (!device) return;

  // The clamping is done in 64 bits: x + width can pass the 32-bit range.
  const int64_t surfaceWidth = deviceGlobals.viewport.Width;
  const int64_t surfaceHeight = deviceGlobals.viewport.Height;
  const int64_t left = clampTo(x, surfaceWidth);
  const int64_t top = clampTo(y, surfaceHeight);
  const int64_t right = clampTo(static_cast<int64_t>(x) + width, surfaceWidth);
  const int64_t bottom = clampTo(static_cast<int64_t>(y) + height, surfaceHeight);
  // A window wholly outside the back buffer leaves no area; Direct3D
  // refuses an empty viewport, so the one in force stays.
  if (right == left || bottom == top) return;

  D3DVIEWPORT8 viewport = {};
  viewport.X = static_cast<DWORD>(left);
  viewport.Y = static_cast<DWORD>(top);
  viewport.Width = static_cast<DWORD>(right - left);
  viewport.Height = static_cast<DWORD>(bottom - top);
  viewport.MinZ = kViewportMinZ;
  viewport.MaxZ = 1.0f;
  device->SetViewport(&viewport);
}

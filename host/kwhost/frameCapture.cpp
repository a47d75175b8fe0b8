#include "frameCapture.h"

#include <d3d8.h>

#include "d3d8_testing.h"
#include "kwD3D8Context.h"

// The driver library exports nothing but its entry point, not even the
// driver object's type information, so the downcast is not checked at run
// time here.
__attribute__((no_sanitize("vptr"))) IDirect3DDevice8* driverDevice(kwCRenderContext& context) {
  // The render context is the driver object; its shared 3D quad buffer
  // exists whenever the device does and knows which device made it.
  auto& driver = static_cast<kwCD3D8Context&>(context);
  if (!driver.quadVertexBuffer) return nullptr;
  IDirect3DDevice8* device = nullptr;
  if (driver.quadVertexBuffer->GetDevice(&device) != D3D_OK || !device) return nullptr;
  // GetDevice adds a reference; the driver keeps the device alive.
  device->Release();
  return device;
}

CapturedFrame capturePresentedFrame(kwCRenderContext& context) {
  CapturedFrame frame;
  IDirect3DDevice8* device = driverDevice(context);
  if (!device) return frame;
  d3d8test::Image image = d3d8test::frontImage(device);
  frame.width = image.width;
  frame.height = image.height;
  frame.argb = std::move(image.pixels);
  return frame;
}

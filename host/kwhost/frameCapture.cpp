#include "frameCapture.h"

#include <cstring>

#include <d3d8.h>

#include "kwD3D8Context.h"

namespace {

// Expands a 5- or 6-bit channel to 8 bits, as display hardware does.
uint32_t widen(uint32_t value, int bits) { return (value << (8 - bits)) | (value >> (2 * bits - 8)); }

// One pixel of a back-buffer format as 0xFFRRGGBB; false for formats a
// back buffer does not come in.
bool convertRow(D3DFORMAT format, const uint8_t* row, int width, uint32_t* out) {
  switch (format) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8:
      // B, G, R, A in memory: a little-endian word is already 0xAARRGGBB.
      std::memcpy(out, row, size_t(width) * 4);
      for (int x = 0; x < width; ++x) out[x] |= 0xFF000000u;
      return true;
    case D3DFMT_R5G6B5:
      for (int x = 0; x < width; ++x) {
        const uint32_t v = uint32_t(row[size_t(x) * 2]) | uint32_t(row[size_t(x) * 2 + 1]) << 8;
        out[x] = 0xFF000000u | widen(v >> 11, 5) << 16 | widen((v >> 5) & 0x3F, 6) << 8 | widen(v & 0x1F, 5);
      }
      return true;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      for (int x = 0; x < width; ++x) {
        const uint32_t v = uint32_t(row[size_t(x) * 2]) | uint32_t(row[size_t(x) * 2 + 1]) << 8;
        out[x] = 0xFF000000u | widen((v >> 10) & 0x1F, 5) << 16 | widen((v >> 5) & 0x1F, 5) << 8 | widen(v & 0x1F, 5);
      }
      return true;
    default:
      return false;
  }
}

CapturedFrame readPixels(IDirect3DSurface8* surface) {
  CapturedFrame frame;
  D3DSURFACE_DESC description = {};
  if (surface->GetDesc(&description) != D3D_OK || description.Width == 0 || description.Height == 0) return frame;
  D3DLOCKED_RECT locked = {};
  if (surface->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK || !locked.pBits) return frame;
  const int width = int(description.Width), height = int(description.Height);
  std::vector<uint32_t> argb(size_t(width) * size_t(height));
  bool known = true;
  for (int y = 0; y < height && known; ++y)
    known = convertRow(description.Format, static_cast<const uint8_t*>(locked.pBits) + ptrdiff_t(y) * locked.Pitch,
                       width, argb.data() + size_t(y) * size_t(width));
  surface->UnlockRect();
  if (!known) return frame;
  frame.width = width;
  frame.height = height;
  frame.argb = std::move(argb);
  return frame;
}

}  // namespace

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

CapturedFrame captureBackBuffer(kwCRenderContext& context) {
  IDirect3DDevice8* device = driverDevice(context);
  if (!device) return CapturedFrame();
  IDirect3DSurface8* backBuffer = nullptr;
  if (device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer) != D3D_OK || !backBuffer) return CapturedFrame();
  CapturedFrame frame = readPixels(backBuffer);
  backBuffer->Release();
  return frame;
}

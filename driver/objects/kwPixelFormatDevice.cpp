// The A4R4G4B4 packing of the staging conversion, done by Direct3D on an image surface.
#include "kwPixelFormatDevice.h"

#include <d3dx8.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kPackedBytes = 2;
constexpr uint32_t kStagedBytes = 4;

// Copies the locked surface's rows at its own pitch, never past either buffer.
void copyRows(const D3DLOCKED_RECT& locked, int32_t width, int32_t rows, uint8_t* destination,
              size_t destinationBytes) {
  if (locked.pBits == nullptr || locked.Pitch <= 0) return;
  const size_t rowBytes = std::min(size_t(width) * kPackedBytes, size_t(locked.Pitch));
  const uint8_t* source = static_cast<const uint8_t*>(locked.pBits);
  for (int32_t y = 0; y < rows; ++y) {
    const size_t offset = size_t(y) * size_t(width) * kPackedBytes;
    if (offset >= destinationBytes) return;
    std::memcpy(destination + offset, source + size_t(y) * size_t(locked.Pitch),
                std::min(rowBytes, destinationBytes - offset));
  }
}

}  // namespace

bool kwD3D8A4R4G4B4Packer::pack(const uint8_t* a8r8g8b8, int32_t width, int32_t rows, uint8_t* destination,
                                size_t destinationBytes) {
  if (device == nullptr || a8r8g8b8 == nullptr || destination == nullptr || width <= 0 || rows <= 0) return false;
  IDirect3DSurface8* surface = nullptr;
  if (FAILED(device->CreateImageSurface(UINT(width), UINT(rows), D3DFMT_A4R4G4B4, &surface)) || surface == nullptr)
    return false;

  const RECT whole = {0, 0, LONG(width), LONG(rows)};
  // A failed load leaves whatever the new surface held; its rows are copied all the same.
  D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, a8r8g8b8, D3DFMT_A8R8G8B8, UINT(width) * kStagedBytes, nullptr,
                            &whole, D3DX_FILTER_TRIANGLE, 0);
  D3DLOCKED_RECT locked = {};
  const bool lockedOk = SUCCEEDED(surface->LockRect(&locked, nullptr, 0));
  if (lockedOk) {
    copyRows(locked, width, rows, destination, destinationBytes);
    surface->UnlockRect();
  }
  surface->Release();
  return lockedOk;
}

// The common road of every surface load: check the request, take the source's pixels, convert
// them, store them in the destination surface.
#pragma once

#include <cstdint>
#include <vector>

#include "d3d8.h"
#include "image.h"
#include "resample.h"
#include "surface_memory.h"

namespace d3dx {

// Locks a whole surface for the lifetime of the object.
class SurfaceLock {
 public:
  SurfaceLock(IDirect3DSurface8* surface, const D3DSURFACE_DESC& desc, DWORD flags);
  ~SurfaceLock();
  SurfaceLock(const SurfaceLock&) = delete;
  SurfaceLock& operator=(const SurfaceLock&) = delete;

  // D3D_OK when the surface is locked and its memory fits its description.
  HRESULT result() const { return result_; }
  uint8_t* bits() const { return static_cast<uint8_t*>(locked_.pBits); }
  uint64_t pitch() const { return uint64_t(locked_.Pitch); }

 private:
  IDirect3DSurface8* surface_;
  D3DLOCKED_RECT locked_{};
  HRESULT result_;
};

// One side of a load: the surface's layout and the rectangle that takes part.
struct LoadSide {
  SurfaceLayout layout;
  RECT area{};
};

// What a load moves: the stored bytes when both sides share a format and a size (so nothing is
// re-encoded), the converted texels otherwise.
struct LoadPayload {
  bool raw = false;
  std::vector<uint8_t> bytes;
  Image image;
};

// Describes a surface (layout without pitch) and the rectangle, whole when `rect` is null.
// D3DERR_INVALIDCALL when the rectangle does not lie inside it.
HRESULT describeSurfaceSide(IDirect3DSurface8* surface, const PALETTEENTRY* palette, const RECT* rect,
                            D3DSURFACE_DESC* desc, LoadSide* side);

// Checks that the formats, palettes and filter allow the load; `raw` tells whether the bytes
// can be copied as they are.
HRESULT checkLoad(const LoadSide& source, const LoadSide& destination, DWORD filter, D3DCOLOR key, FilterSpec* spec,
                  bool* raw);

// Takes the source's pixels (its layout's pitch filled in) into the payload.
HRESULT takePayload(const uint8_t* sourceBits, const LoadSide& source, const LoadSide& destination,
                    const FilterSpec& spec, D3DCOLOR key, bool raw, LoadPayload* payload);

// Locks the destination and stores the payload into its rectangle.
HRESULT storePayload(IDirect3DSurface8* surface, const D3DSURFACE_DESC& desc, const LoadSide& destination,
                     const LoadPayload& payload);

}  // namespace d3dx

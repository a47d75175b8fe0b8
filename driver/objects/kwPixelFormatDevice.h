#ifndef KW_PIXEL_FORMAT_DEVICE_H
#define KW_PIXEL_FORMAT_DEVICE_H

// The A4R4G4B4 step of the staging conversion done by Direct3D: the staged pixels are
// loaded into a temporary A4R4G4B4 image surface with D3DXLoadSurfaceFromMemory, which
// packs each pixel, and the surface's rows are copied out.

#include <d3d8.h>

#include "kwPixelFormat.h"

class kwD3D8A4R4G4B4Packer : public kwA4R4G4B4Packer {
 public:
  // A null device packs nothing: conversions into A4R4G4B4 then leave their cleared pixels.
  explicit kwD3D8A4R4G4B4Packer(IDirect3DDevice8* device) : device(device) {}

  bool pack(const uint8_t* a8r8g8b8, int32_t width, int32_t rows, uint8_t* destination,
            size_t destinationBytes) override;

 private:
  IDirect3DDevice8* device;
};

#endif

// Vertex sizes of flexible vertex formats.
#include "d3dx8.h"

namespace {

constexpr UINT kFloat = 4;

UINT positionBytes(DWORD fvf) {
  switch (fvf & D3DFVF_POSITION_MASK) {
    // clang-format off
    case D3DFVF_XYZ: return 3 * kFloat;
    case D3DFVF_XYZRHW: return 4 * kFloat;
    case D3DFVF_XYZB1: return 4 * kFloat;
    case D3DFVF_XYZB2: return 5 * kFloat;
    case D3DFVF_XYZB3: return 6 * kFloat;
    case D3DFVF_XYZB4: return 7 * kFloat;
    case D3DFVF_XYZB5: return 8 * kFloat;
    default: return 0;
  }
  // clang-format on
}

// Each coordinate set has its own size in two bits from bit 16 (0 = two floats).
UINT textureCoordinateBytes(DWORD fvf) {
  UINT sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  if (sets > D3DDP_MAXTEXCOORD) sets = D3DDP_MAXTEXCOORD;
  UINT bytes = 0;
  for (UINT set = 0; set < sets; ++set) {
    switch ((fvf >> (16 + 2 * set)) & 3) {
      // clang-format off
      case D3DFVF_TEXTUREFORMAT1: bytes += 1 * kFloat; break;
      case D3DFVF_TEXTUREFORMAT2: bytes += 2 * kFloat; break;
      case D3DFVF_TEXTUREFORMAT3: bytes += 3 * kFloat; break;
      case D3DFVF_TEXTUREFORMAT4: bytes += 4 * kFloat; break;
    }
    // clang-format on
  }
  return bytes;
}

}  // namespace

UINT WINAPI D3DXGetFVFVertexSize(DWORD FVF) {
  UINT bytes = positionBytes(FVF) + textureCoordinateBytes(FVF);
  if (FVF & D3DFVF_NORMAL) bytes += 3 * kFloat;
  if (FVF & D3DFVF_PSIZE) bytes += kFloat;
  if (FVF & D3DFVF_DIFFUSE) bytes += sizeof(D3DCOLOR);
  if (FVF & D3DFVF_SPECULAR) bytes += sizeof(D3DCOLOR);
  return bytes;
}

// Vertex fetch: decoding of FVF codes into attribute offsets, and reading vertices.
#include "vertex_fetch.h"

namespace swr {
namespace {

// Bit fields of an FVF code (documented D3DFVF_* layout).
constexpr DWORD kPositionMask = 0x00E;
constexpr DWORD kXyz = 0x002, kXyzRhw = 0x004, kXyzB1 = 0x006, kXyzB5 = 0x00E;
constexpr DWORD kNormal = 0x010, kPointSize = 0x020, kDiffuse = 0x040, kSpecular = 0x080;
constexpr DWORD kTexCountMask = 0xF00;
constexpr int kTexCountShift = 8;

// The two size bits of texture coordinate set i: 0 two floats, 1 three, 2 four, 3 one.
int texDimension(DWORD fvf, int set) {
  static const int kDimensions[4] = {2, 3, 4, 1};
  return kDimensions[(fvf >> (16 + 2 * set)) & 3];
}

}  // namespace

FvfLayout decodeFvf(DWORD fvf) {
  FvfLayout l;
  DWORD position = fvf & kPositionMask;
  int offset = 0;
  if (position == kXyz) {
    offset = 12;
  } else if (position == kXyzRhw) {
    offset = 16;
    l.pretransformed = true;
  } else if (position >= kXyzB1 && position <= kXyzB5) {
    // Blend weights follow the position; this renderer does not blend vertices, so they are
    // skipped (with LASTBETA_UBYTE4 the last one holds indices, of the same size).
    int weights = static_cast<int>((position - kXyzRhw) / 2);
    offset = 12 + 4 * weights;
  } else {
    return l;  // no position: nothing can be drawn
  }
  if (fvf & kNormal) {
    l.normalOffset = offset;
    offset += 12;
  }
  if (fvf & kPointSize) {
    l.pointSizeOffset = offset;
    offset += 4;
  }
  if (fvf & kDiffuse) {
    l.diffuseOffset = offset;
    offset += 4;
  }
  if (fvf & kSpecular) {
    l.specularOffset = offset;
    offset += 4;
  }
  int sets = static_cast<int>((fvf & kTexCountMask) >> kTexCountShift);
  if (sets > kMaxTexCoordSets) return l;
  l.texSetCount = sets;
  for (int i = 0; i < sets; ++i) {
    l.texOffset[i] = offset;
    l.texDimension[i] = texDimension(fvf, i);
    offset += 4 * l.texDimension[i];
  }
  l.size = offset;
  l.valid = true;
  return l;
}

void fetchVertex(const FvfLayout& l, const uint8_t* v, FetchedVertex& out) {
  std::memcpy(out.position, v, l.pretransformed ? 16 : 12);
  if (!l.pretransformed) out.position[3] = 1.0f;
  if (l.normalOffset >= 0)
    std::memcpy(out.normal, v + l.normalOffset, 12);
  else
    out.normal[0] = out.normal[1] = out.normal[2] = 0.0f;
  out.diffuse = 0xFFFFFFFF;
  out.specular = 0;
  if (l.diffuseOffset >= 0) std::memcpy(&out.diffuse, v + l.diffuseOffset, 4);
  if (l.specularOffset >= 0) std::memcpy(&out.specular, v + l.specularOffset, 4);
  for (int i = 0; i < l.texSetCount; ++i) {
    float* t = out.tex[i];
    t[0] = t[1] = t[2] = t[3] = 0.0f;
    std::memcpy(t, v + l.texOffset[i], 4 * l.texDimension[i]);
  }
}

}  // namespace swr

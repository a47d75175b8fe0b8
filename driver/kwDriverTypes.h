#ifndef KW_DRIVER_TYPES_H
#define KW_DRIVER_TYPES_H

#include <cstdint>

#include "kwMatrix4d.h"

// Records the driver object keeps by value.

// A render state or texture-stage state as last sent to the device. A value
// is sent again only when it differs from the cached one.
struct StateCacheEntry {
  static constexpr uint32_t kUnset = 0xFFFFFFFFu;  // the next setting always reaches the device
  uint32_t state;  // D3DRENDERSTATETYPE or D3DTEXTURESTAGESTATETYPE
  uint32_t value;
};

// One entry of the state stack.
struct StateStackEntry {
  static constexpr uint32_t kSavedWorld = 0x1;
  static constexpr uint32_t kSavedClipping = 0x2;
  uint32_t flags = 0;
  int32_t clipping = 0;
  int32_t planeMask = 0;
  kwCMatrix4d world;
};

// Eight palette entries taken from an engine palette, in the layout of a
// Win32 PALETTEENTRY (red, green, blue, alpha bytes).
struct PaletteVariant {
  struct Entry {
    uint8_t red, green, blue, alpha;
  };
  Entry entries[8];
};

// Pre-transformed vertex of 2D drawing and text (FVF 0x1C4), positions in
// pixels of the back buffer.
struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  uint32_t specular;
  float u, v;
};

// Output vertex of software vertex processing (FVF 0x3C4).
struct ProcessedVertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  uint32_t specular;
  float uv[3][2];
};

static_assert(sizeof(StateCacheEntry) == 8, "StateCacheEntry is two 32-bit values");
static_assert(sizeof(ScreenVertex) == 32, "ScreenVertex is the 32-byte 0x1C4 layout");
static_assert(sizeof(ProcessedVertex) == 48, "ProcessedVertex is the 48-byte 0x3C4 layout");

constexpr uint32_t kScreenVertexFvf = 0x1C4;
constexpr uint32_t kVertex3dFvf = 0x152;
constexpr uint32_t kProcessedVertexFvf = 0x3C4;

#endif

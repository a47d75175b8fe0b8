// Records the driver object keeps by value: state-cache entries, vertices, buffer sizes.
#ifndef KW_DRIVER_TYPES_H
#define KW_DRIVER_TYPES_H

#include <cstdint>

#include "kwMatrix4d.h"
#include "kwVertex3d.h"

// Records the driver object keeps by value.

// A render state or texture-stage state as last sent to the device. A value
// is sent again only when it differs from the cached one. An entry that is
// not set always sends: the set flag, not a reserved value, marks it, since
// 0xFFFFFFFF is a real value (white fog, an opaque white texture factor).
struct StateCacheEntry {
  static constexpr uint32_t kUnset = 0xFFFFFFFFu;  // value held while not set
  uint32_t state;  // D3DRENDERSTATETYPE or D3DTEXTURESTAGESTATETYPE
  uint32_t value;
  bool set = false;
};

// The fog colour, range and density last sent by setFogParameters, so that
// they can be sent again after a Reset.
struct HeldFogParameters {
  bool held = false;
  uint32_t colour = 0;  // with its own alpha, as sent
  float start = 0.0f;
  float end = 1.0f;
  float density = 1.0f;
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

static_assert(sizeof(ScreenVertex) == 32, "ScreenVertex is the 32-byte 0x1C4 layout");
static_assert(sizeof(ProcessedVertex) == 48, "ProcessedVertex is the 48-byte 0x3C4 layout");

constexpr uint32_t kScreenVertexFvf = 0x1C4;
constexpr uint32_t kVertex3dFvf = 0x152;
constexpr uint32_t kProcessedVertexFvf = 0x3C4;
static_assert(sizeof(Vertex3d) == 36, "Vertex3d is the 36-byte 0x152 layout");

// Capacities of the shared device buffers. Writers append behind what is
// queued with D3DLOCK_NOOVERWRITE while the next draw fits, and restart from
// 0 with D3DLOCK_DISCARD when it does not.
constexpr int32_t kRingVertexCapacity = 1024;  // ringBuffer, ScreenVertex
constexpr int32_t kTextQuadCapacity = 256;  // textQuadBuffer, 4 ScreenVertex each
constexpr int32_t kQuadIndexQuads = 256;  // quadIndexBuffer, 6 indices each
constexpr int32_t kTriangleBatchVertices = 16384;  // triangleBatchBuffer, Vertex3d
constexpr int32_t kProcessedVertexBytes = 655360;  // processedBuffer: 13,653 ProcessedVertex
constexpr int32_t kQuadVertexQuads = 4096;  // quadVertexBuffer, 4 Vertex3d each
constexpr int32_t kQuadBatchIndexQuads = 4096;  // quadBatchIndexBuffer, 6 indices each
constexpr int32_t kStreamIndexCount = 65535;  // streamIndexBuffer, 16-bit
constexpr int32_t kPooledVertexBufferVertices = 4096;
constexpr int32_t kPooledIndexBufferIndices = 12288;
// Written by beginFrame: past the capacities, so the first writer of a frame
// discards.
constexpr int32_t kRingVertexCountAtFrameStart = kRingVertexCapacity + 1;
constexpr int32_t kTextQuadCountAtFrameStart = kTextQuadCapacity + 1;

#endif

// Particle batches: camera-facing quads cut from a grid of texture cells,
// and streaks drawn as lines that fade in from the particle's position.
// Both are written into the shared quad buffer in chunks, one draw per
// chunk.
#include <d3d8.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "kwD3D8Camera.h"
#include "kwD3D8Context.h"
#include "kwD3D8Material.h"
#include "kwDraw3d.h"

using namespace kwDraw3d;

namespace {

constexpr int32_t kMaxGridSize = 9;
// While more than a buffer's worth remains, quads go in small chunks so
// that the last chunk still fits behind them.
constexpr int32_t kQuadChunkWhileMore = 256;
// Two vertices a streak: this many fill the quad buffer's 16,384 vertices.
constexpr int32_t kStreakChunkParticles = kQuadVertexQuads * kVerticesPerSlot / 2;
constexpr int32_t kWholeDegrees = 360;
constexpr uint32_t kColourWithoutAlpha = 0x00FFFFFFu;

// Texture coordinates of the cells of an n x n grid, four corners a cell,
// built on first use of each grid size and kept while the library is
// loaded: unloading it frees them, so a library loaded again starts afresh
// and leaves nothing behind.
struct CellTables {
  kwCVector2d* bySize[kMaxGridSize + 1] = {};
  ~CellTables() {
    for (kwCVector2d*& table : bySize) {
      delete[] table;
      table = nullptr;
    }
  }
} particleCellTables;

const kwCVector2d kWholeTexture[kVerticesPerSlot] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};

// Cell r + c x n covers column r and row c: corners lower-left, lower-right,
// upper-right, upper-left in texture space.
kwCVector2d* buildCellTable(int32_t n) {
  auto* table = new (std::nothrow) kwCVector2d[static_cast<size_t>(n * n * kVerticesPerSlot)];
  if (!table) return nullptr;
  const float size = static_cast<float>(n);
  for (int32_t c = 0; c < n; ++c) {
    for (int32_t r = 0; r < n; ++r) {
      kwCVector2d* corners = table + (r + c * n) * kVerticesPerSlot;
      const float left = static_cast<float>(r) / size, right = static_cast<float>(r + 1) / size;
      const float top = static_cast<float>(c) / size, bottom = static_cast<float>(c + 1) / size;
      corners[0] = {left, bottom};
      corners[1] = {right, bottom};
      corners[2] = {right, top};
      corners[3] = {left, top};
    }
  }
  return table;
}

// The table of a grid size, or null for the whole texture: grid sizes
// outside 2-9, and a table that cannot be had, use the whole texture.
const kwCVector2d* cellTable(int32_t gridSize) {
  if (gridSize < 2 || gridSize > kMaxGridSize) return nullptr;
  kwCVector2d*& table = particleCellTables.bySize[gridSize];
  if (!table) table = buildCellTable(gridSize);
  return table;
}

// The four corners of the particle's cell; frames outside the grid wrap.
const kwCVector2d* cellCorners(const kwCVector2d* table, int32_t gridSize, int32_t frame) {
  if (!table) return kWholeTexture;
  const int32_t cells = gridSize * gridSize;
  int32_t cell = frame % cells;
  if (cell < 0) cell += cells;
  return table + cell * kVerticesPerSlot;
}

// The rotation as a whole number of degrees 0-359, rounded halves to even.
// Reducing before rounding keeps huge values in range; a value that is not
// finite counts as no rotation.
int32_t wholeDegrees(float rotation) {
  if (!std::isfinite(rotation)) return 0;
  const float reduced = std::nearbyint(std::fmod(rotation, static_cast<float>(kWholeDegrees)));
  int32_t degrees = static_cast<int32_t>(reduced) % kWholeDegrees;
  if (degrees < 0) degrees += kWholeDegrees;
  return degrees;
}

class ParticleWriter {
 public:
  ParticleWriter(kwCD3D8Context& context, IDirect3DDevice8& device, const ParticleBatch& batch)
      : context(context), device(device), batch(batch) {}

  void drawQuads(const kwCMatrix4d& cameraToWorld) {
    const kwCVector2d* table = cellTable(batch.gridSize);
    int32_t done = 0;
    while (done < batch.count) {
      const int32_t remaining = batch.count - done;
      const int32_t chunk = remaining <= kQuadVertexQuads ? remaining : kQuadChunkWhileMore;
      drawQuadChunk(batch.particles + done, chunk, cameraToWorld, table);
      done += chunk;
    }
  }

  void drawStreaks() {
    int32_t done = 0;
    while (done < batch.count) {
      const int32_t chunk = std::min(batch.count - done, kStreakChunkParticles);
      drawStreakChunk(batch.particles + done, chunk);
      done += chunk;
    }
  }

 private:
  void drawQuadChunk(const Particle* particles, int32_t chunk, const kwCMatrix4d& cameraToWorld,
                     const kwCVector2d* table) {
    int32_t first = 0;
    Vertex3d* slots = context.lockQuadVertices(chunk, 0, &first);
    if (!slots) return;  // a chunk that cannot be written is not drawn
    for (int32_t i = 0; i < chunk; ++i) writeQuad(slots + i * kVerticesPerSlot, particles[i], cameraToWorld, table);
    context.quadVertexBuffer->Unlock();
    if (!context.quadBatchIndexBuffer) return;
    device.SetIndices(context.quadBatchIndexBuffer, 0);
    bindQuadStream(context, device);
    device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, static_cast<UINT>(first * kVerticesPerSlot),
                                static_cast<UINT>(chunk * kVerticesPerSlot), static_cast<UINT>(first * kIndicesPerSlot),
                                static_cast<UINT>(chunk * 2));
    quadCount = static_cast<uint16_t>(first + chunk);
  }

  // The corners (-s, s), (s, s), (s, -s), (-s, -s) turned counter-clockwise
  // by the rotation in the camera's view plane.
  void writeQuad(Vertex3d* vertices, const Particle& particle, const kwCMatrix4d& cameraToWorld,
                 const kwCVector2d* table) {
    const float s = particle.size;
    const int32_t degrees = wholeDegrees(particle.rotation);
    float p = s, q = s;
    if (degrees != 0) {
      const float sine = context.sineTable[degrees];
      const float cosine = context.sineTable[degrees + 90];
      p = s * (cosine - sine);
      q = s * (cosine + sine);
    }
    const kwCVector3d offsets[kVerticesPerSlot] = {{-q, p, 0.0f}, {p, q, 0.0f}, {q, -p, 0.0f}, {-p, -q, 0.0f}};
    const kwCVector2d* uv = cellCorners(table, batch.gridSize, particle.frame);
    for (int32_t corner = 0; corner < kVerticesPerSlot; ++corner) {
      Vertex3d& vertex = vertices[corner];
      setPosition(vertex, particle.position + cameraToWorld.rotate(offsets[corner]));
      setNormal(vertex, kDefaultNormal);
      vertex.colour = particle.colour;
      vertex.u = uv[corner].x;
      vertex.v = uv[corner].y;
    }
    context.frameStats.counters[FrameStats::kParticleTriangles] += 2;
  }

  void drawStreakChunk(const Particle* particles, int32_t chunk) {
    // Slots are whole: an odd count leaves two vertices of the last one unused.
    const int32_t slotCount = (2 * chunk + kVerticesPerSlot - 1) / kVerticesPerSlot;
    int32_t first = 0;
    Vertex3d* vertices = context.lockQuadVertices(slotCount, D3DLOCK_NOSYSLOCK, &first);
    if (!vertices) return;
    for (int32_t i = 0; i < chunk; ++i) writeStreak(vertices + 2 * i, particles[i]);
    for (int32_t unused = 2 * chunk; unused < slotCount * kVerticesPerSlot; ++unused) vertices[unused] = Vertex3d();
    context.quadVertexBuffer->Unlock();
    bindQuadStream(context, device);
    device.DrawPrimitive(D3DPT_LINELIST, static_cast<UINT>(first * kVerticesPerSlot), static_cast<UINT>(chunk));
    quadCount = static_cast<uint16_t>(first + slotCount);
  }

  // From the particle's position, fully transparent, to position + size x
  // direction in the particle's colour.
  static void writeStreak(Vertex3d* ends, const Particle& particle) {
    setPosition(ends[0], particle.position);
    setNormal(ends[0], kDefaultNormal);
    ends[0].colour = particle.colour & kColourWithoutAlpha;
    ends[0].u = 0.0f;
    ends[0].v = 0.0f;
    setPosition(ends[1], particle.position + particle.direction * particle.size);
    setNormal(ends[1], kDefaultNormal);
    ends[1].colour = particle.colour;
    ends[1].u = 1.0f;
    ends[1].v = 0.0f;
  }

  kwCD3D8Context& context;
  IDirect3DDevice8& device;
  const ParticleBatch& batch;
};

// Particles take their colour from the vertices, unlit and seen from both
// sides.
void setUnlitVertexColourStates(kwCD3D8Context& context) {
  context.setRenderStateCached(D3DRS_COLORVERTEX, TRUE);
  context.setRenderStateCached(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  context.setRenderStateCached(D3DRS_LIGHTING, FALSE);
  context.setRenderStateCached(D3DRS_SPECULARENABLE, FALSE);
  context.setRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
}

void drawQuadParticles(kwCD3D8Context& context, IDirect3DDevice8& device, const ParticleBatch& batch) {
  if (context.clipping != 0 && context.clipping != 1) return;
  if (!context.currentCamera) return;
  // Turns camera-space offsets into world directions.
  kwCMatrix4d cameraToWorld = context.currentCamera->getViewMatrix().inverse();
  cameraToWorld.setTranslation(kwCVector3d(0.0f, 0.0f, 0.0f));
  setUnlitVertexColourStates(context);
  ParticleWriter(context, device, batch).drawQuads(cameraToWorld);
}

void drawStreakParticles(kwCD3D8Context& context, IDirect3DDevice8& device, const ParticleBatch& batch) {
  setUnlitVertexColourStates(context);
  context.setRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  context.setRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device.SetTexture(0, nullptr);
  context.currentTexture = nullptr;
  ParticleWriter(context, device, batch).drawStreaks();
}

void drawBatch(kwCD3D8Context& context, const ParticleBatch& batch) {
  IDirect3DDevice8* device = context.activeDevice();
  if (!device || batch.count <= 0 || !batch.particles) return;
  // The material's states go out whatever stateDirty says; the particle
  // states are then set on top of them.
  context.currentMaterial->select();
  context.applyMaterialStates();
  if (batch.kind == kwParticleQuads)
    drawQuadParticles(context, *device, batch);
  else if (batch.kind == kwParticleStreaks)
    drawStreakParticles(context, *device, batch);
}

}  // namespace

void kwCD3D8Context::renderParticles(ParticleBatch batch) {
  if (!currentMaterial) return;
  setRenderStateCached(D3DRS_FOGENABLE, FALSE);
  setRenderStateCached(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
  drawBatch(*this, batch);
  // Fog, lighting, culling, blending and the texture were changed behind the
  // material's back: the next draw applies the material again.
  stateDirty = true;
}

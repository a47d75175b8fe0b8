// The renderer's entry points: state decoding (once per change), primitive assembly, the
// gathering of small draws into groups, and the hand-over of clipped primitives and clears to the
// tile scheduler.
#include "renderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "clipping.h"
#include "d3d8.h"
#include "pixel_formats.h"
#include "setup.h"
#include "state_cache.h"
#include "tile_scheduler.h"
#include "vertex_processing.h"

namespace swr {
namespace {

int defaultThreadCount() {
  if (const char* env = std::getenv("KW_SWR_THREADS")) {
    int n = std::atoi(env);
    if (n > 0) return n;
  }
  unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

int verticesFor(D3DPRIMITIVETYPE type, UINT primitives) {
  uint64_t n = primitives;
  uint64_t count;
  switch (type) {
    case D3DPT_POINTLIST:
      count = n;
      break;
    case D3DPT_LINELIST:
      count = 2 * n;
      break;
    case D3DPT_LINESTRIP:
      count = n + 1;
      break;
    case D3DPT_TRIANGLELIST:
      count = 3 * n;
      break;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      count = n + 2;
      break;
    default:
      return -1;
  }
  return count > (1u << 30) ? -1 : static_cast<int>(count);
}

// Draws with at least this many primitives are transformed, lit and set up by the whole pool
// (when there is one); smaller ones are done on the caller's thread, where waking the pool would
// cost more than it saves.
constexpr UINT kParallelDrawPrimitives = 512;
// ... provided their vertex range holds at most this many vertices per vertex reference: the
// pool keeps a slot for every vertex of the range.
constexpr int64_t kMaxRangePerReference = 2;
// Parallel setup goes through a draw in groups of this many primitives: this bounds the commands
// a batch holds before it may be handed over.
constexpr UINT kPrimitivesPerGroup = 16384;
// A group is cut into up to this many parts per thread (for balance), of at least this many
// primitives each (so that a part is worth handing out).
constexpr int kPartsPerThread = 4;
constexpr UINT kMinPrimitivesPerPart = 64;
// Smaller draws are gathered, with their own copy of the vertices and indices they read, and a
// group of them is set up by the pool together: one hand-over to the pool per group rather than
// all of the setup on the caller's thread. Even a draw of one primitive is gathered: its copy
// costs less than its setup, and a frame of many tiny draws is set up in parallel.
// A group is set up once it holds this many draws, primitives or bytes of copied vertices and
// indices (or before anything that must come after it).
constexpr size_t kMaxGatheredDraws = 512;
constexpr uint64_t kMaxGatheredPrimitives = 16384;
constexpr size_t kMaxGatheredBytes = 1u << 20;
// A draw whose vertices would take more than this to copy (a wide stride) is not gathered.
constexpr uint64_t kMaxGatheredVertexBytes = 128u << 10;
// A group with fewer primitives and fewer draws than these is set up on the caller's thread
// after all: handing it to the pool would first wait for the pool to rasterise what it has, and
// that costs more than a few small draws do.
constexpr uint64_t kMinPooledPrimitives = 1024;
constexpr size_t kMinPooledDraws = 128;

// One vertex of the current draw after vertex processing.
struct VertexSlot {
  ClipInput clip;
  ScreenVertex screen;
  uint32_t code;  // outcode (untransformed), or 0/1 inside/outside the guard (pretransformed)
  bool projected;
};

// A vertex of a draw set up in parallel, with how far it has got: its claim holds the serial
// number of the draw that last claimed it (times four) plus a VertexProgress, so that a new draw
// finds every vertex untouched without clearing a thing. Each on cache lines of its own, since
// threads claim neighbouring vertices at the same time.
enum VertexProgress : uint64_t { kVertexBusy = 1, kVertexReady = 2, kVertexOutside = 3 };
struct alignas(64) SharedVertex {
  std::atomic<uint64_t> claim{0};
  VertexSlot slot;
};

// The decoded state a draw's vertices and primitives are processed with.
struct DrawStates {
  const VertexState* vertex;
  const ClipSetup* clip;
  bool pretransformed;
};

// What a draw reads: its vertices and indices, the range of vertices it may use, and its state.
struct DrawSource {
  const VertexSource& vertices;
  const IndexSource& indices;
  const DrawCall& call;
  int indexBytes;
  int64_t first, range;  // vertex numbers [first, first + range)
  DrawStates states;
  // Subtracted from every vertex number: a gathered draw's copy of its vertices starts at the
  // first vertex of its range rather than at vertex 0.
  int64_t rebase = 0;

  // The vertex number of the draw's i-th vertex reference.
  int64_t vertexIndex(int64_t i) const {
    if (!call.indexed) return static_cast<int64_t>(call.startVertex) + i - rebase;
    const uint8_t* p = indices.data + (static_cast<size_t>(call.startIndex) + static_cast<size_t>(i)) * indexBytes;
    uint32_t value;
    if (indexBytes == 4) {
      std::memcpy(&value, p, 4);
    } else {
      uint16_t v16;
      std::memcpy(&v16, p, 2);
      value = v16;
    }
    return static_cast<int64_t>(value) + call.baseVertexIndex - rebase;
  }
};

// Hands primitives [begin, end) of a draw to `out` in order, each with its vertices as
// `vertexAt` gives them (null: the vertex lies outside the draw's range or the buffer).
template <typename VertexAt, typename Out>
void assemblePrimitives(D3DPRIMITIVETYPE type, UINT begin, UINT end, const VertexAt& vertexAt, Out& out) {
  switch (type) {
    case D3DPT_TRIANGLELIST:
      for (int64_t i = begin; i < end; ++i) {
        VertexSlot* a = vertexAt(3 * i);
        out.triangle(a, vertexAt(3 * i + 1), vertexAt(3 * i + 2), a);
      }
      break;
    case D3DPT_TRIANGLESTRIP:
      for (int64_t i = begin; i < end; ++i) {
        VertexSlot* a = vertexAt(i);
        VertexSlot* b = vertexAt(i + 1);
        VertexSlot* c = vertexAt(i + 2);
        if (i & 1)
          out.triangle(b, a, c, a);  // odd triangles keep the strip's winding
        else
          out.triangle(a, b, c, a);
      }
      break;
    case D3DPT_TRIANGLEFAN: {
      // Triangle i of a fan is (i + 1, i + 2, 0); its first vertex, i + 1, is the provoking one.
      VertexSlot* centre = vertexAt(0);
      for (int64_t i = begin; i < end; ++i) {
        VertexSlot* b = vertexAt(i + 1);
        out.triangle(b, vertexAt(i + 2), centre, b);
      }
      break;
    }
    case D3DPT_LINELIST:
      for (int64_t i = begin; i < end; ++i) out.line(vertexAt(2 * i), vertexAt(2 * i + 1));
      break;
    case D3DPT_LINESTRIP:
      for (int64_t i = begin; i < end; ++i) out.line(vertexAt(i), vertexAt(i + 1));
      break;
    case D3DPT_POINTLIST:
      for (int64_t i = begin; i < end; ++i) out.point(vertexAt(i));
      break;
    default:
      break;
  }
}

}  // namespace

struct Renderer::Impl {
  explicit Impl(int threads) : scheduler(threads) {}

  TileScheduler scheduler;
  DecodeCache decodeCache;

  // The layout of the last vertex format drawn with: draws mostly keep their format.
  bool fvfKnown = false;
  DWORD fvf = 0;
  FvfLayout fvfLayout;
  const FvfLayout& layoutOf(DWORD code) {
    if (!fvfKnown || code != fvf) {
      fvfLayout = decodeFvf(code);
      fvf = code;
      fvfKnown = true;
    }
    return fvfLayout;
  }

  // The decoded state of the last draw and what each part was decoded from; sameState gathers
  // the next draw's inputs, and whether each part has them.
  bool stateValid = false;
  PartInputs pixelInputs, vertexInputs;
  bool pixelInputsSame = false, vertexInputsSame = false;
  DWORD textureFactor = 0;
  PixelStateCache pixelStates;
  std::shared_ptr<PixelState> pixelState;
  VertexState vertexState;
  ClipSetup clipSetup;
  SetupContext setup;
  bool pretransformed = false;

  // A draw processed by one thread: vertices processed on first use, into slots reserved per
  // draw so that slots handed out never move. One per thread (the caller's is the first), each
  // on cache lines of its own.
  struct alignas(64) DrawScratch {
    std::vector<VertexSlot> slots;
    std::vector<int> slotOfVertex;
  };
  std::vector<DrawScratch> scratch{1};
  uint64_t decodeSerial = 0;        // increments with every decode
  uint64_t vertexDecodeSerial = 0;  // increments with every decode of the vertex part

  // The gathered draws not set up yet. Each keeps its decoded state (each part shared with the
  // draw before it when that part was not decoded in between) and a copy of the vertices and
  // indices it may read, since the caller may reuse their memory as soon as draw() returns.
  struct GatheredStates {  // the vertex part
    VertexState vertex;
    ClipSetup clip;
    SetupContext setup;
    bool pretransformed;
  };
  struct GatheredDraw {
    DrawCall call;  // startIndex 0: the copy holds the draw's indices alone
    int count;      // vertex references
    int indexBytes;
    D3DFORMAT indexFormat;
    int64_t first, range, rebase;
    UINT stride;
    size_t vertexOffset, vertexBytes;  // in groupBytes
    size_t indexOffset, indexBytesTotal;
    size_t states;  // in groupStates
    size_t pixels;  // in groupPixels
    UINT primitives;
  };
  std::vector<GatheredDraw> groupDraws;
  std::vector<GatheredStates> groupStates;  // the first groupStateCount are in use
  size_t groupStateCount = 0;
  uint64_t groupStateSerial = 0;  // vertexDecodeSerial of groupStates[groupStateCount - 1]
  // The pixel states of the gathered draws, retained by the batch that receives their commands.
  std::vector<std::shared_ptr<const PixelState>> groupPixels;
  uint64_t groupPixelSerial = 0;  // decodeSerial of groupPixels.back()
  std::unique_ptr<uint8_t[]> groupBytes;
  size_t groupBytesUsed = 0, groupBytesCapacity = 0;
  uint64_t groupPrimitives = 0;
  struct TargetKey {
    const uint8_t* color;
    const uint8_t* depth;
    int width, height;
    bool operator==(const TargetKey& o) const {
      return color == o.color && depth == o.depth && width == o.width && height == o.height;
    }
  };
  TargetKey groupTarget{};
  // Draws set up in parallel: vertex k of the range in rangeVertices[k], processed by the first
  // thread that needs it.
  std::unique_ptr<SharedVertex[]> rangeVertices;
  size_t rangeCapacity = 0;
  uint64_t drawSerial = 0;  // increments with every draw set up in parallel

  // Setup of primitives into one sink, for assemblePrimitives.
  struct PrimitiveSetup {
    const DrawSource& src;
    SetupContext context;
    void triangle(VertexSlot* a, VertexSlot* b, VertexSlot* c, VertexSlot* provoking) {
      Impl::triangle(src.states, context, a, b, c, provoking);
    }
    void line(VertexSlot* a, VertexSlot* b) { Impl::line(src.states, context, a, b); }
    void point(VertexSlot* a) { Impl::point(context, a); }
  };

  bool sameState(const PipelineState& s);
  void decode(const PipelineState& s, const FvfLayout& layout);
  DrawStates currentStates() const { return {&vertexState, &clipSetup, pretransformed}; }
  void dispatch(const DrawSource& src, int count, bool large);
  static bool inBuffer(const DrawSource& src, int64_t index);
  static void processSlot(const DrawSource& src, int64_t index, VertexSlot& v);
  static VertexSlot* vertex(const DrawSource& src, int64_t index, DrawScratch& scratch);
  static void drawOnOneThread(const DrawSource& src, int count, const SetupContext& context, DrawScratch& scratch);
  void drawOnCaller(const DrawSource& src, int count);
  void drawInParallel(const DrawSource& src);
  VertexSlot* sharedVertex(const DrawSource& src, int64_t index, std::vector<std::unique_ptr<VertexSlot>>& copies);
  void gather(const DrawSource& src, int count);
  uint8_t* groupStorage(size_t bytes, size_t& offset);
  void setUpGathered(const GatheredDraw& draw, CommandSink& sink, DrawScratch& scratch);
  void setUpGroup();
  void clearGroup();
  void useTarget(const uint8_t* colorBits, const uint8_t* depthBits, int width, int height);
  static void triangle(const DrawStates& st, const SetupContext& c, VertexSlot* a, VertexSlot* b, VertexSlot* d,
                       VertexSlot* provoking);
  static void line(const DrawStates& st, const SetupContext& c, VertexSlot* a, VertexSlot* b);
  static void point(const SetupContext& c, VertexSlot* a);
};

bool Renderer::Impl::sameState(const PipelineState& s) {
  bool pretransformedNext = (s.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
  pixelInputsSame =
      pixelInputs.gather(s.pixelStateSerial, [&](StateKey& key) { pixelResourcesOf(s, key); },
                         [&](StateKey& key) { pixelStatesOf(s, pretransformedNext, key); });
  vertexInputsSame = vertexInputs.gather(s.vertexStateSerial, [&](StateKey& key) { vertexResourcesOf(s, key); },
                                         [&](StateKey& key) { vertexStatesOf(s, key); });
  if (!stateValid || !pixelInputsSame || !vertexInputsSame) return false;
  return s.renderState[D3DRS_TEXTUREFACTOR] == textureFactor || !pixelState->usesFactor;
}

// Redoes the parts of the decode whose inputs changed (as sameState found): the pixel state
// from the cache of decoded ones, the vertex part afresh.
void Renderer::Impl::decode(const PipelineState& s, const FvfLayout& layout) {
  bool pixelChanged = !stateValid || !pixelInputsSame || s.renderState[D3DRS_TEXTUREFACTOR] != textureFactor;
  bool vertexChanged = !stateValid || !vertexInputsSame || layout.pretransformed != pretransformed;
  int previousVaryings = pixelState ? pixelState->varyingCount : -1;
  bool previousDepthTest = pixelState && pixelState->depthTest;
  if (pixelChanged) {
    pixelState = pixelStates.find(pixelInputs.key(), s, layout.pretransformed, decodeCache);
    pixelInputs.accept();
    textureFactor = s.renderState[D3DRS_TEXTUREFACTOR];
  }
  // The vertex part also depends on what the pixel part decoded: the coordinate sets it reads
  // and whether depth is tested.
  const PixelState& p = *pixelState;
  vertexChanged = vertexChanged || p.varyingCount != previousVaryings || p.depthTest != previousDepthTest;
  stateValid = true;
  setup.state = pixelState.get();
  setup.sink = &scheduler;
  if (!vertexChanged) return;
  ++vertexDecodeSerial;
  vertexInputs.accept();
  pretransformed = layout.pretransformed;
  int texStages = (p.varyingCount - kVarTex) / 2;
  buildVertexState(s, layout, texStages, vertexState);
  clipSetup = makeClipSetup(vertexState, p.varyingCount, s.renderState[D3DRS_CLIPPING] != 0, s.colorTarget.width,
                            s.colorTarget.height, p.depthTest);
  DWORD cull = s.renderState[D3DRS_CULLMODE];
  setup.cullMode =
      (cull == D3DCULL_CW || cull == D3DCULL_CCW) ? cull : static_cast<DWORD>(D3DCULL_NONE);  // 0 and others: none
  DWORD fill = s.renderState[D3DRS_FILLMODE];
  setup.fillMode = (fill == D3DFILL_POINT || fill == D3DFILL_WIREFRAME) ? fill : static_cast<DWORD>(D3DFILL_SOLID);
  setup.lastPixel = s.renderState[D3DRS_LASTPIXEL] != 0;
  float size = dwordAsFloat(s.renderState[D3DRS_POINTSIZE]);
  setup.pointSize = (size >= 1.0f && size <= 256.0f) ? size : 1.0f;
}

// Whether vertex `index` lies wholly inside the vertex memory.
bool Renderer::Impl::inBuffer(const DrawSource& src, int64_t index) {
  if (index < 0) return false;
  uint64_t offset = static_cast<uint64_t>(index) * src.vertices.stride;
  return offset + static_cast<uint64_t>(src.states.vertex->layout.size) <= src.vertices.sizeBytes;
}

// Fetches, transforms and lights vertex `index` (which lies inside the buffer) into `v`.
void Renderer::Impl::processSlot(const DrawSource& src, int64_t index, VertexSlot& v) {
  const VertexState& vs = *src.states.vertex;
  const ClipSetup& cs = *src.states.clip;
  FetchedVertex in;
  fetchVertex(vs.layout, src.vertices.data + static_cast<uint64_t>(index) * src.vertices.stride, in);
  if (src.states.pretransformed) {
    pretransformedVertex(vs, in, v.screen);
    v.code = screenInsideGuard(cs, v.screen) ? 0 : 1;
    v.projected = true;
  } else {
    processVertex(vs, in, v.clip.v, v.clip.user);
    v.code = outcode(cs, v.clip);
    v.projected = v.code == 0;
    if (v.projected) projectToScreen(cs, v.clip.v, v.screen);
  }
}

// The processed vertex `index`, or null when it lies outside the draw's range or the buffer.
VertexSlot* Renderer::Impl::vertex(const DrawSource& src, int64_t index, DrawScratch& scratch) {
  int64_t slot = index - src.first;
  if (slot < 0 || slot >= src.range || index < 0) return nullptr;
  int& mapped = scratch.slotOfVertex[static_cast<size_t>(slot)];
  std::vector<VertexSlot>& slots = scratch.slots;
  if (mapped >= 0) return &slots[static_cast<size_t>(mapped)];
  if (slots.size() == slots.capacity()) return nullptr;  // cannot happen: reserved per draw
  if (!inBuffer(src, index)) return nullptr;
  mapped = static_cast<int>(slots.size());
  slots.emplace_back();
  processSlot(src, index, slots.back());
  return &slots.back();
}

void Renderer::Impl::triangle(const DrawStates& st, const SetupContext& c, VertexSlot* a, VertexSlot* b,
                              VertexSlot* d, VertexSlot* provoking) {
  if (!a || !b || !d) return;  // an index outside the buffer drops its primitive
  float flat[7];
  if (st.pretransformed) {
    flatColorsOf(provoking->screen, flat);
    if ((a->code | b->code | d->code) == 0) {
      setupTriangle(c, a->screen, b->screen, d->screen, flat);
      return;
    }
    const ScreenVertex* in[3] = {&a->screen, &b->screen, &d->screen};
    ScreenVertex out[kMaxClippedVertices];
    int n = clipScreenPolygon(*st.clip, in, 3, out);
    for (int i = 1; i + 1 < n; ++i) setupTriangle(c, out[0], out[i], out[i + 1], flat);
    return;
  }
  for (int k = 0; k < 7; ++k) flat[k] = provoking->clip.v.var[k];
  if ((a->code & b->code & d->code) != 0) return;  // wholly outside one plane
  if ((a->code | b->code | d->code) == 0) {
    setupTriangle(c, a->screen, b->screen, d->screen, flat);
    return;
  }
  const ClipInput* in[3] = {&a->clip, &b->clip, &d->clip};
  ClipInput out[kMaxClippedVertices];
  int n = clipPolygon(*st.clip, in, 3, out);
  if (n < 3) return;
  ScreenVertex screen[kMaxClippedVertices];
  for (int i = 0; i < n; ++i) projectToScreen(*st.clip, out[i].v, screen[i]);
  for (int i = 1; i + 1 < n; ++i) setupTriangle(c, screen[0], screen[i], screen[i + 1], flat);
}

void Renderer::Impl::line(const DrawStates& st, const SetupContext& c, VertexSlot* a, VertexSlot* b) {
  if (!a || !b) return;
  float flat[7];
  if (st.pretransformed) {
    flatColorsOf(a->screen, flat);
    if ((a->code | b->code) == 0) {
      setupLine(c, a->screen, b->screen, flat);
      return;
    }
    ScreenVertex out[2];
    if (clipScreenSegment(*st.clip, a->screen, b->screen, out)) setupLine(c, out[0], out[1], flat);
    return;
  }
  for (int k = 0; k < 7; ++k) flat[k] = a->clip.v.var[k];
  if (a->code & b->code) return;
  if ((a->code | b->code) == 0) {
    setupLine(c, a->screen, b->screen, flat);
    return;
  }
  ClipInput out[2];
  if (!clipSegment(*st.clip, a->clip, b->clip, out)) return;
  ScreenVertex s0, s1;
  projectToScreen(*st.clip, out[0].v, s0);
  projectToScreen(*st.clip, out[1].v, s1);
  setupLine(c, s0, s1, flat);
}

void Renderer::Impl::point(const SetupContext& c, VertexSlot* a) {
  if (!a || a->code != 0) return;
  setupPoint(c, a->screen);
}

// A whole draw on one thread: each vertex processed when a primitive first uses it.
void Renderer::Impl::drawOnOneThread(const DrawSource& src, int count, const SetupContext& context,
                                     DrawScratch& scratch) {
  scratch.slots.clear();
  // A draw references at most `count` distinct vertices: with that much reserved, the slots
  // handed out stay where they are.
  scratch.slots.reserve(static_cast<size_t>(std::min<int64_t>(src.range, count)));
  scratch.slotOfVertex.assign(static_cast<size_t>(src.range), -1);
  auto vertexAt = [&](int64_t i) { return vertex(src, src.vertexIndex(i), scratch); };
  PrimitiveSetup out{src, context};
  assemblePrimitives(src.call.type, 0, src.call.primitiveCount, vertexAt, out);
}

// The draw on the caller's thread alone, straight into the recording batch.
void Renderer::Impl::drawOnCaller(const DrawSource& src, int count) { drawOnOneThread(src, count, setup, scratch[0]); }

// The processed vertex `index` of a draw set up in parallel, or null when it lies outside the
// draw's range or the buffer. The first thread to need a vertex processes it; a thread that finds
// it in progress on another processes a copy of its own rather than wait (into `copies`, which
// live as long as the part), since a waiting thread could wait for a preempted one. Processing is
// a pure function of the vertex, so every copy is the same.
VertexSlot* Renderer::Impl::sharedVertex(const DrawSource& src, int64_t index,
                                         std::vector<std::unique_ptr<VertexSlot>>& copies) {
  int64_t slot = index - src.first;
  if (slot < 0 || slot >= src.range || index < 0) return nullptr;
  SharedVertex& shared = rangeVertices[static_cast<size_t>(slot)];
  const uint64_t mine = drawSerial * 4;
  uint64_t claim = shared.claim.load(std::memory_order_acquire);
  if (claim == mine + kVertexReady) return &shared.slot;
  if (claim == mine + kVertexOutside) return nullptr;
  if (claim < mine && shared.claim.compare_exchange_strong(claim, mine + kVertexBusy, std::memory_order_acquire)) {
    if (!inBuffer(src, index)) {
      shared.claim.store(mine + kVertexOutside, std::memory_order_release);
      return nullptr;
    }
    processSlot(src, index, shared.slot);
    shared.claim.store(mine + kVertexReady, std::memory_order_release);
    return &shared.slot;
  }
  if (claim == mine + kVertexReady) return &shared.slot;  // finished between the two looks
  if (claim == mine + kVertexOutside) return nullptr;
  if (!inBuffer(src, index)) return nullptr;
  copies.emplace_back(new VertexSlot);
  processSlot(src, index, *copies.back());
  return copies.back().get();
}

// The draw on every thread: its primitives in parts, each part set up by one thread, in groups
// the tile scheduler replays part after part, so every tile receives the commands in the order
// drawOnCaller would submit them.
void Renderer::Impl::drawInParallel(const DrawSource& src) {
  size_t range = static_cast<size_t>(src.range);
  if (rangeCapacity < range) {
    rangeVertices.reset(new SharedVertex[range]);
    rangeCapacity = range;
  }
  ++drawSerial;

  UINT total = src.call.primitiveCount;
  int maxParts = scheduler.threadCount() * kPartsPerThread;
  UINT begin = 0;
  while (begin < total) {
    UINT primitives = std::min(total - begin, kPrimitivesPerGroup);
    int parts = static_cast<int>(
        std::min<UINT>(static_cast<UINT>(maxParts), (primitives + kMinPrimitivesPerPart - 1) / kMinPrimitivesPerPart));
    scheduler.beginParts(parts);
    scheduler.parallelFor(parts, [&](int part, int thread) {
      UINT from = begin + static_cast<UINT>(uint64_t(primitives) * part / parts);
      UINT to = begin + static_cast<UINT>(uint64_t(primitives) * (part + 1) / parts);
      std::vector<std::unique_ptr<VertexSlot>> copies;
      auto vertexAt = [&](int64_t i) { return sharedVertex(src, src.vertexIndex(i), copies); };
      PrimitiveSetup out{src, setup};
      out.context.sink = &scheduler.partSink(part, thread);
      assemblePrimitives(src.call.type, from, to, vertexAt, out);
    });
    begin += primitives;
    scheduler.commitParts();
  }
}

// `bytes` of the group's storage (16-byte aligned); `offset` says where they lie in it.
uint8_t* Renderer::Impl::groupStorage(size_t bytes, size_t& offset) {
  offset = groupBytesUsed;
  size_t end = groupBytesUsed + ((bytes + 15) & ~size_t(15));
  if (end > groupBytesCapacity) {
    size_t capacity = std::max({end, 2 * groupBytesCapacity, size_t(64) << 10});
    std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
    if (groupBytesUsed > 0) std::memcpy(grown.get(), groupBytes.get(), groupBytesUsed);
    groupBytes = std::move(grown);
    groupBytesCapacity = capacity;
  }
  groupBytesUsed = end;
  return groupBytes.get() + offset;
}

// Adds a small draw to the group: its state, and a copy of the vertices of its range and of its
// indices. Vertex numbers are rebased to the start of the copy, which holds the same vertices
// the draw could read in place (so a vertex outside the buffer is still dropped).
void Renderer::Impl::gather(const DrawSource& src, int count) {
  if (groupStateCount == 0 || groupStateSerial != vertexDecodeSerial) {
    if (groupStates.size() == groupStateCount) groupStates.emplace_back();
    GatheredStates& st = groupStates[groupStateCount++];
    st.vertex = vertexState;
    st.clip = clipSetup;
    st.setup = setup;
    st.pretransformed = pretransformed;
    groupStateSerial = vertexDecodeSerial;
  }
  if (groupPixels.empty() || groupPixelSerial != decodeSerial) {
    groupPixels.push_back(pixelState);
    groupPixelSerial = decodeSerial;
  }
  GatheredDraw d;
  d.call = src.call;
  d.count = count;
  d.indexBytes = src.indexBytes;
  d.indexFormat = src.indices.format;
  d.rebase = std::max<int64_t>(src.first, 0);
  d.first = src.first - d.rebase;
  d.range = src.range;
  d.stride = src.vertices.stride;
  d.states = groupStateCount - 1;
  d.pixels = groupPixels.size() - 1;
  d.primitives = src.call.primitiveCount;
  d.vertexBytes = 0;
  d.vertexOffset = 0;
  if (src.range > 0) {  // then the range starts inside the buffer
    size_t from = static_cast<size_t>(d.rebase) * d.stride;
    d.vertexBytes = std::min(src.vertices.sizeBytes - from, static_cast<size_t>(src.range) * d.stride);
    std::memcpy(groupStorage(d.vertexBytes, d.vertexOffset), src.vertices.data + from, d.vertexBytes);
  }
  d.indexOffset = 0;
  d.indexBytesTotal = 0;
  if (src.call.indexed) {
    d.indexBytesTotal = static_cast<size_t>(count) * static_cast<size_t>(src.indexBytes);
    const uint8_t* from = src.indices.data + static_cast<size_t>(src.call.startIndex) * src.indexBytes;
    std::memcpy(groupStorage(d.indexBytesTotal, d.indexOffset), from, d.indexBytesTotal);
    d.call.startIndex = 0;
  }
  groupDraws.push_back(d);
  groupPrimitives += d.primitives;
  if (groupDraws.size() >= kMaxGatheredDraws || groupPrimitives >= kMaxGatheredPrimitives ||
      groupBytesUsed >= kMaxGatheredBytes)
    setUpGroup();
}

void Renderer::Impl::setUpGathered(const GatheredDraw& d, CommandSink& sink, DrawScratch& scratch) {
  const GatheredStates& st = groupStates[d.states];
  const uint8_t* bytes = groupBytes.get();
  VertexSource vertices{bytes + d.vertexOffset, d.vertexBytes, d.stride};
  IndexSource indices{d.call.indexed ? bytes + d.indexOffset : nullptr, d.indexBytesTotal, d.indexFormat};
  DrawSource src{vertices, indices, d.call, d.indexBytes, d.first, d.range,
                 DrawStates{&st.vertex, &st.clip, st.pretransformed}, d.rebase};
  SetupContext context = st.setup;
  context.state = groupPixels[d.pixels].get();
  context.sink = &sink;
  drawOnOneThread(src, d.count, context, scratch);
}

// Sets up the gathered draws on the pool: consecutive draws in parts of about equal primitive
// counts, one part per thread at a time, which the tile scheduler replays in order, so every
// tile receives the commands as drawOnCaller would have submitted them draw after draw.
void Renderer::Impl::setUpGroup() {
  if (groupDraws.empty()) return;
  if (groupPrimitives < kMinPooledPrimitives && groupDraws.size() < kMinPooledDraws) {
    // The batch may be handed over in the middle: it keeps the state of the draw that was last
    // retained, so each draw's state is retained before it is set up.
    for (const GatheredDraw& d : groupDraws) {
      scheduler.retain(groupPixels[d.pixels]);
      setUpGathered(d, scheduler, scratch[0]);
    }
    clearGroup();
    return;
  }
  for (const auto& pixels : groupPixels) scheduler.retain(pixels);
  int threads = scheduler.threadCount();
  if (scratch.size() < static_cast<size_t>(threads)) scratch.resize(static_cast<size_t>(threads));
  int parts = static_cast<int>(std::min<size_t>(groupDraws.size(), static_cast<size_t>(threads) * kPartsPerThread));
  // Part k holds draws [partStart[k], partStart[k + 1]).
  std::vector<size_t> partStart(static_cast<size_t>(parts) + 1, groupDraws.size());
  partStart[0] = 0;
  uint64_t done = 0;
  int part = 1;
  for (size_t i = 0; i < groupDraws.size() && part < parts; ++i) {
    done += groupDraws[i].primitives;
    size_t remaining = groupDraws.size() - (i + 1);
    // Cut after draw i once it reaches this part's share, or when each later part needs a draw.
    while (part < parts && (done * parts >= groupPrimitives * part || remaining <= static_cast<size_t>(parts - part)))
      partStart[static_cast<size_t>(part++)] = i + 1;
  }
  scheduler.beginParts(parts);
  scheduler.parallelFor(parts, [&](int k, int thread) {
    CommandSink& sink = scheduler.partSink(k, thread);
    DrawScratch& mine = scratch[static_cast<size_t>(thread)];
    for (size_t i = partStart[static_cast<size_t>(k)]; i < partStart[static_cast<size_t>(k) + 1]; ++i)
      setUpGathered(groupDraws[i], sink, mine);
  });
  scheduler.commitParts();
  // Handed over at once: the pool rasterises the group while the caller gathers the next one
  // (whose setup then waits for it). This also bounds the parts a batch holds.
  scheduler.flush();
  clearGroup();
}

void Renderer::Impl::clearGroup() {
  groupPixels.clear();
  groupDraws.clear();
  groupStateCount = 0;
  groupBytesUsed = 0;
  groupPrimitives = 0;
}

// Draws into another target come after the gathered ones.
void Renderer::Impl::useTarget(const uint8_t* colorBits, const uint8_t* depthBits, int width, int height) {
  TargetKey target{colorBits, depthBits, width, height};
  if (!groupDraws.empty() && !(target == groupTarget)) setUpGroup();
  groupTarget = target;
  scheduler.useTarget(colorBits, depthBits, width, height);
}

// Sends the draw the way its size asks for. A draw not gathered comes after the gathered ones.
void Renderer::Impl::dispatch(const DrawSource& src, int count, bool large) {
  bool pool = scheduler.threadCount() > 1;
  if (pool && !large && src.range <= kMaxRangePerReference * count &&
      static_cast<uint64_t>(src.range) * src.vertices.stride <= kMaxGatheredVertexBytes) {
    gather(src, count);
    return;
  }
  setUpGroup();
  // Kept by the batch that receives the commands (gathered draws keep theirs with the group).
  scheduler.retain(pixelState);
  if (pool && large)
    drawInParallel(src);
  else
    drawOnCaller(src, count);
}

Renderer::Renderer(int threadCount) : impl_(new Impl(threadCount > 0 ? threadCount : defaultThreadCount())) {}
Renderer::~Renderer() { impl_->setUpGroup(); }

HRESULT Renderer::draw(const PipelineState& state, const VertexSource& vertices, const IndexSource& indices,
                       const DrawCall& call) {
  Impl& m = *impl_;
  const FvfLayout& layout = m.layoutOf(state.fvf);
  if (!layout.valid || vertices.stride < static_cast<UINT>(layout.size) || !vertices.data) return D3DERR_INVALIDCALL;
  int count = verticesFor(call.type, call.primitiveCount);
  if (count < 0) return D3DERR_INVALIDCALL;
  if (call.primitiveCount == 0) return D3D_OK;
  int indexBytes = indices.format == D3DFMT_INDEX32 ? 4 : 2;
  if (call.indexed) {
    uint64_t end = (static_cast<uint64_t>(call.startIndex) + count) * indexBytes;
    if (!indices.data || end > indices.sizeBytes) return D3DERR_INVALIDCALL;
  }
  if (!state.colorTarget.bits || targetFormat(state.colorTarget.format) == TargetFormat::Unsupported)
    return D3D_OK;  // nothing to draw into
  if (state.viewport.Width == 0 || state.viewport.Height == 0) return D3D_OK;

  m.useTarget(state.colorTarget.bits, state.depthStencil.bits, state.colorTarget.width, state.colorTarget.height);
  if (!m.sameState(state) || m.vertexState.layout.size != layout.size || m.pretransformed != layout.pretransformed) {
    m.decode(state, layout);
    ++m.decodeSerial;
  }

  // The range of vertices this draw may read: each processed when a primitive first uses it.
  int64_t first, range;
  if (call.indexed) {
    first = static_cast<int64_t>(call.minIndex) + call.baseVertexIndex;
    range = call.numVertices;
  } else {
    first = call.startVertex;
    range = count;
  }
  // Never more slots than the buffer holds vertices from `first` on.
  int64_t available = static_cast<int64_t>(vertices.sizeBytes / vertices.stride) - std::max<int64_t>(first, 0);
  range = std::max<int64_t>(0, std::min(range, available));
  DrawSource src{vertices, indices, call, indexBytes, first, range, m.currentStates()};
  bool large = call.primitiveCount >= kParallelDrawPrimitives && range <= kMaxRangePerReference * count;
  m.dispatch(src, count, large);
  return D3D_OK;
}

void Renderer::clear(const PipelineState& state, const ClearRequest& request) {
  Impl& m = *impl_;
  if (request.flags == 0) return;
  if (request.count > 0 && !request.rects) return;
  const Surface& color = state.colorTarget;
  const Surface& depth = state.depthStencil;
  int width = color.bits ? color.width : depth.width;
  int height = color.bits ? color.height : depth.height;
  if (width <= 0 || height <= 0) return;
  m.setUpGroup();
  m.useTarget(color.bits, depth.bits, width, height);
  int64_t vx0 = state.viewport.X, vy0 = state.viewport.Y;
  int64_t vx1 = vx0 + state.viewport.Width, vy1 = vy0 + state.viewport.Height;
  auto emit = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    auto* c = new (m.scheduler.allocate(sizeof(ClearCommand))) ClearCommand();
    c->kind = CommandKind::Clear;
    c->state = nullptr;
    c->bounds[0] = static_cast<int>(std::clamp<int64_t>(std::max(x0, vx0), 0, width));
    c->bounds[1] = static_cast<int>(std::clamp<int64_t>(std::max(y0, vy0), 0, height));
    c->bounds[2] = static_cast<int>(std::clamp<int64_t>(std::min(x1, vx1), 0, width));
    c->bounds[3] = static_cast<int>(std::clamp<int64_t>(std::min(y1, vy1), 0, height));
    c->flags = request.flags;
    c->color = request.color;
    c->z = request.z;
    c->stencil = request.stencil;
    c->colorTarget = color;
    c->depthTarget = depth;
    m.scheduler.submit(c);
  };
  if (request.count == 0) {
    emit(vx0, vy0, vx1, vy1);
    return;
  }
  for (DWORD i = 0; i < request.count; ++i) {
    const D3DRECT& r = request.rects[i];
    emit(r.x1, r.y1, r.x2, r.y2);
  }
}

bool Renderer::copy(const Surface& source, const Surface& destination) {
  Impl& m = *impl_;
  bool matching = source.bits && destination.bits && source.width == destination.width &&
                  source.height == destination.height && source.pitch == destination.pitch &&
                  source.format == destination.format && targetFormat(source.format) != TargetFormat::Unsupported;
  if (!matching || source.width <= 0 || source.height <= 0) return false;
  m.setUpGroup();
  m.useTarget(source.bits, nullptr, source.width, source.height);
  auto* c = new (m.scheduler.allocate(sizeof(CopyCommand))) CopyCommand();
  c->kind = CommandKind::Copy;
  c->state = nullptr;
  c->bounds[0] = c->bounds[1] = 0;
  c->bounds[2] = source.width;
  c->bounds[3] = source.height;
  c->source = source;
  c->destination = destination;
  m.scheduler.submit(c);
  m.scheduler.flush();
  return true;
}

HRESULT Renderer::processVertices(const PipelineState& state, const VertexSource& vertices, UINT srcStartIndex,
                                  UINT destIndex, UINT count, uint8_t* dest, size_t destSizeBytes, DWORD destFvf) {
  // Processed after the draws before it have read their vertices, as on one thread.
  impl_->setUpGroup();
  FvfLayout in = decodeFvf(state.fvf);
  FvfLayout out = decodeFvf(destFvf);
  if (!in.valid || in.pretransformed || !out.valid || !out.pretransformed || !dest || !vertices.data ||
      vertices.stride < static_cast<UINT>(in.size))
    return D3DERR_INVALIDCALL;
  uint64_t srcEnd = (static_cast<uint64_t>(srcStartIndex) + count) * vertices.stride;
  uint64_t destEnd = (static_cast<uint64_t>(destIndex) + count) * out.size;
  if (count == 0) return D3D_OK;
  if (srcEnd - vertices.stride + in.size > vertices.sizeBytes || destEnd > destSizeBytes) return D3DERR_INVALIDCALL;

  // Stage k's coordinate source, generation and transform fill output set k.
  VertexState vs;
  int sets = std::min(out.texSetCount, kMaxTextureStages);
  buildVertexState(state, in, sets, vs);
  vs.specularNeeded = state.renderState[D3DRS_SPECULARENABLE] != 0;
  ClipSetup cs = makeClipSetup(vs, kVarTex + 2 * sets, false, state.colorTarget.width, state.colorTarget.height);
  for (UINT i = 0; i < count; ++i) {
    FetchedVertex v;
    fetchVertex(in, vertices.data + static_cast<size_t>(srcStartIndex + i) * vertices.stride, v);
    ClipVertex clip;
    float user[kMaxClipPlanes];
    processVertex(vs, v, clip, user);
    ScreenVertex s{};
    if (clip.pos[3] > 0.0f) {
      projectToScreen(cs, clip, s);
    }
    uint8_t* o = dest + static_cast<size_t>(destIndex + i) * out.size;
    float position[4] = {s.x, s.y, s.z, s.rhw};
    std::memcpy(o, position, 16);
    auto pack = [](const float* c, float alpha) {
      return static_cast<D3DCOLOR>((toByte(alpha) << 24) | (toByte(c[0]) << 16) | (toByte(c[1]) << 8) | toByte(c[2]));
    };
    if (out.diffuseOffset >= 0) {
      D3DCOLOR d = pack(clip.var + kVarDiffuse, clip.var[kVarDiffuse + 3]);
      std::memcpy(o + out.diffuseOffset, &d, 4);
    }
    if (out.specularOffset >= 0) {
      D3DCOLOR sp = pack(clip.var + kVarSpecular, clip.var[kVarFog]);
      std::memcpy(o + out.specularOffset, &sp, 4);
    }
    for (int k = 0; k < out.texSetCount; ++k) {
      float t[4] = {0, 0, 0, 0};
      if (k < sets) {
        t[0] = clip.var[kVarTex + 2 * k];
        t[1] = clip.var[kVarTex + 2 * k + 1];
      }
      std::memcpy(o + out.texOffset[k], t, 4 * out.texDimension[k]);
    }
  }
  return D3D_OK;
}

void Renderer::finish() {
  impl_->setUpGroup();
  impl_->scheduler.finish();
  // Resource memory may change once the caller regains it: decode compressed textures afresh.
  impl_->stateValid = false;
  impl_->pixelStates.forgetDecodedLevels();
}

void Renderer::setThreadCount(int threadCount) {
  impl_->setUpGroup();
  impl_->scheduler.setThreadCount(threadCount > 0 ? threadCount : defaultThreadCount());
}

int Renderer::threadCount() const { return impl_->scheduler.threadCount(); }

}  // namespace swr

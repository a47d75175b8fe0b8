// The renderer's entry points, state decoding (once per change), and the dispatch of each draw:
// set up on the caller's thread, by the whole pool, or gathered into a group of small draws
// (draw_group.cpp); then primitive assembly and the hand-over of clipped primitives and clears to
// the tile scheduler.
#include "renderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "clipping.h"
#include "d3d8.h"
#include "draw_group.h"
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

// Draws with at least this many primitives (and a vertex range of at most kMaxRangePerReference
// vertices per reference) are transformed, lit and set up by the whole pool, when there is one.
// Smaller ones are gathered into groups (DrawGroup) or, without a pool, set up on the caller's
// thread, where waking the pool would cost more than it saves.
constexpr UINT kParallelDrawPrimitives = 512;
// Parallel setup goes through a draw in groups of this many primitives: this bounds the commands
// a batch holds before it may be handed over.
constexpr UINT kPrimitivesPerGroup = 16384;
// A group is cut into parts of at least this many primitives (so that a part is worth handing out).
constexpr UINT kMinPrimitivesPerPart = 64;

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

struct Renderer::Impl final : DrawGroup::DrawSetup {
  explicit Impl(int threads) : scheduler(threads), group(scheduler, *this) {
    scratch.resize(static_cast<size_t>(scheduler.threadCount()));
  }

  TileScheduler scheduler;
  DrawGroup group;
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
  std::vector<DrawScratch> scratch;  // one per thread of the pool
  uint64_t decodeSerial = 0;  // increments with every decode
  uint64_t vertexDecodeSerial = 0;  // increments with every decode of the vertex part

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
  void setUpDraw(const DrawSource& draw, int count, const SetupContext& context, int thread) override;
  void useTarget(const uint8_t* colorBits, const uint8_t* depthBits, int width, int height);
  static void triangle(const DrawStates& st, const SetupContext& c, VertexSlot* a, VertexSlot* b, VertexSlot* d,
                       VertexSlot* provoking);
  static void line(const DrawStates& st, const SetupContext& c, VertexSlot* a, VertexSlot* b);
  static void point(const SetupContext& c, VertexSlot* a);
};

bool Renderer::Impl::sameState(const PipelineState& s) {
  bool pretransformedNext = (s.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
  pixelInputsSame = pixelInputs.gather(
      s.pixelStateSerial, [&](StateKey& key) { pixelResourcesOf(s, key); },
      [&](StateKey& key) { pixelStatesOf(s, pretransformedNext, key); });
  vertexInputsSame = vertexInputs.gather(
      s.vertexStateSerial, [&](StateKey& key) { vertexResourcesOf(s, key); },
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
inline bool Renderer::Impl::inBuffer(const DrawSource& src, int64_t index) {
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

void Renderer::Impl::triangle(const DrawStates& st, const SetupContext& c, VertexSlot* a, VertexSlot* b, VertexSlot* d,
                              VertexSlot* provoking) {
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
  int maxParts = scheduler.threadCount() * TileScheduler::kPartsPerThread;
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

// A gathered draw, set up on one thread of the pool.
void Renderer::Impl::setUpDraw(const DrawSource& draw, int count, const SetupContext& context, int thread) {
  drawOnOneThread(draw, count, context, scratch[static_cast<size_t>(thread)]);
}

void Renderer::Impl::useTarget(const uint8_t* colorBits, const uint8_t* depthBits, int width, int height) {
  group.useTarget(colorBits, depthBits, width, height);
  scheduler.useTarget(colorBits, depthBits, width, height);
}

// Sends the draw the way its size asks for. A draw not gathered comes after the gathered ones.
void Renderer::Impl::dispatch(const DrawSource& src, int count, bool large) {
  const int threads = scheduler.threadCount();
  if (DrawGroup::gathers(src, count, large, threads)) {
    group.add(src, count, DrawGroup::Decoded{setup, vertexDecodeSerial, pixelState, decodeSerial});
    return;
  }
  group.setUp();
  // Kept by the batch that receives the commands (gathered draws keep theirs with the group).
  scheduler.retain(pixelState);
  if (threads > 1 && large)
    drawInParallel(src);
  else
    drawOnCaller(src, count);
}

Renderer::Renderer(int threadCount) : impl_(new Impl(threadCount > 0 ? threadCount : defaultThreadCount())) {}
Renderer::~Renderer() { impl_->group.setUp(); }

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
  m.group.setUp();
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
  m.group.setUp();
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
  impl_->group.setUp();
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
  impl_->group.setUp();
  impl_->scheduler.finish();
  // Resource memory may change once the caller regains it: decode compressed textures afresh.
  impl_->stateValid = false;
  impl_->pixelStates.forgetDecodedLevels();
}

void Renderer::setThreadCount(int threadCount) {
  impl_->group.setUp();
  impl_->scheduler.setThreadCount(threadCount > 0 ? threadCount : defaultThreadCount());
  impl_->scratch.resize(static_cast<size_t>(impl_->scheduler.threadCount()));
}

int Renderer::threadCount() const { return impl_->scheduler.threadCount(); }

}  // namespace swr

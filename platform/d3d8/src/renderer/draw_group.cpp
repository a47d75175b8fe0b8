// Small draws gathered into groups and set up together (see draw_group.h).
#include "draw_group.h"

#include <algorithm>
#include <cstring>

namespace swr {

bool DrawGroup::full(size_t draws, uint64_t primitives, size_t bytes) {
  return draws >= kMaxDraws || primitives >= kMaxPrimitives || bytes >= kMaxBytes;
}

bool DrawGroup::setUpOnCaller(size_t draws, uint64_t primitives) {
  return primitives < kMinPooledPrimitives && draws < kMinPooledDraws;
}

std::vector<size_t> DrawGroup::partStarts(const std::vector<UINT>& primitives, int parts) {
  uint64_t total = 0;
  for (UINT p : primitives) total += p;
  std::vector<size_t> starts(static_cast<size_t>(parts) + 1, primitives.size());
  starts[0] = 0;
  uint64_t done = 0;
  int part = 1;
  for (size_t i = 0; i < primitives.size() && part < parts; ++i) {
    done += primitives[i];
    size_t remaining = primitives.size() - (i + 1);
    // Cut after draw i once it reaches this part's share, or when each later part needs a draw.
    while (part < parts && (done * parts >= total * part || remaining <= static_cast<size_t>(parts - part)))
      starts[static_cast<size_t>(part++)] = i + 1;
  }
  return starts;
}

DrawGroup::DrawGroup(TileScheduler& scheduler, DrawSetup& setup) : scheduler_(scheduler), drawSetup_(setup) {}

// `bytes` of the group's storage (16-byte aligned); `offset` says where they lie in it.
uint8_t* DrawGroup::storage(size_t bytes, size_t& offset) {
  offset = bytesUsed_;
  size_t end = bytesUsed_ + ((bytes + 15) & ~size_t(15));
  if (end > bytesCapacity_) {
    size_t capacity = std::max({end, 2 * bytesCapacity_, size_t(64) << 10});
    std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
    if (bytesUsed_ > 0) std::memcpy(grown.get(), bytes_.get(), bytesUsed_);
    bytes_ = std::move(grown);
    bytesCapacity_ = capacity;
  }
  bytesUsed_ = end;
  return bytes_.get() + offset;
}

// The draw's state, and a copy of the vertices of its range and of its indices. Vertex numbers
// are rebased to the start of the copy, which holds the same vertices the draw could read in
// place (so a vertex outside the buffer is still dropped).
void DrawGroup::add(const DrawSource& src, int count, const Decoded& decoded) {
  if (stateCount_ == 0 || statesSerial_ != decoded.vertexSerial) {
    if (states_.size() == stateCount_) states_.emplace_back();
    States& st = states_[stateCount_++];
    st.vertex = *src.states.vertex;
    st.clip = *src.states.clip;
    st.setup = decoded.setup;
    st.pretransformed = src.states.pretransformed;
    statesSerial_ = decoded.vertexSerial;
  }
  if (pixels_.empty() || pixelsSerial_ != decoded.pixelSerial) {
    pixels_.push_back(decoded.pixels);
    pixelsSerial_ = decoded.pixelSerial;
  }
  Draw d;
  d.call = src.call;
  d.count = count;
  d.indexBytes = src.indexBytes;
  d.indexFormat = src.indices.format;
  d.rebase = std::max<int64_t>(src.first, 0);
  d.first = src.first - d.rebase;
  d.range = src.range;
  d.stride = src.vertices.stride;
  d.states = stateCount_ - 1;
  d.pixels = pixels_.size() - 1;
  d.primitives = src.call.primitiveCount;
  d.vertexBytes = 0;
  d.vertexOffset = 0;
  if (src.range > 0) {  // then the range starts inside the buffer
    size_t from = static_cast<size_t>(d.rebase) * d.stride;
    d.vertexBytes = std::min(src.vertices.sizeBytes - from, static_cast<size_t>(src.range) * d.stride);
    std::memcpy(storage(d.vertexBytes, d.vertexOffset), src.vertices.data + from, d.vertexBytes);
  }
  d.indexOffset = 0;
  d.indexBytesTotal = 0;
  if (src.call.indexed) {
    d.indexBytesTotal = static_cast<size_t>(count) * static_cast<size_t>(src.indexBytes);
    const uint8_t* from = src.indices.data + static_cast<size_t>(src.call.startIndex) * src.indexBytes;
    std::memcpy(storage(d.indexBytesTotal, d.indexOffset), from, d.indexBytesTotal);
    d.call.startIndex = 0;
  }
  draws_.push_back(d);
  primitives_ += d.primitives;
  if (full(draws_.size(), primitives_, bytesUsed_)) setUp();
}

void DrawGroup::setUpDraw(const Draw& d, CommandSink& sink, int thread) {
  const States& st = states_[d.states];
  const uint8_t* bytes = bytes_.get();
  VertexSource vertices{bytes + d.vertexOffset, d.vertexBytes, d.stride};
  IndexSource indices{d.call.indexed ? bytes + d.indexOffset : nullptr, d.indexBytesTotal, d.indexFormat};
  DrawSource src{
      vertices, indices, d.call, d.indexBytes, d.first, d.range, DrawStates{&st.vertex, &st.clip, st.pretransformed},
      d.rebase};
  SetupContext context = st.setup;
  context.state = pixels_[d.pixels].get();
  context.sink = &sink;
  drawSetup_.setUpDraw(src, d.count, context, thread);
}

void DrawGroup::setUp() {
  if (draws_.empty()) return;
  if (setUpOnCaller(draws_.size(), primitives_))
    setUpOnThisThread();
  else
    setUpOnPool();
  clear();
}

// Straight into the recording batch. The batch may be handed over in the middle: it keeps the
// state of the draw that was last retained, so each draw's state is retained before it is set up.
void DrawGroup::setUpOnThisThread() {
  for (const Draw& d : draws_) {
    scheduler_.retain(pixels_[d.pixels]);
    setUpDraw(d, scheduler_, 0);
  }
}

// Consecutive draws in parts of about equal primitive counts, one part per thread at a time,
// which the tile scheduler replays in order, so every tile receives the commands as the caller's
// thread would have submitted them draw after draw.
void DrawGroup::setUpOnPool() {
  for (const auto& pixels : pixels_) scheduler_.retain(pixels);
  const int threads = scheduler_.threadCount();
  const int parts =
      static_cast<int>(std::min<size_t>(draws_.size(), static_cast<size_t>(threads) * TileScheduler::kPartsPerThread));
  std::vector<UINT> primitives(draws_.size());
  for (size_t i = 0; i < draws_.size(); ++i) primitives[i] = draws_[i].primitives;
  const std::vector<size_t> starts = partStarts(primitives, parts);
  scheduler_.beginParts(parts);
  scheduler_.parallelFor(parts, [&](int k, int thread) {
    CommandSink& sink = scheduler_.partSink(k, thread);
    for (size_t i = starts[static_cast<size_t>(k)]; i < starts[static_cast<size_t>(k) + 1]; ++i)
      setUpDraw(draws_[i], sink, thread);
  });
  scheduler_.commitParts();
  // Handed over at once: the pool rasterises the group while the caller gathers the next one
  // (whose setup then waits for it). This also bounds the parts a batch holds.
  scheduler_.flush();
}

void DrawGroup::clear() {
  pixels_.clear();
  draws_.clear();
  stateCount_ = 0;
  bytesUsed_ = 0;
  primitives_ = 0;
}

}  // namespace swr

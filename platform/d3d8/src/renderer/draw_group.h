// The gathering of small draws: each keeps a copy of the vertices and indices it may read (the
// caller's memory is its own again when draw() returns) and its decoded state, and a group of
// them is set up by the pool together, one hand-over for many draws, or on the caller's thread
// when the pool would cost more than the group.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "clipping.h"
#include "setup.h"
#include "tile_scheduler.h"
#include "vertex_processing.h"

namespace swr {

// A draw's vertex range may hold at most this many vertices per vertex reference for the draw to
// be set up anywhere but on the caller's thread: the pool keeps a slot (or a copy) for every
// vertex of the range.
constexpr int64_t kMaxRangePerReference = 2;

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

class DrawGroup {
 public:
  // Sets up one gathered draw on one thread of the pool (0: the caller's), into context.sink.
  class DrawSetup {
   public:
    virtual void setUpDraw(const DrawSource& draw, int count, const SetupContext& context, int thread) = 0;

   protected:
    ~DrawSetup() = default;
  };

  // The decoded state a draw is gathered with, and the serial numbers of the last decode of its
  // vertex and pixel parts: a part is copied into the group only when its serial has moved since
  // the draw gathered before.
  struct Decoded {
    const SetupContext& setup;  // cull and fill modes, point size
    uint64_t vertexSerial;
    const std::shared_ptr<PixelState>& pixels;
    uint64_t pixelSerial;
  };

  // ---- the policy -------------------------------------------------------------------------

  // A group is set up once it holds this many draws, primitives or bytes of copied vertices and
  // indices (or before anything that must come after it).
  static constexpr size_t kMaxDraws = 512;
  static constexpr uint64_t kMaxPrimitives = 16384;
  static constexpr size_t kMaxBytes = size_t(1) << 20;
  // A draw whose vertices would take more than this to copy (a wide stride) is not gathered.
  static constexpr uint64_t kMaxVertexBytes = uint64_t(128) << 10;
  // A group with fewer primitives and fewer draws than these is set up on the caller's thread:
  // handing it to the pool would first wait for the pool to rasterise what it has, and that costs
  // more than a few small draws do.
  static constexpr uint64_t kMinPooledPrimitives = 1024;
  static constexpr size_t kMinPooledDraws = 128;

  // Whether a draw is gathered: with a pool, every draw not large enough to be set up by the pool
  // on its own, even of one primitive (its copy costs less than its setup), unless its range or
  // stride makes the copy too large.
  static bool gathers(const DrawSource& draw, int count, bool large, int threadCount) {
    return threadCount > 1 && !large && draw.range <= kMaxRangePerReference * count &&
           static_cast<uint64_t>(draw.range) * draw.vertices.stride <= kMaxVertexBytes;
  }
  static bool full(size_t draws, uint64_t primitives, size_t bytes);
  static bool setUpOnCaller(size_t draws, uint64_t primitives);
  // Consecutive draws in `parts` parts of about equal primitive counts (a draw of more than a
  // part's share leaves parts empty): part k holds draws [starts[k], starts[k + 1]).
  static std::vector<size_t> partStarts(const std::vector<UINT>& primitives, int parts);

  // ---- gathering ------------------------------------------------------------------------

  DrawGroup(TileScheduler& scheduler, DrawSetup& setup);
  DrawGroup(const DrawGroup&) = delete;
  DrawGroup& operator=(const DrawGroup&) = delete;

  // Adds a draw (with `count` vertex references) and sets up the group once it is full.
  void add(const DrawSource& draw, int count, const Decoded& decoded);
  // Sets up the gathered draws, in order, and empties the group.
  void setUp();
  // Draws into another target come after the gathered ones.
  void useTarget(const uint8_t* colorBits, const uint8_t* depthBits, int width, int height) {
    const TargetKey target{colorBits, depthBits, width, height};
    if (!draws_.empty() && !(target == target_)) setUp();
    target_ = target;
  }
  bool empty() const { return draws_.empty(); }

 private:
  struct States {  // the vertex part of a gathered draw's state
    VertexState vertex;
    ClipSetup clip;
    SetupContext setup;
    bool pretransformed;
  };
  struct Draw {
    DrawCall call;  // startIndex 0: the copy holds the draw's indices alone
    int count;  // vertex references
    int indexBytes;
    D3DFORMAT indexFormat;
    int64_t first, range, rebase;
    UINT stride;
    size_t vertexOffset, vertexBytes;  // in bytes_
    size_t indexOffset, indexBytesTotal;
    size_t states;  // in states_
    size_t pixels;  // in pixels_
    UINT primitives;
  };
  struct TargetKey {
    const uint8_t* color;
    const uint8_t* depth;
    int width, height;
    bool operator==(const TargetKey& o) const {
      return color == o.color && depth == o.depth && width == o.width && height == o.height;
    }
  };

  uint8_t* storage(size_t bytes, size_t& offset);
  void setUpDraw(const Draw& draw, CommandSink& sink, int thread);
  void setUpOnThisThread();
  void setUpOnPool();
  void clear();

  TileScheduler& scheduler_;
  DrawSetup& drawSetup_;
  std::vector<Draw> draws_;
  std::vector<States> states_;  // the first stateCount_ are in use (kept for their memory)
  size_t stateCount_ = 0;
  uint64_t statesSerial_ = 0;  // vertex serial of states_[stateCount_ - 1]
  // The pixel states of the gathered draws, retained by the batch that receives their commands.
  std::vector<std::shared_ptr<const PixelState>> pixels_;
  uint64_t pixelsSerial_ = 0;  // pixel serial of pixels_.back()
  std::unique_ptr<uint8_t[]> bytes_;
  size_t bytesUsed_ = 0, bytesCapacity_ = 0;
  uint64_t primitives_ = 0;
  TargetKey target_{};
};

}  // namespace swr

// The gathering of small draws on its own: which draws are gathered, how a group is cut into parts,
// when a group is set up and on which thread, and that every draw is set up once, in order, from
// its own copy of the caller's memory and with the state it was gathered with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "draw_group.h"

namespace swr_test {
namespace {

using swr::DrawGroup;

// A draw of `primitives` triangles over its own vertices (range = references) of `stride` bytes.
struct TestDraw {
  std::vector<uint8_t> vertices;
  swr::VertexSource source;
  swr::IndexSource indices{};
  swr::DrawCall call;
  TestDraw(UINT primitives, UINT stride, uint8_t fill)
      : vertices(static_cast<size_t>(3 * primitives) * stride, fill),
        source{vertices.data(), vertices.size(), stride},
        call{D3DPT_TRIANGLELIST, primitives, false, 0, 0, 0, 0, 0} {}
  int references() const { return static_cast<int>(3 * call.primitiveCount); }
};

// Records every draw set up: the first byte of its vertices, its thread, sink and pixel state.
struct RecordingSetup final : DrawGroup::DrawSetup {
  struct Seen {
    uint8_t firstByte;
    int thread;
    const swr::CommandSink* sink;
    const swr::PixelState* state;
    UINT primitives;
  };
  std::mutex mutex;
  std::vector<Seen> seen;
  void setUpDraw(const swr::DrawSource& draw, int, const swr::SetupContext& context, int thread) override {
    std::lock_guard<std::mutex> lock(mutex);
    seen.push_back({draw.vertices.data[0], thread, context.sink, context.state, draw.call.primitiveCount});
  }
};

class DrawGroupTest : public ::testing::Test {
 protected:
  static constexpr int kThreads = 4;
  DrawGroupTest() { scheduler.useTarget(color.data(), nullptr, kSize, kSize); }
  static constexpr int kSize = 64;
  std::vector<uint8_t> color = std::vector<uint8_t>(kSize * kSize * 4);
  swr::TileScheduler scheduler{kThreads};
  RecordingSetup recorder;
  DrawGroup group{scheduler, recorder};
  swr::VertexState vertexState{};
  swr::ClipSetup clipSetup{};
  swr::SetupContext setup;
  std::shared_ptr<swr::PixelState> pixels = std::make_shared<swr::PixelState>();
  uint64_t pixelSerial = 1;

  swr::DrawSource sourceOf(const TestDraw& d) {
    return {d.source, d.indices, d.call, 2, 0, d.references(), {&vertexState, &clipSetup, true}};
  }
  void add(const TestDraw& d) {
    group.add(sourceOf(d), d.references(), DrawGroup::Decoded{setup, 1, pixels, pixelSerial});
  }
};

TEST_F(DrawGroupTest, GathersSmallDrawsOnAPoolOnly) {
  TestDraw small(4, 32, 0), wideStride(4, 16 << 10, 0);
  struct Case {
    const char* name;
    swr::DrawSource draw;
    int count, threads;
    bool large, gathered;
  };
  swr::DrawSource sparse = sourceOf(small);
  sparse.range = swr::kMaxRangePerReference * small.references() + 1;
  const Case cases[] = {
      {"small, on a pool", sourceOf(small), small.references(), kThreads, false, true},
      {"small, one thread", sourceOf(small), small.references(), 1, false, false},
      {"large", sourceOf(small), small.references(), kThreads, true, false},
      {"a range of many vertices per reference", sparse, small.references(), kThreads, false, false},
      {"vertices too wide to copy", sourceOf(wideStride), wideStride.references(), kThreads, false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(DrawGroup::gathers(c.draw, c.count, c.large, c.threads), c.gathered) << c.name;
}

TEST(DrawGroupPolicy, PartsHoldConsecutiveDrawsOfAboutEqualPrimitives) {
  struct Case {
    std::vector<UINT> primitives;
    int parts;
    std::vector<size_t> starts;
  };
  const Case cases[] = {
      {{10, 10, 10, 10, 10, 10, 10, 10}, 4, {0, 2, 4, 6, 8}},
      {{1000, 1, 1, 1}, 4, {0, 1, 1, 1, 4}},  // a draw of several parts' share leaves parts empty
      {{1, 1, 1, 1000}, 2, {0, 3, 4}},
      {{5, 5, 30, 5, 5}, 2, {0, 3, 5}},
      {{7}, 1, {0, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(DrawGroup::partStarts(c.primitives, c.parts), c.starts) << c.parts;
}

// A few small draws are set up on the caller's thread, into the recording batch, in order, from
// copies the caller may overwrite as soon as it has handed them over.
TEST_F(DrawGroupTest, AFewDrawsAreSetUpOnTheCallersThreadFromTheirCopies) {
  std::vector<TestDraw> draws;
  for (uint8_t i = 0; i < 8; ++i) draws.emplace_back(2, 32, i);
  for (TestDraw& d : draws) {
    add(d);
    std::fill(d.vertices.begin(), d.vertices.end(), 0xEE);
  }
  ASSERT_TRUE(recorder.seen.empty());
  ASSERT_TRUE(DrawGroup::setUpOnCaller(draws.size(), 16));
  group.setUp();
  ASSERT_EQ(recorder.seen.size(), draws.size());
  for (size_t i = 0; i < draws.size(); ++i) {
    EXPECT_EQ(recorder.seen[i].firstByte, i);
    EXPECT_EQ(recorder.seen[i].thread, 0);
    EXPECT_EQ(recorder.seen[i].sink, &scheduler);
    EXPECT_EQ(recorder.seen[i].state, pixels.get());
  }
  EXPECT_TRUE(group.empty());
}

// Many draws go to the pool in parts: each is set up once, into a part's sink, with the pixel
// state it was gathered with, and each part's draws are consecutive and in order.
TEST_F(DrawGroupTest, ManyDrawsAreSetUpOnThePoolInPartsOfConsecutiveDraws) {
  const size_t count = DrawGroup::kMinPooledDraws + 10;
  std::vector<TestDraw> draws;
  std::vector<std::shared_ptr<swr::PixelState>> states;
  for (size_t i = 0; i < count; ++i) draws.emplace_back(1 + static_cast<UINT>(i % 3), 32, static_cast<uint8_t>(i));
  for (size_t i = 0; i < count; ++i) {
    if (i % 50 == 0) {  // a new pixel state now and then
      pixels = std::make_shared<swr::PixelState>();
      ++pixelSerial;
    }
    states.push_back(pixels);
    add(draws[i]);
  }
  ASSERT_FALSE(DrawGroup::setUpOnCaller(count, 0));
  group.setUp();
  ASSERT_EQ(recorder.seen.size(), count);
  std::vector<int> timesSeen(count, 0);
  std::vector<std::vector<size_t>> bySink;
  std::vector<const swr::CommandSink*> sinks;
  for (const RecordingSetup::Seen& s : recorder.seen) {
    EXPECT_NE(s.sink, &scheduler);
    EXPECT_LT(s.thread, kThreads);
    ++timesSeen[s.firstByte];
    EXPECT_EQ(s.state, states[s.firstByte].get());
    auto at = std::find(sinks.begin(), sinks.end(), s.sink);
    if (at == sinks.end()) {
      sinks.push_back(s.sink);
      bySink.emplace_back();
      at = sinks.end() - 1;
    }
    bySink[static_cast<size_t>(at - sinks.begin())].push_back(s.firstByte);
  }
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(timesSeen[i], 1) << i;
  for (const std::vector<size_t>& part : bySink)
    for (size_t k = 1; k < part.size(); ++k) EXPECT_EQ(part[k], part[k - 1] + 1);
  scheduler.finish();
}

// A group sets itself up once it holds the most draws it may; before that, only when asked, or
// when a draw goes to another target.
TEST_F(DrawGroupTest, AGroupIsSetUpWhenFullOrBeforeDrawsIntoAnotherTarget) {
  std::vector<uint8_t> other(kSize * kSize * 4);
  group.useTarget(color.data(), nullptr, kSize, kSize);
  TestDraw d(1, 32, 7);
  for (size_t i = 0; i + 1 < DrawGroup::kMaxDraws; ++i) add(d);
  EXPECT_TRUE(recorder.seen.empty());
  add(d);
  EXPECT_EQ(recorder.seen.size(), DrawGroup::kMaxDraws);
  EXPECT_TRUE(group.empty());

  add(d);
  group.useTarget(color.data(), nullptr, kSize, kSize);
  EXPECT_EQ(recorder.seen.size(), DrawGroup::kMaxDraws);
  group.useTarget(other.data(), nullptr, kSize, kSize);
  EXPECT_EQ(recorder.seen.size(), DrawGroup::kMaxDraws + 1);
  scheduler.finish();
}

}  // namespace
}  // namespace swr_test

// The tile scheduler's pool under stress: many tiny batches and parallel loops, interleaved with
// pauses longer than the pool's spin time, so that jobs are handed to spinning and to sleeping
// threads alike. A lost wake-up hangs a test or fails a bounded wait; a thread that enters a job
// after it ended runs a task twice, runs one after its loop returned, or paints a tile too late.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "tile_scheduler.h"

namespace {

using std::chrono::microseconds;

// Longer than the time the pool spins before its threads sleep.
constexpr microseconds kLongerThanSpin{400};

struct ColorTarget {
  static constexpr int kWidth = 256, kHeight = 128;  // 4 x 4 tiles
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kWidth * kHeight, 0);
  swr::Surface surface() {
    return {reinterpret_cast<uint8_t*>(pixels.data()), kWidth, kHeight, kWidth * 4, D3DFMT_A8R8G8B8};
  }
};

// Records a colour clear of [x0, x1) x [y0, y1) and applies it to `expected` as well.
void clearRect(swr::TileScheduler& scheduler, ColorTarget& target, std::vector<uint32_t>& expected, const int rect[4],
               D3DCOLOR color) {
  auto* c = new (scheduler.allocate(sizeof(swr::ClearCommand))) swr::ClearCommand();
  c->kind = swr::CommandKind::Clear;
  c->state = nullptr;
  std::copy(rect, rect + 4, c->bounds);
  c->flags = D3DCLEAR_TARGET;
  c->color = color;
  c->colorTarget = target.surface();
  scheduler.submit(c);
  for (int y = rect[1]; y < rect[3]; ++y)
    for (int x = rect[0]; x < rect[2]; ++x) expected[static_cast<size_t>(y) * ColorTarget::kWidth + x] = color;
}

// A rectangle that covers `tiles` tiles in a row (wrapping to the next rows), somewhere on the target.
void rectOfTiles(int round, int tiles, int rect[4]) {
  int tx = round % 4, ty = (round / 4) % 4;
  rect[0] = tx * swr::kTileWidth + 3;
  rect[1] = ty * swr::kTileHeight + 1;
  rect[2] = std::min(ColorTarget::kWidth, rect[0] + (tiles - 1) * swr::kTileWidth + 5);
  rect[3] = std::min(ColorTarget::kHeight, rect[1] + (tiles > 4 ? 2 * swr::kTileHeight : 7));
}

class TileSchedulerStress : public testing::TestWithParam<int> {};

TEST_P(TileSchedulerStress, InterleavedLoopsAndBatchesRunEveryTaskOnceAndEveryClearInOrder) {
  const int threads = GetParam();
  swr::TileScheduler scheduler(threads);
  ColorTarget target;
  std::vector<uint32_t> expected(target.pixels.size(), 0);
  constexpr int kRounds = 240;
  std::atomic<int> currentRound{-1};
  std::atomic<int> staleTasks{0}, badThreads{0};
  std::atomic<long> tasksRun{0};
  long tasksAsked = 0;
  for (int round = 0; round < kRounds; ++round) {
    swr::Surface s = target.surface();
    scheduler.useTarget(s.bits, nullptr, s.width, s.height);
    int rect[4];
    rectOfTiles(round, 1 + round % 6, rect);
    clearRect(scheduler, target, expected, rect, 0xFF000000u | static_cast<D3DCOLOR>(round * 2654435761u >> 8));
    if (round % 3 == 0) scheduler.flush();  // handed over, run while the next round records
    if (round % 5 == 0) scheduler.finish();

    // A loop after the batch: its threads must be free of the batch first.
    int count = 1 + round % 13;
    bool slowTasks = round % 11 == 0;  // the caller then waits longer than it spins
    std::vector<std::atomic<int>> hits(static_cast<size_t>(count));
    currentRound = round;
    scheduler.parallelFor(count, [&](int index, int thread) {
      if (currentRound.load() != round) ++staleTasks;
      if (thread < 0 || thread >= threads) ++badThreads;
      if (slowTasks) std::this_thread::sleep_for(kLongerThanSpin);
      ++hits[static_cast<size_t>(index)];
      ++tasksRun;
    });
    currentRound = -1;  // a task of this loop running from now on is one too many
    tasksAsked += count;
    for (int i = 0; i < count; ++i) ASSERT_EQ(hits[static_cast<size_t>(i)].load(), 1) << "round " << round;
    if (round % 7 == 0) std::this_thread::sleep_for(kLongerThanSpin);  // the pool falls asleep
  }
  scheduler.finish();
  EXPECT_EQ(tasksRun.load(), tasksAsked);
  EXPECT_EQ(staleTasks.load(), 0);
  EXPECT_EQ(badThreads.load(), 0);
  EXPECT_TRUE(target.pixels == expected);
}

// A loop of one task per thread whose tasks wait for each other: it only ends if every sleeping
// worker is woken for it. The wait is bounded so that a lost wake-up fails instead of hanging.
TEST_P(TileSchedulerStress, ALoopOfOneTaskPerThreadWakesEverySleepingThread) {
  const int threads = GetParam();
  swr::TileScheduler scheduler(threads);
  for (int round = 0; round < 12; ++round) {
    std::this_thread::sleep_for(kLongerThanSpin);
    std::atomic<int> arrived{0}, timedOut{0};
    std::vector<std::atomic<int>> byThread(static_cast<size_t>(threads));
    scheduler.parallelFor(threads, [&](int, int thread) {
      ++byThread[static_cast<size_t>(thread)];
      ++arrived;
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (arrived.load() < threads) {
        if (std::chrono::steady_clock::now() > deadline) {
          ++timedOut;
          return;
        }
        std::this_thread::yield();
      }
    });
    ASSERT_EQ(timedOut.load(), 0) << "round " << round << ": a thread was not woken";
    for (int t = 0; t < threads; ++t) EXPECT_EQ(byThread[static_cast<size_t>(t)].load(), 1) << "thread " << t;
  }
}

// Workers stopped right after a job was handed out (a device released mid-frame, a change of the
// thread count) must still see the stop; a missed one hangs the join.
TEST_P(TileSchedulerStress, StoppingRightAfterAHandOverEndsEveryWorker) {
  const int threads = GetParam();
  ColorTarget target;
  std::vector<uint32_t> expected(target.pixels.size(), 0);
  for (int round = 0; round < 300; ++round) {
    swr::TileScheduler scheduler(threads);
    swr::Surface s = target.surface();
    scheduler.useTarget(s.bits, nullptr, s.width, s.height);
    int rect[4];
    rectOfTiles(round, 1 + round % 4, rect);
    clearRect(scheduler, target, expected, rect, 0xFF000000u | static_cast<D3DCOLOR>(round));
    scheduler.flush();
    if (round % 2) scheduler.setThreadCount(threads - 1 + round % 3);
  }
  EXPECT_TRUE(target.pixels == expected);
}

INSTANTIATE_TEST_SUITE_P(Threads, TileSchedulerStress, testing::Values(2, 4, 9));

}  // namespace

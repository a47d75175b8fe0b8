// The tile scheduler: binning, batches and the worker pool.
#include "tile_scheduler.h"

#include <emmintrin.h>

#include <algorithm>
#include <chrono>

namespace swr {
namespace {

// A batch grows until this many commands (or this much memory) before it is handed out, so that
// workers start early on long frames and memory stays bounded.
constexpr size_t kMaxCommandsPerBatch = 1 << 16;
// With idle workers, a batch this big is handed over at once so rasterisation overlaps recording.
constexpr size_t kEarlyHandOverCommands = 1024;
constexpr size_t kArenaBlockBytes = 1 << 20;
constexpr size_t kMaxArenaBytes = 256u << 20;

}  // namespace

struct TileScheduler::Batch {
  int tilesX = 0, tilesY = 0, width = 0, height = 0;
  std::vector<std::vector<const Command*>> bins;
  std::vector<std::unique_ptr<uint8_t[]>> blocks;
  size_t blockUsed = kArenaBlockBytes;
  size_t blockCount = 0;  // blocks in use (the rest are kept for reuse)
  size_t commandCount = 0;
  std::vector<std::shared_ptr<const PixelState>> states;
  std::atomic<int> nextTile{0};

  void reset(int w, int h) {
    width = w;
    height = h;
    tilesX = (w + kTileWidth - 1) / kTileWidth;
    tilesY = (h + kTileHeight - 1) / kTileHeight;
    size_t tiles = static_cast<size_t>(tilesX) * tilesY;
    if (bins.size() < tiles) bins.resize(tiles);
    for (auto& bin : bins) bin.clear();
    blockCount = 0;
    blockUsed = kArenaBlockBytes;
    commandCount = 0;
    states.clear();
    nextTile = 0;
  }
  bool empty() const { return commandCount == 0; }

  void* allocate(size_t bytes) {
    bytes = (bytes + 15) & ~size_t(15);
    if (bytes > kArenaBlockBytes) {  // oversized: a block of its own
      blocks.insert(blocks.begin() + blockCount, std::unique_ptr<uint8_t[]>(new uint8_t[bytes]));
      return blocks[blockCount++].get();
    }
    if (blockUsed + bytes > kArenaBlockBytes) {
      if (blockCount == blocks.size()) blocks.emplace_back(new uint8_t[kArenaBlockBytes]);
      ++blockCount;
      blockUsed = 0;
    }
    void* p = blocks[blockCount - 1].get() + blockUsed;
    blockUsed += bytes;
    return p;
  }
  size_t arenaBytes() const { return blockCount * kArenaBlockBytes; }
};

TileScheduler::TileScheduler(int threadCount) : recording_(new Batch), running_(new Batch) {
  setThreadCount(threadCount);
}

TileScheduler::~TileScheduler() {
  finish();
  stopWorkers();
}

void TileScheduler::setThreadCount(int threadCount) {
  finish();
  stopWorkers();
  threadCount_ = std::max(1, threadCount);
  // One thread: everything runs on the caller's thread at flush, which keeps debugging simple.
  // Otherwise the caller counts as one of the threads: it takes tiles whenever it waits.
  if (threadCount_ > 1) startWorkers();
}

void TileScheduler::startWorkers() {
  stopping_ = false;
  published_.store(generation_, std::memory_order_release);
  for (int i = 0; i < threadCount_ - 1; ++i) workers_.emplace_back([this] { workerLoop(); });
}

void TileScheduler::stopWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    published_.store(~uint64_t(0), std::memory_order_release);  // ends the workers' spinning
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
  workers_.clear();
  stopping_ = false;
}

void TileScheduler::useTarget(const uint8_t* colorBits, const uint8_t* depthBits, int width, int height) {
  if (colorBits == colorBits_ && depthBits == depthBits_ && width == width_ && height == height_) return;
  flush();
  colorBits_ = colorBits;
  depthBits_ = depthBits;
  width_ = width;
  height_ = height;
  recording_->reset(width, height);
}

void* TileScheduler::allocate(size_t bytes) { return recording_->allocate(bytes); }

void TileScheduler::retain(const std::shared_ptr<const PixelState>& state) {
  if (recording_->states.empty() || recording_->states.back() != state) recording_->states.push_back(state);
}

void TileScheduler::submit(const Command* command) {
  Batch& b = *recording_;
  int tx0 = std::max(0, command->bounds[0] / kTileWidth);
  int ty0 = std::max(0, command->bounds[1] / kTileHeight);
  int tx1 = std::min(b.tilesX - 1, (command->bounds[2] - 1) / kTileWidth);
  int ty1 = std::min(b.tilesY - 1, (command->bounds[3] - 1) / kTileHeight);
  if (command->bounds[2] <= command->bounds[0] || command->bounds[3] <= command->bounds[1]) return;
  for (int ty = ty0; ty <= ty1; ++ty)
    for (int tx = tx0; tx <= tx1; ++tx) b.bins[static_cast<size_t>(ty) * b.tilesX + tx].push_back(command);
  ++b.commandCount;
  recordingBatchReady();
}

void TileScheduler::recordingBatchReady() {
  bool full = recording_->commandCount >= kMaxCommandsPerBatch || recording_->arenaBytes() >= kMaxArenaBytes;
  bool early = threadCount_ > 1 && recording_->commandCount >= kEarlyHandOverCommands &&
               workersIdle_.load(std::memory_order_acquire);
  if (!full && !early) return;
  // The state of the draw being recorded stays referenced by the new batch.
  std::shared_ptr<const PixelState> last = recording_->states.empty() ? nullptr : recording_->states.back();
  flush();
  if (last) retain(last);
}

// Spinning for a while before sleeping: handing a batch to a sleeping thread costs a system call
// and a wake-up that take longer than a small batch. A fifth of a millisecond covers the gap between
// the batches of a frame; an idle renderer then sleeps.
template <typename Ready>
bool spinUntil(Ready ready) {
  constexpr auto kSpinTime = std::chrono::microseconds(200);
  auto deadline = std::chrono::steady_clock::now() + kSpinTime;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      _mm_pause();
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Give way to a preempted thread that may hold the tile everyone waits for.
    std::this_thread::yield();
  }
}

void TileScheduler::waitForRunning() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (batchRunning_) {
    // The waiting thread takes tiles too instead of sitting idle.
    Batch* batch = running_.get();
    ++busyWorkers_;
    lock.unlock();
    runTiles(*batch);
    lock.lock();
    finishedTiles(*batch);
  }
  if (!batchRunning_ && busyWorkers_ == 0) return;
  lock.unlock();
  spinUntil([this] { return workersIdle_.load(std::memory_order_acquire); });
  lock.lock();
  // A worker that woke late may still hold the finished batch: wait for it too.
  done_.wait(lock, [this] { return !batchRunning_ && busyWorkers_ == 0; });
}

// Called under the lock by each thread leaving a batch.
void TileScheduler::finishedTiles(Batch& batch) {
  if (--busyWorkers_ == 0 && batch.nextTile.load() >= batch.tilesX * batch.tilesY) {
    batchRunning_ = false;
    workersIdle_.store(true, std::memory_order_release);
  }
  if (busyWorkers_ == 0) done_.notify_all();
}

void TileScheduler::runTiles(Batch& batch) {
  int tiles = batch.tilesX * batch.tilesY;
  for (;;) {
    int t = batch.nextTile.fetch_add(1, std::memory_order_relaxed);
    if (t >= tiles) return;
    const auto& bin = batch.bins[t];
    if (bin.empty()) continue;
    int tx = t % batch.tilesX, ty = t / batch.tilesX;
    int rect[4] = {tx * kTileWidth, ty * kTileHeight, std::min(batch.width, (tx + 1) * kTileWidth),
                   std::min(batch.height, (ty + 1) * kTileHeight)};
    for (const Command* c : bin) rasteriseCommand(*c, rect);
  }
}

void TileScheduler::workerLoop() {
  uint64_t seen;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    seen = generation_;
  }
  for (;;) {
    Batch* batch;
    spinUntil([&] { return published_.load(std::memory_order_acquire) != seen; });
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++sleepingWorkers_;
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      --sleepingWorkers_;
      if (stopping_) return;
      seen = generation_;
      batch = running_.get();
      ++busyWorkers_;
    }
    // Wake-ups spread from worker to worker as a tree: waking all of them at once would cost the
    // recording thread a system call per worker.
    if (sleepingWorkers_ > 0) {
      wake_.notify_one();
      wake_.notify_one();
    }
    runTiles(*batch);
    std::lock_guard<std::mutex> lock(mutex_);
    finishedTiles(*batch);
  }
}

void TileScheduler::flush() {
  if (recording_->empty()) return;
  if (threadCount_ <= 1) {
    runTiles(*recording_);
    recording_->reset(width_, height_);
    return;
  }
  waitForRunning();
  bool wakeOne;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(recording_, running_);
    running_->nextTile = 0;
    batchRunning_ = true;
    workersIdle_.store(false, std::memory_order_release);
    ++generation_;
    published_.store(generation_, std::memory_order_release);
    wakeOne = sleepingWorkers_ > 0;  // spinning workers see the new generation by themselves
  }
  if (wakeOne) wake_.notify_one();
  recording_->reset(width_, height_);
}

void TileScheduler::finish() {
  flush();
  if (threadCount_ > 1) waitForRunning();
}

}  // namespace swr

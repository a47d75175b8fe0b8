// The tile scheduler: binning, batches, draws recorded in parts and the worker pool.
#include "tile_scheduler.h"

#include <emmintrin.h>

#include <algorithm>
#include <chrono>
#include <climits>

namespace swr {
namespace {

// A batch grows until this many commands (or this much memory) before it is handed out, so that
// workers start early on long frames and memory stays bounded.
constexpr size_t kMaxCommandsPerBatch = 1 << 16;
// With idle workers, a batch this big is handed over at once so rasterisation overlaps recording.
constexpr size_t kEarlyHandOverCommands = 1024;
// ... and so is one this large whatever recorded it, so that the memory of a batch stays modest.
constexpr size_t kEarlyHandOverBytes = 16u << 20;
constexpr size_t kArenaBlockBytes = 1 << 20;
// Each thread recording parts of a draw has an arena of its own (in each of the two batches); a
// part holds few commands, so small blocks keep the memory of a pool of threads modest.
constexpr size_t kPartArenaBlockBytes = 1 << 16;
constexpr size_t kMaxArenaBytes = 256u << 20;
// The control bits of the SSE control and status register (the rest are sticky status flags).
constexpr unsigned kFloatControlBits = 0xFFC0;
// Threads recording parts of a draw write their own arena and part at every command: each on a
// cache line of its own, so that they do not slow each other down.
constexpr size_t kCacheLineBytes = 64;

using Bin = std::vector<const Command*>;

// The tiles [x0, x1] x [y0, y1] that a command's bounds touch; false when none.
bool tilesOf(const Command& command, int tilesX, int tilesY, int out[4]) {
  const int* b = command.bounds;
  if (b[2] <= b[0] || b[3] <= b[1]) return false;
  out[0] = std::max(0, b[0] / kTileWidth);
  out[1] = std::max(0, b[1] / kTileHeight);
  out[2] = std::min(tilesX - 1, (b[2] - 1) / kTileWidth);
  out[3] = std::min(tilesY - 1, (b[3] - 1) / kTileHeight);
  return true;
}

// Stands, in the bin of a tile, for what a group of parts binned to that tile.
struct PartGroupCommand : Command {
  size_t firstPart;
  int partCount;
};

}  // namespace

// Command memory in blocks that are kept for reuse when the batch is reset.
struct alignas(kCacheLineBytes) TileScheduler::Arena {
  explicit Arena(size_t bytesPerBlock = kArenaBlockBytes) : blockBytes(bytesPerBlock), blockUsed(bytesPerBlock) {}

  size_t blockBytes;
  std::vector<std::unique_ptr<uint8_t[]>> blocks;
  size_t blockUsed;
  size_t blockCount = 0;  // blocks in use (the rest are kept for reuse)

  void reset() {
    blockCount = 0;
    blockUsed = blockBytes;
  }
  void* allocate(size_t bytes) {
    bytes = (bytes + 15) & ~size_t(15);
    if (bytes > blockBytes) {  // oversized: a block of its own
      blocks.insert(blocks.begin() + blockCount, std::unique_ptr<uint8_t[]>(new uint8_t[bytes]));
      return blocks[blockCount++].get();
    }
    if (blockUsed + bytes > blockBytes) {
      // A new block is zeroed, so that its pages are resident from the start: blocks are kept
      // for reuse, and uninitialised ones would be paged in one by one as busier frames reach
      // deeper into them, a resident size that creeps up for thousands of frames.
      if (blockCount == blocks.size()) blocks.emplace_back(new uint8_t[blockBytes]());
      ++blockCount;
      blockUsed = 0;
    }
    void* p = blocks[blockCount - 1].get() + blockUsed;
    blockUsed += bytes;
    return p;
  }
  size_t bytes() const { return blockCount * blockBytes; }
};

// One part of a draw recorded in parts: its commands binned per tile, with memory from the arena
// of the thread that records it. The rasterisers replay a tile's commands in place; the part
// empties its bins when it is next opened, on the thread that then fills it (emptying them on the
// rasterisers would have neighbouring tiles' threads write the same cache lines).
class alignas(kCacheLineBytes) TileScheduler::Part final : public CommandSink {
 public:
  void open(int tilesX, int tilesY, Arena& arena) {
    for (int ty = touched_[1]; ty <= touched_[3]; ++ty)
      for (int tx = touched_[0]; tx <= touched_[2]; ++tx) bins_[static_cast<size_t>(ty) * tilesX_ + tx].clear();
    tilesX_ = tilesX;
    tilesY_ = tilesY;
    size_t tiles = static_cast<size_t>(tilesX) * tilesY;
    if (bins_.size() < tiles) bins_.resize(tiles);
    commandCount_ = 0;
    touched_[0] = touched_[1] = INT_MAX;
    touched_[2] = touched_[3] = -1;
    arena_ = &arena;
  }
  void* allocate(size_t bytes) override { return arena_->allocate(bytes); }
  void submit(const Command* command) override {
    int t[4];
    if (!tilesOf(*command, tilesX_, tilesY_, t)) return;
    for (int ty = t[1]; ty <= t[3]; ++ty)
      for (int tx = t[0]; tx <= t[2]; ++tx) bins_[static_cast<size_t>(ty) * tilesX_ + tx].push_back(command);
    touched_[0] = std::min(touched_[0], t[0]);
    touched_[1] = std::min(touched_[1], t[1]);
    touched_[2] = std::max(touched_[2], t[2]);
    touched_[3] = std::max(touched_[3], t[3]);
    ++commandCount_;
  }
  bool touches(int tx, int ty) const {
    return tx >= touched_[0] && tx <= touched_[2] && ty >= touched_[1] && ty <= touched_[3];
  }
  const Bin& bin(int tile) const { return bins_[static_cast<size_t>(tile)]; }
  size_t commandCount() const { return commandCount_; }
  const int* touchedTiles() const { return touched_; }  // x0, y0, x1, y1 (inclusive)

 private:
  Arena* arena_ = nullptr;
  std::vector<Bin> bins_;
  int tilesX_ = 0, tilesY_ = 0;
  size_t commandCount_ = 0;
  int touched_[4] = {INT_MAX, INT_MAX, -1, -1};  // x0, y0, x1, y1 (inclusive)
};

struct TileScheduler::Batch {
  int tilesX = 0, tilesY = 0, width = 0, height = 0;
  std::vector<Bin> bins;
  // The tiles with commands, in the order they got their first: threads take tiles from this list,
  // so that a batch that touches a few tiles costs a few hand-outs, not one per tile of the target.
  std::vector<int> busyTiles;
  Arena arena;
  std::vector<Arena> partArenas;  // one per thread recording parts of a draw
  std::vector<std::unique_ptr<Part>> parts;  // the first partsUsed are in use (kept for reuse)
  size_t partsUsed = 0;
  size_t commandCount = 0;
  std::vector<std::shared_ptr<const PixelState>> states;
  std::atomic<int> nextTile{0};

  void reset(int w, int h) {
    width = w;
    height = h;
    tilesX = (w + kTileWidth - 1) / kTileWidth;
    tilesY = (h + kTileHeight - 1) / kTileHeight;
    size_t tiles = tileCount();
    if (bins.size() < tiles) bins.resize(tiles);
    for (int tile : busyTiles) bins[static_cast<size_t>(tile)].clear();
    busyTiles.clear();
    arena.reset();
    for (Arena& a : partArenas) a.reset();
    partsUsed = 0;
    commandCount = 0;
    states.clear();
    nextTile = 0;
  }
  int tileCount() const { return tilesX * tilesY; }
  int busyTileCount() const { return static_cast<int>(busyTiles.size()); }
  bool empty() const { return commandCount == 0; }
  size_t arenaBytes() const {
    size_t total = arena.bytes();
    for (const Arena& a : partArenas) total += a.bytes();
    return total;
  }
  void add(const Command* command) {
    int t[4];
    if (!tilesOf(*command, tilesX, tilesY, t)) return;
    addToTiles(command, t);
    ++commandCount;
  }
  void addToTiles(const Command* command, const int t[4]) {
    for (int ty = t[1]; ty <= t[3]; ++ty)
      for (int tx = t[0]; tx <= t[2]; ++tx) {
        int tile = ty * tilesX + tx;
        Bin& bin = bins[static_cast<size_t>(tile)];
        if (bin.empty()) busyTiles.push_back(tile);
        bin.push_back(command);
      }
  }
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
  stopping_.store(false, std::memory_order_relaxed);
  uint64_t seen = generationOf(jobWord_.load(std::memory_order_relaxed));
  for (int i = 1; i < threadCount_; ++i) workers_.emplace_back([this, i, seen] { workerLoop(i, seen); });
}

// Called with the last job closed: a new, closed generation tells the workers to stop.
void TileScheduler::stopWorkers() {
  stopping_.store(true, std::memory_order_relaxed);
  uint64_t word = jobWord_.load(std::memory_order_relaxed);
  jobWord_.store(((generationOf(word) + 1) << kGenerationShift) | kClosedBit, std::memory_order_seq_cst);
  { std::lock_guard<std::mutex> lock(mutex_); }  // orders the wake-up after any sleeper's check
  wake_.notify_all();
  for (auto& t : workers_) t.join();
  workers_.clear();
  stopping_.store(false, std::memory_order_relaxed);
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

void* TileScheduler::allocate(size_t bytes) { return recording_->arena.allocate(bytes); }

void TileScheduler::retain(const std::shared_ptr<const PixelState>& state) {
  if (recording_->states.empty() || recording_->states.back() != state) recording_->states.push_back(state);
}

void TileScheduler::submit(const Command* command) {
  recording_->add(command);
  recordingBatchReady(true);
}

void TileScheduler::recordingBatchReady(bool earlyHandOver) {
  bool full = recording_->commandCount >= kMaxCommandsPerBatch || recording_->arenaBytes() >= kMaxArenaBytes;
  bool large = earlyHandOver ? recording_->commandCount >= kEarlyHandOverCommands
                             : recording_->arenaBytes() >= kEarlyHandOverBytes;
  bool early = large && threadCount_ > 1 && workersIdle();
  if (!full && !early) return;
  // The state of the draw being recorded stays referenced by the new batch.
  std::shared_ptr<const PixelState> last = recording_->states.empty() ? nullptr : recording_->states.back();
  flush();
  if (last) retain(last);
}

void TileScheduler::beginParts(int partCount) {
  Batch& b = *recording_;
  while (b.partArenas.size() < static_cast<size_t>(threadCount_)) b.partArenas.emplace_back(kPartArenaBlockBytes);
  size_t needed = b.partsUsed + static_cast<size_t>(partCount);
  while (b.parts.size() < needed) b.parts.emplace_back(new Part);
  groupFirstPart_ = b.partsUsed;
  groupPartCount_ = partCount;
  b.partsUsed = needed;
}

CommandSink& TileScheduler::partSink(int part, int thread) {
  Batch& b = *recording_;
  Part& p = *b.parts[groupFirstPart_ + static_cast<size_t>(part)];
  p.open(b.tilesX, b.tilesY, b.partArenas[static_cast<size_t>(thread)]);
  return p;
}

void TileScheduler::commitParts() {
  Batch& b = *recording_;
  size_t commands = 0;
  int touched[4] = {INT_MAX, INT_MAX, -1, -1};
  for (int k = 0; k < groupPartCount_; ++k) {
    const Part& p = *b.parts[groupFirstPart_ + static_cast<size_t>(k)];
    commands += p.commandCount();
    const int* t = p.touchedTiles();
    touched[0] = std::min(touched[0], t[0]);
    touched[1] = std::min(touched[1], t[1]);
    touched[2] = std::max(touched[2], t[2]);
    touched[3] = std::max(touched[3], t[3]);
  }
  if (commands > 0) {
    // One stand-in in every tile the group touched, in the place of the group's commands there.
    auto* group = new (b.arena.allocate(sizeof(PartGroupCommand))) PartGroupCommand();
    group->kind = CommandKind::PartGroup;
    group->state = nullptr;
    group->firstPart = groupFirstPart_;
    group->partCount = groupPartCount_;
    b.addToTiles(group, touched);
    b.commandCount += commands;
  }
  groupPartCount_ = 0;
  // Not handed over yet, not even at the end of the draw: the pool sets up the next group or the
  // next large draw rather than rasterise this one (handing it over would only make that wait),
  // and a batch that gathers several draws gives the tiles a more even share of the work. The next
  // small draw, the end of the frame or the batch's size hands it over.
  recordingBatchReady(false);
}

// Spinning for a while before sleeping: handing a batch to a sleeping thread costs a system call
// and a wake-up that take longer than a small batch. A fifth of a millisecond covers the gap between
// the batches of a frame; an idle renderer then sleeps. (Sleeping after 20 us instead, without
// yielding, made the demo two to three times slower on a busy machine: the wake-ups wait for a
// core, and a spinning thread must give way to a preempted one that holds a tile.)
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

// The running job has been taken in full and nobody is inside it any more (or it is closed).
bool TileScheduler::workersIdle() const {
  uint64_t word = jobWord_.load(std::memory_order_acquire);
  return closed(word) || (insideOf(word) == 0 && jobExhausted());
}

bool TileScheduler::jobExhausted() const {
  if (job_ == Job::Loop) return loop_.next.load(std::memory_order_relaxed) >= loop_.count;
  return running_->nextTile.load(std::memory_order_relaxed) >= running_->busyTileCount();
}

// Closes the open job once nobody is inside it; the recording thread calls it after taking its own
// share, so that every task or tile has been handed out. A worker that entered a moment ago finds
// nothing left to take and leaves at once.
bool TileScheduler::tryCloseJob() {
  uint64_t word = jobWord_.load(std::memory_order_seq_cst);
  if (closed(word)) return true;
  if (insideOf(word) != 0) return false;
  return jobWord_.compare_exchange_strong(word, word | kClosedBit, std::memory_order_acq_rel);
}

// Waits until the running job is done, taking a share of it meanwhile, and closes it: its data may
// then be rewritten.
void TileScheduler::waitForRunning() {
  if (closed(jobWord_.load(std::memory_order_acquire))) return;
  // The waiting thread takes a share of the work too instead of sitting idle.
  runJob(job_, *running_, 0);
  if (spinUntil([this] { return tryCloseJob(); })) return;
  // A worker holds a tile for longer than the spin (a large tile, or a worker preempted on a busy
  // machine): sleep until the last one leaves. The flag and the job word are both sequentially
  // consistent, so either the leaving worker sees the flag or this thread sees it gone.
  std::unique_lock<std::mutex> lock(mutex_);
  recordingAsleep_.store(true, std::memory_order_seq_cst);
  done_.wait(lock, [this] { return tryCloseJob(); });
  recordingAsleep_.store(false, std::memory_order_relaxed);
}

// Hands a job of this many tasks (tiles or loop indices) to the workers; the previous one must be
// closed. A job has seats for no more workers than it has tasks, counting the recording thread when
// it joins at once: the others need not come in only to find nothing left.
void TileScheduler::publish(Job job, int tasks, bool callerJoins) {
  job_ = job;
  floatControl_ = _mm_getcsr() & kFloatControlBits;
  int workers = std::min(threadCount_ - 1, static_cast<int>(kSeatsMask));  // the word counts up to kSeatsMask
  uint64_t seats = static_cast<uint64_t>(std::clamp(tasks - (callerJoins ? 1 : 0), 0, workers));
  uint64_t word = jobWord_.load(std::memory_order_relaxed);
  jobWord_.store(((generationOf(word) + 1) << kGenerationShift) | (seats << kSeatsShift), std::memory_order_seq_cst);
  // Spinning workers see the new generation by themselves; a sleeper is woken, and wakes others in
  // turn. The store above and the load below pair with a sleeper's count and check (both
  // sequentially consistent): either it counts itself before this load, or it sees the generation.
  if (seats > 0 && sleepingWorkers_.load(std::memory_order_seq_cst) > 0) {
    { std::lock_guard<std::mutex> lock(mutex_); }  // orders the wake-up after any sleeper's check
    wake_.notify_one();
  }
}

void TileScheduler::runJob(Job job, Batch& batch, int thread) {
  if (job == Job::Loop)
    runLoop(thread);
  else
    runTiles(batch);
}

void TileScheduler::runTiles(Batch& batch) {
  int tiles = batch.busyTileCount();
  for (;;) {
    int next = batch.nextTile.fetch_add(1, std::memory_order_relaxed);
    if (next >= tiles) return;
    int t = batch.busyTiles[static_cast<size_t>(next)];
    const auto& bin = batch.bins[static_cast<size_t>(t)];
    int tx = t % batch.tilesX, ty = t / batch.tilesX;
    int rect[4] = {tx * kTileWidth, ty * kTileHeight, std::min(batch.width, (tx + 1) * kTileWidth),
                   std::min(batch.height, (ty + 1) * kTileHeight)};
    for (const Command* c : bin) {
      if (c->kind == CommandKind::PartGroup)
        runPartGroup(batch, *c, t, rect);
      else
        rasteriseCommand(*c, rect);
    }
  }
}

// Replays a group's commands of one tile, part after part. A part is looked at only where it
// drew: its bins lie in memory other threads wrote, and most parts of a group miss most tiles.
void TileScheduler::runPartGroup(Batch& batch, const Command& command, int tile, const int rect[4]) {
  const auto& group = static_cast<const PartGroupCommand&>(command);
  int tx = tile % batch.tilesX, ty = tile / batch.tilesX;
  for (int k = 0; k < group.partCount; ++k) {
    const Part& part = *batch.parts[group.firstPart + static_cast<size_t>(k)];
    if (!part.touches(tx, ty)) continue;
    for (const Command* c : part.bin(tile)) rasteriseCommand(*c, rect);
  }
}

void TileScheduler::runLoop(int thread) {
  for (;;) {
    int i = loop_.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= loop_.count) return;
    (*loop_.task)(i, thread);
  }
}

void TileScheduler::parallelFor(int count, const ParallelTask& task) {
  if (count <= 0) return;
  if (threadCount_ <= 1 || count == 1) {
    for (int i = 0; i < count; ++i) task(i, 0);
    return;
  }
  waitForRunning();  // the workers are free once the running batch is done
  loop_.task = &task;
  loop_.count = count;
  loop_.next.store(0, std::memory_order_relaxed);
  publish(Job::Loop, count, true);
  waitForRunning();  // the caller takes tasks too, then waits for the workers to leave the loop
}

// Enters the current generation's job if it is open; `seen` becomes the generation looked at.
bool TileScheduler::enterJob(uint64_t& seen) {
  uint64_t word = jobWord_.load(std::memory_order_acquire);
  for (;;) {
    seen = generationOf(word);
    // Closed: the others finished the job before this worker came, and its data may already be
    // rewritten for the next one. No seat free: the job has as many threads as it has tasks.
    if (closed(word) || insideOf(word) >= seatsOf(word)) return false;
    if (jobWord_.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire))
      return true;
  }
}

// Leaves the job; the last one out wakes the recording thread if it sleeps for the job's end.
void TileScheduler::leaveJob() {
  uint64_t word = jobWord_.fetch_sub(1, std::memory_order_seq_cst) - 1;
  if (insideOf(word) == 0 && recordingAsleep_.load(std::memory_order_seq_cst)) {
    { std::lock_guard<std::mutex> lock(mutex_); }  // orders the wake-up after the sleeper's check
    done_.notify_one();
  }
}

void TileScheduler::sleepUntilPublished(uint64_t seen) {
  std::unique_lock<std::mutex> lock(mutex_);
  sleepingWorkers_.fetch_add(1, std::memory_order_seq_cst);
  wake_.wait(lock, [&] { return generationOf(jobWord_.load(std::memory_order_seq_cst)) != seen; });
  sleepingWorkers_.fetch_sub(1, std::memory_order_relaxed);
  lock.unlock();
  // Wake-ups spread from worker to worker as a tree, as far as the job has seats: waking all of
  // them at once would cost the recording thread a system call per worker.
  uint64_t word = jobWord_.load(std::memory_order_relaxed);
  if (!closed(word) && seatsOf(word) > insideOf(word) + 1 && sleepingWorkers_.load(std::memory_order_relaxed) > 0) {
    wake_.notify_one();
    wake_.notify_one();
  }
}

void TileScheduler::workerLoop(int thread, uint64_t seen) {
  auto published = [&] { return generationOf(jobWord_.load(std::memory_order_acquire)) != seen; };
  for (;;) {
    if (!spinUntil(published)) sleepUntilPublished(seen);
    if (!enterJob(seen)) {
      // The generation that stops the workers is a closed one; `seen` is now at least that one, so
      // the flag is checked here, after the word that carried it was read.
      if (stopping_.load(std::memory_order_relaxed)) return;
      continue;
    }
    // Rounding and denormal handling as on the recording thread, so that the results do not
    // depend on which thread computes them.
    unsigned floatControl = floatControl_;
    unsigned csr = _mm_getcsr();
    if ((csr & kFloatControlBits) != floatControl) _mm_setcsr((csr & ~kFloatControlBits) | floatControl);
    runJob(job_, *running_, thread);
    leaveJob();
  }
}

void TileScheduler::flush() { handOver(false); }

// Hands the recorded batch to the workers; `callerJoins` when the recording thread waits for it at
// once (and so takes tiles of it itself).
void TileScheduler::handOver(bool callerJoins) {
  if (recording_->empty()) return;
  if (threadCount_ <= 1) {
    runTiles(*recording_);
    recording_->reset(width_, height_);
    return;
  }
  waitForRunning();
  std::swap(recording_, running_);
  running_->nextTile.store(0, std::memory_order_relaxed);
  publish(Job::Tiles, running_->busyTileCount(), callerJoins);
  recording_->reset(width_, height_);
}

void TileScheduler::finish() {
  handOver(true);
  if (threadCount_ > 1) waitForRunning();
}

}  // namespace swr

// The tile scheduler: commands are recorded into a batch and binned to the screen tiles they
// touch; a batch is then rasterised by a pool of threads, each taking whole tiles and replaying
// their commands in submission order. A tile belongs to one thread at a time, so the pixels do
// not depend on the number of threads. With N threads, N - 1 are workers and the recording
// thread is the N-th: it takes tiles whenever it waits for a batch.
//
// The same pool runs the parallel loops of vertex processing and primitive setup (of a large
// draw, or of a group of small ones): work set up by several threads records each part
// separately, and every tile replays the parts in order, so it still sees the commands in
// submission order.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pipeline.h"

namespace swr {

// Where primitive setup puts its commands: the recording batch, or one part of a draw that
// several threads set up at once.
class CommandSink {
 public:
  // Memory for one command that lives until its batch has run.
  virtual void* allocate(size_t bytes) = 0;
  // Bins a command (its bounds must lie within the target).
  virtual void submit(const Command* command) = 0;

 protected:
  ~CommandSink() = default;
};

class TileScheduler : public CommandSink {
 public:
  explicit TileScheduler(int threadCount);
  ~TileScheduler();
  TileScheduler(const TileScheduler&) = delete;
  TileScheduler& operator=(const TileScheduler&) = delete;

  // Starts recording for a target of this size; a change of target (or size) hands the recorded
  // batch to the workers first, since a later draw may read what an earlier one wrote.
  void useTarget(const uint8_t* colorBits, const uint8_t* depthBits, int width, int height);
  void* allocate(size_t bytes) override;
  // Keeps a draw's state alive until its batch has run.
  void retain(const std::shared_ptr<const PixelState>& state);
  void submit(const Command* command) override;

  // Runs task(index, thread) for every index in [0, count) on the pool, the caller included as
  // thread 0 (thread < threadCount()), once the running batch is done; returns when every task
  // has run. Only the recording thread calls it.
  using ParallelTask = std::function<void(int index, int thread)>;
  void parallelFor(int count, const ParallelTask& task);

  // A draw recorded in parts, by several threads at once: beginParts() opens a group of parts,
  // part k is recorded into partSink(k, thread) by the thread that runs it, and commitParts()
  // appends the group to the recording batch. Each tile then replays the group's commands part
  // after part, as if one thread had submitted them in turn. A draw may be recorded in several
  // groups. Work is cut into up to kPartsPerThread parts per thread, for balance.
  static constexpr int kPartsPerThread = 4;
  void beginParts(int partCount);
  CommandSink& partSink(int part, int thread);
  void commitParts();

  void flush();  // hands the recorded batch to the workers
  void finish();  // flush, then wait until every batch has run

  void setThreadCount(int threadCount);
  int threadCount() const { return threadCount_; }

 private:
  struct Arena;
  struct Batch;
  class Part;
  enum class Job : uint8_t { Tiles, Loop };  // what a published generation asks the threads to do
  struct Loop {
    const ParallelTask* task = nullptr;
    int count = 0;
    std::atomic<int> next{0};
  };

  // The pool's hand-out of jobs is one word: a generation, whether its job is closed, how many
  // workers it has seats for and how many are inside it. A worker enters with a compare-and-swap
  // that only succeeds for the current, open generation with a free seat; the recording thread
  // closes a job (from "open, nobody inside") before it rewrites the job's data, and publishes the
  // next one as a new open generation. The mutex and its conditions serve only threads that sleep
  // after spinning in vain.
  static constexpr uint64_t kInsideMask = 0xFFFF;
  static constexpr uint64_t kClosedBit = uint64_t(1) << 16;
  static constexpr int kSeatsShift = 17;
  static constexpr uint64_t kSeatsMask = 0xFFFF;
  static constexpr int kGenerationShift = 33;
  static uint64_t generationOf(uint64_t word) { return word >> kGenerationShift; }
  static bool closed(uint64_t word) { return (word & kClosedBit) != 0; }
  static uint64_t insideOf(uint64_t word) { return word & kInsideMask; }
  static uint64_t seatsOf(uint64_t word) { return (word >> kSeatsShift) & kSeatsMask; }

  void startWorkers();
  void stopWorkers();
  void waitForRunning();
  void publish(Job job, int tasks, bool callerJoins);
  bool tryCloseJob();
  bool jobExhausted() const;
  bool workersIdle() const;
  void runJob(Job job, Batch& batch, int thread);
  void runTiles(Batch& batch);
  void runPartGroup(Batch& batch, const Command& group, int tile, const int rect[4]);
  void runLoop(int thread);
  void workerLoop(int thread, uint64_t seen);
  bool enterJob(uint64_t& seen);
  void leaveJob();
  void sleepUntilPublished(uint64_t seen);
  void recordingBatchReady(bool earlyHandOver);
  void handOver(bool callerJoins);

  int threadCount_ = 1;
  std::unique_ptr<Batch> recording_, running_;
  size_t groupFirstPart_ = 0;  // the group being recorded: parts [first, first + count)
  int groupPartCount_ = 0;
  const uint8_t* colorBits_ = nullptr;
  const uint8_t* depthBits_ = nullptr;
  int width_ = 0, height_ = 0;

  std::vector<std::thread> workers_;
  // The job of the current generation and its data: written by the recording thread only while
  // the job word is closed, read by the threads inside the job.
  Job job_ = Job::Tiles;
  Loop loop_;  // the parallel loop, when job_ is Loop
  unsigned floatControl_ = 0;  // the recording thread's SSE control word (rounding, denormals)
  alignas(64) std::atomic<uint64_t> jobWord_{kClosedBit};  // generation 0, closed, nobody inside
  alignas(64) std::atomic<bool> stopping_{false};
  std::atomic<int> sleepingWorkers_{0};  // workers asleep, or about to sleep, on wake_
  std::atomic<bool> recordingAsleep_{false};  // the recording thread sleeps on done_ for the job's end
  std::mutex mutex_;
  std::condition_variable wake_, done_;
};

}  // namespace swr

// The tile scheduler: commands are recorded into a batch and binned to the screen tiles they
// touch; a batch is then rasterised by a pool of threads, each taking whole tiles and replaying
// their commands in submission order. A tile belongs to one thread at a time, so the pixels do
// not depend on the number of threads. With N threads, N - 1 are workers and the recording
// thread is the N-th: it takes tiles whenever it waits for a batch.
#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pipeline.h"

namespace swr {

class TileScheduler {
 public:
  explicit TileScheduler(int threadCount);
  ~TileScheduler();
  TileScheduler(const TileScheduler&) = delete;
  TileScheduler& operator=(const TileScheduler&) = delete;

  // Starts recording for a target of this size; a change of target (or size) hands the recorded
  // batch to the workers first, since a later draw may read what an earlier one wrote.
  void useTarget(const uint8_t* colorBits, const uint8_t* depthBits, int width, int height);
  // Memory for one command that lives until its batch has run.
  void* allocate(size_t bytes);
  // Keeps a draw's state alive until its batch has run.
  void retain(const std::shared_ptr<const PixelState>& state);
  // Bins a command (its bounds must lie within the target).
  void submit(const Command* command);

  void flush();   // hands the recorded batch to the workers
  void finish();  // flush, then wait until every batch has run

  void setThreadCount(int threadCount);
  int threadCount() const { return threadCount_; }

 private:
  struct Batch;
  void startWorkers();
  void stopWorkers();
  void waitForRunning();
  void runTiles(Batch& batch);
  void workerLoop();
  void recordingBatchReady();
  void finishedTiles(Batch& batch);

  int threadCount_ = 1;
  std::unique_ptr<Batch> recording_, running_;
  const uint8_t* colorBits_ = nullptr;
  const uint8_t* depthBits_ = nullptr;
  int width_ = 0, height_ = 0;

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  bool stopping_ = false;
  uint64_t generation_ = 0;  // increments when a batch is handed out
  int busyWorkers_ = 0;
  std::atomic<int> sleepingWorkers_{0};  // workers blocked on wake_ (changed under the lock)
  bool batchRunning_ = false;
  std::atomic<bool> workersIdle_{true};
  std::atomic<uint64_t> published_{
      0};  // generation_, readable without the lock   // lets the recording thread hand work over early
};

}  // namespace swr

// The four classic Direct3D 8 workloads (see workloads/workloads.h) on the software device at
// 640x480, one frame an iteration (Present included), each with all cores and on one thread.
// bench/reference-compare.sh runs the same workloads against the reference Direct3D 8.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "d3d8_testing.h"
#include "win32_testing.h"
#include "workloads/workloads.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// KW_SWR_THREADS as the device reads it when it is created: "1" for one thread, else unset
// (one thread per core). The previous value comes back afterwards.
class ThreadSetting {
 public:
  explicit ThreadSetting(bool singleThread) {
    const char* old = std::getenv("KW_SWR_THREADS");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    if (singleThread)
      setenv("KW_SWR_THREADS", "1", 1);
    else
      unsetenv("KW_SWR_THREADS");
  }
  ~ThreadSetting() {
    if (hadOld_)
      setenv("KW_SWR_THREADS", old_.c_str(), 1);
    else
      unsetenv("KW_SWR_THREADS");
  }

 private:
  bool hadOld_ = false;
  std::string old_;
};

void runWorkload(benchmark::State& state, workloads::Kind kind, bool singleThread) {
  // A plain Direct3D 8 program pays neither for the test extension's call log nor for windows.
  d3d8test::setCallLogEnabled(false);
  w32test::setRealWindowsAllowed(false);
  IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
  HWND window = workloads::createWindow(kWidth, kHeight);
  IDirect3DDevice8* device;
  {
    ThreadSetting threads(singleThread);
    device = direct3d && window ? workloads::createDevice(direct3d, window, kWidth, kHeight) : nullptr;
  }
  std::unique_ptr<workloads::Workload> workload = workloads::makeWorkload(kind, kWidth, kHeight);
  if (!device || !workload->create(device)) {
    state.SkipWithError("no device or resources");
  } else {
    int frame = 0;
    for (; frame < 3; ++frame) workloads::renderFrame(device, *workload, frame);
    workloads::waitForFrames(device);
    for (auto _ : state) workloads::renderFrame(device, *workload, frame++);
    workloads::waitForFrames(device);
    state.counters["frames/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    std::string unit = workload->workUnit();
    if (unit != "frames")
      state.counters["M " + unit + "/s"] =
          benchmark::Counter(workload->workPerFrame() / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    if (kind == workloads::Kind::DrawCalls)
      state.counters["ns/draw"] = benchmark::Counter(
          workload->workPerFrame() * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }
  workload.reset();
  if (device) device->Release();
  if (window) DestroyWindow(window);
  if (direct3d) direct3d->Release();
}

void BM_Fill(benchmark::State& s) { runWorkload(s, workloads::Kind::Fill, false); }
void BM_FillSingleThread(benchmark::State& s) { runWorkload(s, workloads::Kind::Fill, true); }
void BM_LitGeometry(benchmark::State& s) { runWorkload(s, workloads::Kind::LitGeometry, false); }
void BM_LitGeometrySingleThread(benchmark::State& s) { runWorkload(s, workloads::Kind::LitGeometry, true); }
void BM_DrawCalls(benchmark::State& s) { runWorkload(s, workloads::Kind::DrawCalls, false); }
void BM_DrawCallsSingleThread(benchmark::State& s) { runWorkload(s, workloads::Kind::DrawCalls, true); }
void BM_GameFrame(benchmark::State& s) { runWorkload(s, workloads::Kind::GameFrame, false); }
void BM_GameFrameSingleThread(benchmark::State& s) { runWorkload(s, workloads::Kind::GameFrame, true); }

BENCHMARK(BM_Fill)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillSingleThread)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LitGeometry)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LitGeometrySingleThread)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawCalls)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawCallsSingleThread)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameFrame)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameFrameSingleThread)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

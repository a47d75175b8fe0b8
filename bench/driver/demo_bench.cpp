// The demo scene through the whole stack (host, driver loaded at run time,
// Direct3D 8 stand-in): frames per second at two sizes, the state changes
// and draw calls one frame sends, and the peak memory of the demo program.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <memory>
#include <string>

#include "d3d8_testing.h"
#include "demoScene.h"
#include "demoWindow.h"
#include "driverLoader.h"
#include "frameLoop.h"
#include "kwCoreTesting.h"
#include "kwRenderContext.h"
#include "kwRenderDevice.h"

extern char** environ;

namespace {

DriverLoader& driverLibrary() {
  static DriverLoader loader;
  static const bool loaded = loader.load(KWDX8_LIBRARY_PATH);
  (void)loaded;
  return loader;
}

// The driver initialised on a headless window of the given size with the
// demo scene built, as kwdemo has it between its frames.
class DemoStack {
 public:
  DemoStack(int width, int height) : window(width, height, false) {
    if (!driverLibrary().entry()) return;
    context = driverLibrary().entry()(true);
    if (!context) return;
    kwCRenderDevice::setActiveContext(context);
    context->selectAdapter(0);
    if (!context->initialise(window.handle(), 0, 0, 0, false, 0, 0, true)) return;
    scene = std::make_unique<DemoScene>(*context);
  }
  ~DemoStack() {
    scene.reset();
    if (!context) return;
    context->shutdown();
    kwCRenderDevice::setActiveContext(nullptr);
    driverLibrary().entry()(false);
  }

  bool ready() const { return scene != nullptr; }

  void frame(int k) {
    kwCoreTesting::setFrameCount(k + 1);
    kwCoreTesting::setTime(uint32_t(k) * DemoScene::kFrameMilliseconds);
    context->beginFrame();
    scene->drawFrame(k);
    context->endFrame();
  }

 private:
  DemoWindow window;
  kwCRenderContext* context = nullptr;
  std::unique_ptr<DemoScene> scene;
};

void BM_DemoFrames(benchmark::State& state) {
  DemoStack stack(int(state.range(0)), int(state.range(1)));
  if (!stack.ready()) {
    state.SkipWithError("the driver could not be brought up");
    return;
  }
  int k = 0;
  for (auto _ : state) stack.frame(k++ % 64);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DemoFrames)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMillisecond)->UseRealTime();

// What one frame of the demo asks of the device, from the call log,
// averaged over frames in steady state.
void BM_DemoDeviceWork(benchmark::State& state) {
  d3d8test::setCallLogEnabled(true);
  DemoStack stack(640, 480);
  if (!stack.ready()) {
    state.SkipWithError("the driver could not be brought up");
    return;
  }
  stack.frame(0);  // textures and mesh buffers are made on first use
  double stateChanges = 0, drawCalls = 0, frames = 0;
  int k = 1;
  for (auto _ : state) {
    d3d8test::clearCalls();
    stack.frame(k++);
    stateChanges += d3d8test::callCount("SetRenderState") + d3d8test::callCount("SetTextureStageState");
    drawCalls += d3d8test::callCount("DrawPrimitive") + d3d8test::callCount("DrawIndexedPrimitive");
    frames += 1;
  }
  state.counters["state_changes_per_frame"] = stateChanges / frames;
  state.counters["draw_calls_per_frame"] = drawCalls / frames;
  d3d8test::setCallLogEnabled(false);
}
BENCHMARK(BM_DemoDeviceWork)->Iterations(16)->Unit(benchmark::kMillisecond);

long residentKiB() {
  long pages = 0, resident = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(statm);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Resident memory over a long run at 640 x 480 with the call log off, as a
// game would run: after the first 1,000 frames (textures, buffers and the
// renderer's command memory made) it should stay flat through frame 10,000.
// Each end is the mean over 200 frames, since freeing and making the large
// frame buffers moves the resident size up and down by a few MB.
void BM_DemoLongRunMemory(benchmark::State& state) {
  constexpr int kWarmUpFrames = 1000;
  constexpr int kFrames = 10000;
  constexpr int kSampleFrames = 200;
  DemoStack stack(640, 480);
  if (!stack.ready()) {
    state.SkipWithError("the driver could not be brought up");
    return;
  }
  double early = 0, late = 0;
  for (auto _ : state) {
    for (int k = 0; k < kFrames; ++k) {
      stack.frame(k);
      if (k >= kWarmUpFrames && k < kWarmUpFrames + kSampleFrames) early += double(residentKiB()) / kSampleFrames;
      if (k >= kFrames - kSampleFrames) late += double(residentKiB()) / kSampleFrames;
    }
  }
  state.counters["rss_after_warm_up_kib"] = early;
  state.counters["rss_growth_kib"] = late - early;
  state.counters["growth_bytes_per_frame"] = (late - early) * 1024.0 / (kFrames - kWarmUpFrames - kSampleFrames);
}
BENCHMARK(BM_DemoLongRunMemory)->Iterations(1)->Unit(benchmark::kSecond);

// Peak resident memory of kwdemo rendering 8 frames at 1024 x 768 in a
// process of its own (it should stay under 64 MB).
void BM_DemoPeakMemory(benchmark::State& state) {
  char folder[] = "/tmp/kwdemo_bench_XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no folder for the frames");
    return;
  }
  for (auto _ : state) {
    std::string program = KWDEMO_PROGRAM_PATH;
    std::string driverOption = "--driver", driver = KWDX8_LIBRARY_PATH, size = "--size", sizeValue = "1024x768",
                out = "--out", quiet = "--quiet";
    char* arguments[] = {&program[0], &driverOption[0], &driver[0], &size[0], &sizeValue[0],
                         &out[0],     folder,           &quiet[0],  nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environ) != 0) {
      state.SkipWithError("kwdemo could not be started");
      return;
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("kwdemo failed");
      return;
    }
  }
  for (int frame = 0; frame < 8; ++frame) std::remove(framePath(folder, frame).c_str());
  rmdir(folder);
  rusage children = {};
  getrusage(RUSAGE_CHILDREN, &children);
  state.counters["peak_rss_kib"] = double(children.ru_maxrss);
}
BENCHMARK(BM_DemoPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// kwdemo: loads the render driver as the game's engine does, makes its
// render context the engine's active context, and renders a demo scene
// through it: lit, textured meshes, fog, sprites, particles and lines. Each
// presented frame is written as a PNG.
//
//   kwdemo [--driver PATH] [--out DIR] [--size WxH] [--frames N] [--window] [--quiet]
#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <chrono>
#include <cstdio>

#include "driverLoader.h"
#include "frameLoop.h"
#include "kwAdapterInfo.h"
#include "kwRenderContext.h"
#include "kwRenderDevice.h"
#include "options.h"

namespace {

// One adapter as the engine sees it: the record selectAdapter hands out,
// with the display modes the driver found usable.
void reportAdapter(kwCRenderContext* context, int index) {
  const char* name = context->getAdapterName(index);
  std::printf("adapter %d: %s\n", index, name ? name : "(no name)");
  const AdapterInfo* record = context->selectAdapter(index);
  if (!record) return;
  std::printf("  enumerated %d, 32-bit %d, mip-maps %d, multisampling %d\n", record->enumerated, record->supports32Bit,
              record->canMipMap, record->canMultisample);
  for (int32_t mode = 0; mode < record->modes.getCount(); ++mode) {
    const DisplayModeEntry& entry = record->modes[mode];
    std::printf("  mode %d: %u x %u x %u\n", mode, unsigned(entry.width), unsigned(entry.height),
                unsigned(entry.bitsPerPixel));
  }
}

void reportAdapters(kwCRenderContext* context) {
  const int adapters = context->getAdapterCount();
  std::printf("adapters: %d\n", adapters);
  for (int i = 0; i < adapters; ++i) reportAdapter(context, i);
}

// The largest texture is a capability of the device, which exists only once
// the driver has initialised.
void reportDevice(kwCRenderContext& context) { std::printf("largest texture: %d\n", context.getMaxTextureSize()); }

long peakMemoryKiB() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters = {};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return 0;
  return long(counters.PeakWorkingSetSize / 1024);
#else
  rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
#endif
}

// When the first and the last frame were done: the frames between them give the frame rate, the
// start-up and the first frame (textures made, caches filled) left out.
struct FrameClock {
  using Clock = std::chrono::steady_clock;
  Clock::time_point first, last;
  int frames = 0;

  void frameDone() {
    last = Clock::now();
    if (frames++ == 0) first = last;
  }
  double framesPerSecond() const {
    double seconds = std::chrono::duration<double>(last - first).count();
    return frames > 1 && seconds > 0 ? (frames - 1) / seconds : 0.0;
  }
};

void reportRun(const Options& options, int result, const FrameClock& clock) {
  std::printf("frames: %d at %d x %d%s%s, peak resident memory %ld KiB, %s\n", options.frames, options.width,
              options.height, options.outputFolder.empty() ? "" : " into ", options.outputFolder.c_str(),
              peakMemoryKiB(), result == 0 ? "done" : "failed");
  if (clock.frames > 1) std::printf("frame rate: %.2f frames/s after the first frame\n", clock.framesPerSecond());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) return 2;

  DriverLoader loader;
  if (!loader.load(options.driverPath)) {
    std::fprintf(stderr, "kwdemo: %s\n", loader.error().c_str());
    return 1;
  }
  kwCRenderContext* context = loader.entry()(true);
  if (!context) {
    std::fprintf(stderr, "kwdemo: the driver made no render context\n");
    return 1;
  }
  kwCRenderDevice::setActiveContext(context);
  if (!options.quiet) reportAdapters(context);
  FrameClock clock;
  const int result = runDemo(
      *context, options, [&clock](int, const CapturedFrame&) { clock.frameDone(); },
      options.quiet ? nullptr : reportDevice);
  kwCRenderDevice::setActiveContext(nullptr);
  loader.entry()(false);
  if (!options.quiet) reportRun(options, result, clock);
  return result;
}

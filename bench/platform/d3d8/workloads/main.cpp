// d3d8_workloads: times the four classic Direct3D 8 workloads on whatever Direct3D 8 it runs on
// (the software device natively, the system's Direct3D 8 in its Windows build), one line each:
//
//   workload fill 640x480: 41.7 frames/s, 128.1 M pixels/s
//
//   d3d8_workloads [--workload fill|lit|draws|game|all] [--size WxH] [--seconds S]
//
// Each workload gets a window and device of its own, draws a few frames unmeasured, then as many
// frames as fit in S seconds (default 2, at least 5 frames); the timing ends once the last frame
// is read back.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "workloads.h"

namespace {

struct Options {
  std::vector<workloads::Kind> kinds;
  int width = 640, height = 480;
  double seconds = 2.0;
};

bool parseOptions(int argc, char** argv, Options& options) {
  // Every option takes a value: the loop steps over both.
  for (int i = 1; i < argc; i += 2) {
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (std::strcmp(argv[i], "--workload") == 0 && value) {
      workloads::Kind kind;
      if (std::strcmp(value, "all") == 0) {
        options.kinds.assign(std::begin(workloads::kAllKinds), std::end(workloads::kAllKinds));
      } else if (workloads::kindNamed(value, &kind)) {
        options.kinds.push_back(kind);
      } else {
        return false;
      }
    } else if (std::strcmp(argv[i], "--size") == 0 && value) {
      if (std::sscanf(value, "%dx%d", &options.width, &options.height) != 2 || options.width < 64 ||
          options.height < 64)
        return false;
    } else if (std::strcmp(argv[i], "--seconds") == 0 && value) {
      options.seconds = std::atof(value);
      if (!(options.seconds > 0)) return false;
    } else {
      return false;
    }
  }
  if (options.kinds.empty()) options.kinds.assign(std::begin(workloads::kAllKinds), std::end(workloads::kAllKinds));
  return true;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs one workload; false when its device or resources could not be made.
bool timeWorkload(IDirect3D8* direct3d, workloads::Kind kind, const Options& options) {
  constexpr int kWarmUpFrames = 5, kMinFrames = 5;
  HWND window = workloads::createWindow(options.width, options.height);
  IDirect3DDevice8* device =
      window ? workloads::createDevice(direct3d, window, options.width, options.height) : nullptr;
  std::unique_ptr<workloads::Workload> workload = workloads::makeWorkload(kind, options.width, options.height);
  bool made = device && workload->create(device);
  if (made) {
    int frame = 0;
    for (; frame < kWarmUpFrames; ++frame) workloads::renderFrame(device, *workload, frame);
    workloads::waitForFrames(device);
    auto start = std::chrono::steady_clock::now();
    int measured = 0;
    while (measured < kMinFrames || secondsSince(start) < options.seconds) {
      workloads::renderFrame(device, *workload, frame++);
      ++measured;
    }
    workloads::waitForFrames(device);
    double elapsed = secondsSince(start);
    double framesPerSecond = measured / elapsed;
    std::printf("workload %s %dx%d: %.2f frames/s", workloads::nameOf(kind), options.width, options.height,
                framesPerSecond);
    if (std::strcmp(workload->workUnit(), "frames") != 0)
      std::printf(", %.4g M %s/s", framesPerSecond * workload->workPerFrame() / 1e6, workload->workUnit());
    std::printf("\n");
    std::fflush(stdout);
  } else {
    std::fprintf(stderr, "d3d8_workloads: %s: no device or resources\n", workloads::nameOf(kind));
  }
  workload.reset();
  if (device) device->Release();
  if (window) DestroyWindow(window);
  return made;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: d3d8_workloads [--workload fill|lit|draws|game|all] [--size WxH] [--seconds S]\n");
    return 2;
  }
  IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
  if (!direct3d) {
    std::fprintf(stderr, "d3d8_workloads: Direct3DCreate8 failed\n");
    return 1;
  }
  int status = 0;
  for (workloads::Kind kind : options.kinds)
    if (!timeWorkload(direct3d, kind, options)) status = 1;
  direct3d->Release();
  return status;
}

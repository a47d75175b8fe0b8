/*
 * Runs the demo from start to finish: output folder, window, adapter, driver initialisation,
 * frames, shutdown. Each step needs the one before it, and a failed step prints its reason and
 * gives exit code 1. In each frame the engine's clocks are set first, the scene is drawn between
 * beginFrame and endFrame, and the picture is read back just before endFrame, then handed to the
 * hook and saved.
 */
#include "frameLoop.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "demoScene.h"
#include "demoWindow.h"
#include "kwCoreTesting.h"
#include "kwRenderContext.h"
#include "pngWriter.h"

namespace {

constexpr int kAdapter = 0;
constexpr int32_t kNoCursor = 0;

bool makeFolder(const std::string& folder) {
  if (folder.empty()) return true;
  std::error_code error;
  // An existing folder is no error here. Only the last folder of the path is made, so its parent
  // must exist.
  std::filesystem::create_directory(folder, error);
  if (!error && std::filesystem::is_directory(folder, error)) return true;
  std::fprintf(stderr, "kwdemo: cannot make %s\n", folder.c_str());
  return false;
}

// The engine's clocks for frame k: frame k is the (k + 1)-th frame run and
// starts k frame lengths after the first, whatever the wall clock says.
void setEngineClock(int k) {
  // For k = 3 the frame count is 4 and the time 3 * 40 = 120 ms.
  kwCoreTesting::setFrameCount(k + 1);
  kwCoreTesting::setTime(static_cast<uint32_t>(k) * DemoScene::kFrameMilliseconds);
}

bool saveFrame(const Options& options, int k, const CapturedFrame& frame) {
  if (options.outputFolder.empty()) return true;
  const std::string path = framePath(options.outputFolder, k);
  if (writePng(path, frame.width, frame.height, frame.argb)) return true;
  std::fprintf(stderr, "kwdemo: cannot write %s\n", path.c_str());
  return false;
}

int drawFrames(kwCRenderContext& context, const Options& options, DemoWindow& window,
               const std::function<void(int, const CapturedFrame&)>& onFrame) {
  // Local to this function so that the scene gives its device objects back before runDemo calls
  // shutdown.
  DemoScene scene(context);
  for (int k = 0; k < options.frames; ++k) {
    // Closing the window ends the run early but still counts as success.
    if (!window.pumpMessages()) break;
    setEngineClock(k);
    context.beginFrame();
    scene.drawFrame(k);
    const CapturedFrame frame = captureBackBuffer(context);
    context.endFrame();
    // Checked only after endFrame, so a failed read-back still leaves beginFrame paired.
    if (frame.argb.empty()) {
      std::fprintf(stderr, "kwdemo: frame %d could not be read back\n", k);
      return 1;
    }
    if (onFrame) onFrame(k, frame);
    if (!saveFrame(options, k, frame)) return 1;
  }
  return 0;
}

}  // namespace

std::string framePath(const std::string& folder, int frame) {
  char name[32];
  // Three digits are a minimum: frame 1000 becomes frame_1000.png.
  std::snprintf(name, sizeof(name), "frame_%03d.png", frame);
  return folder + "/" + name;
}

int runDemo(kwCRenderContext& context, const Options& options,
            const std::function<void(int, const CapturedFrame&)>& onFrame,
            const std::function<void(kwCRenderContext&)>& onInitialised) {
  if (!makeFolder(options.outputFolder)) return 1;
  // Lives until runDemo returns, so the driver's window outlasts shutdown.
  DemoWindow window(options.width, options.height, options.realWindow);
  if (!window.handle()) {
    std::fprintf(stderr, "kwdemo: cannot make the window\n");
    return 1;
  }
  if (context.getAdapterCount() <= kAdapter || !context.selectAdapter(kAdapter)) {
    std::fprintf(stderr, "kwdemo: no adapter to draw with\n");
    return 1;
  }
  const bool windowed = true;
  if (!context.initialise(window.handle(), 0, 0, 0, false, 0, 0, windowed)) {
    std::fprintf(stderr, "kwdemo: the driver could not initialise\n");
    return 1;
  }
  if (onInitialised) onInitialised(context);
  // The demo has no pointer to show; without one, endFrame adds nothing to
  // the picture, and the frame read back before it is the frame presented.
  context.setCursor(kNoCursor, nullptr);
  const int result = drawFrames(context, options, window, onFrame);
  context.shutdown();
  return result;
}

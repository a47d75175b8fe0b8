// Scripted videos: frames computed from the script's pixel rule, for tests
// that need known pixels and sizes no file would have.
#include <vector>

#include "libraryState.h"

namespace bink {
namespace {

class ScriptedSource final : public VideoSource {
 public:
  explicit ScriptedSource(const binktest::ScriptedVideo& video) : script(video) {
    stream.width = video.width;
    stream.height = video.height;
    stream.frames = video.frames;
    stream.frameRate = video.frameRate;
    stream.frameRateDiv = video.frameRateDiv;
  }

  bool decodeNext() override {
    if (decoded >= script.frames) return false;
    ++decoded;
    return true;
  }

  bool copyTo(const CopyTarget& target) override {
    if (decoded == 0) return false;
    const int bytes = bytesPerPixel(target.layout);
    for (uint32_t y = 0; y < target.rows; ++y) {
      uint8_t* row = target.bits + int64_t(y) * target.pitch;
      for (uint32_t x = 0; x < target.columns; ++x) storePixel(row + x * bytes, target.layout, colourAt(x, y));
    }
    return true;
  }

 private:
  uint32_t colourAt(uint32_t x, uint32_t y) const {
    return script.pixel ? script.pixel(decoded, x, y) : binktest::frameColour(decoded);
  }

  binktest::ScriptedVideo script;
  uint32_t decoded = 0;
};

}  // namespace

// Called with the library's lock held.
std::unique_ptr<VideoSource> openScripted(const char* name) {
  const auto& scripts = state().scripts;
  auto found = scripts.find(name);
  if (found == scripts.end()) return nullptr;
  return std::make_unique<ScriptedSource>(found->second);
}

}  // namespace bink

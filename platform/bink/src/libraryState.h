// Process-wide state of the library, shared by the API and its test-only
// extension. Like its callers, the library runs on one thread.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bink.h"
#include "bink_testing.h"
#include "videoSource.h"

namespace bink {

// The handle the caller sees, with what the library keeps behind it.
struct Video : BINK {
  std::unique_ptr<VideoSource> source;
  std::map<U32, S32> volumes;  // by track
  // Frame pacing: frame `scheduleFrame` is due at `scheduleStart`, each
  // later one a frame interval after the one before.
  bool scheduled = false;
  uint64_t scheduleStart = 0;  // microseconds
  U32 scheduleFrame = 1;
};

struct LibraryState {
  BINKSNDSYSOPEN soundSystem = nullptr;
  U32 soundSystemParam = 0;
  U32 simulateRate = 0;
  std::string error;
  std::set<Video*> open;
  std::map<std::string, binktest::ScriptedVideo> scripts;
  std::vector<S32> waitAnswers;
  std::vector<binktest::Call> calls;
  std::vector<std::string> violations;
  // The surface last typed by BinkDX8SurfaceType, until a copy takes it.
  bool typedSurface = false;
  U32 typedWidth = 0;
  U32 typedHeight = 0;
};

LibraryState& state();

}  // namespace bink

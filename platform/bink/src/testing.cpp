// The test-only extension of the library.
#include "bink_testing.h"

#include "libraryState.h"

using bink::state;

namespace binktest {
namespace {
using Guard = std::lock_guard<std::mutex>;
}

void addScriptedVideo(const std::string& name, const ScriptedVideo& video) {
  Guard guard(state().lock);
  state().scripts[name] = video;
}

uint32_t frameColour(uint32_t frame) {
  // Distinct, opaque and exact in every layout (channels multiples of 8,
  // green of 4).
  return 0xFF000000u | ((frame * 40u) % 256u & 0xF8u) << 16 | ((frame * 96u + 32u) % 256u & 0xF8u) << 8 |
         ((255u - frame * 24u) % 256u & 0xF8u);
}

void queueWaitAnswers(const std::vector<S32>& answers) {
  Guard guard(state().lock);
  state().waitAnswers.insert(state().waitAnswers.end(), answers.begin(), answers.end());
}

std::vector<Call> calls() {
  Guard guard(state().lock);
  return state().calls;
}

std::vector<Call> calls(const std::string& function) {
  std::vector<Call> matching;
  for (Call& call : calls())
    if (call.function == function) matching.push_back(std::move(call));
  return matching;
}

int callCount(const std::string& function) { return static_cast<int>(calls(function).size()); }

void clearCalls() {
  Guard guard(state().lock);
  state().calls.clear();
}

BINKSNDSYSOPEN soundSystem() {
  Guard guard(state().lock);
  return state().soundSystem;
}

U32 soundSystemParam() {
  Guard guard(state().lock);
  return state().soundSystemParam;
}

U32 simulateRate() {
  Guard guard(state().lock);
  return state().simulateRate;
}

S32 volume(HBINK bink, U32 track) {
  Guard guard(state().lock);
  auto* video = static_cast<bink::Video*>(bink);
  if (!state().open.count(video)) return -1;
  auto found = video->volumes.find(track);
  return found == video->volumes.end() ? -1 : found->second;
}

int openCount() {
  Guard guard(state().lock);
  return static_cast<int>(state().open.size());
}

std::vector<std::string> violations() {
  Guard guard(state().lock);
  return state().violations;
}

void reset() {
  Guard guard(state().lock);
  auto& s = state();
  s.scripts.clear();
  s.waitAnswers.clear();
  s.calls.clear();
  s.violations.clear();
  s.soundSystem = nullptr;
  s.soundSystemParam = 0;
  s.simulateRate = 0;
  s.error.clear();
  s.typedSurface = false;
}

}  // namespace binktest

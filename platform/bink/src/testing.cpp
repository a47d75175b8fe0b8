// The test-only extension of the library.
#include "bink_testing.h"

#include "libraryState.h"

using bink::state;

namespace binktest {

// Registering a name again replaces the earlier script; a source already opened keeps its own
// copy.
void addScriptedVideo(const std::string& name, const ScriptedVideo& video) { state().scripts[name] = video; }

uint32_t frameColour(uint32_t frame) {
  // Distinct for the first frames, opaque, and exact in every layout: each
  // channel is a multiple of 8.
  return 0xFF000000u | ((frame * 40u) % 256u & 0xF8u) << 16 | ((frame * 96u + 32u) % 256u & 0xF8u) << 8 |
         ((255u - frame * 24u) % 256u & 0xF8u);
}

// Appends, so answers from several calls are used up in the order they were queued.
void queueWaitAnswers(const std::vector<S32>& answers) {
  state().waitAnswers.insert(state().waitAnswers.end(), answers.begin(), answers.end());
}

std::vector<Call> calls() { return state().calls; }

std::vector<Call> calls(const std::string& function) {
  std::vector<Call> matching;
  // calls() returns a copy, so moving entries out of it leaves the log itself intact.
  for (Call& call : calls())
    if (call.function == function) matching.push_back(std::move(call));
  return matching;
}

int callCount(const std::string& function) { return static_cast<int>(calls(function).size()); }

void clearCalls() { state().calls.clear(); }

BINKSNDSYSOPEN soundSystem() { return state().soundSystem; }

U32 soundSystemParam() { return state().soundSystemParam; }

U32 simulateRate() { return state().simulateRate; }

S32 volume(HBINK bink, U32 track) {
  auto* video = static_cast<bink::Video*>(bink);
  // Checks membership by address before reading through the pointer. The result is -1 both for a
  // handle that is not open and for a track with no stored volume.
  if (!state().open.count(video)) return -1;
  auto found = video->volumes.find(track);
  return found == video->volumes.end() ? -1 : found->second;
}

int openCount() { return static_cast<int>(state().open.size()); }

std::vector<std::string> violations() { return state().violations; }

// Clears field by field because assigning a fresh LibraryState would also empty `open`, and
// openCount would drop to 0 with videos still open.
void reset() {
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

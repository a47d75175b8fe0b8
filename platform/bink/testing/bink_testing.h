// Test-only extension of the binkw32 stand-in: scripted videos with known
// pixels, scripted BinkWait answers, a log of the calls that reached the
// library, and the rules a caller broke. Driver code never includes this.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bink.h"

namespace binktest {

// ---- Scripted videos ------------------------------------------------------------------------
// A video that BinkOpen plays under its registered name instead of reading a
// file. Its frames come from `pixel`, which gives the 0xAARRGGBB colour of
// pixel (x, y) of frame `frame` (1 for the first); without it every pixel of
// a frame has frameColour(frame). Sizes are taken as given, 0 included, so
// callers can be tried on sizes a file would not have.
struct ScriptedVideo {
  uint32_t width = 16;
  uint32_t height = 16;
  uint32_t frames = 3;
  uint32_t frameRate = 30;
  uint32_t frameRateDiv = 1;
  std::function<uint32_t(uint32_t frame, uint32_t x, uint32_t y)> pixel;
};
void addScriptedVideo(const std::string& name, const ScriptedVideo& video);
// The opaque colour of every pixel of frame `frame` of a video without `pixel`.
uint32_t frameColour(uint32_t frame);

// ---- Timing ---------------------------------------------------------------------------------
// BinkWait paces frames by the Win32 performance counter (the Win32 stand-in's
// virtual clock in tests). These answers come first, one per BinkWait call.
void queueWaitAnswers(const std::vector<S32>& answers);

// ---- Call log -------------------------------------------------------------------------------
struct Call {
  std::string function;  // e.g. "BinkCopyToBuffer"
  std::vector<int64_t> args;  // numeric arguments in order (handles and pointers as addresses)
  std::string text;  // the file name of BinkOpen
};
std::vector<Call> calls();
std::vector<Call> calls(const std::string& function);
int callCount(const std::string& function);
void clearCalls();

// What the setters were last given.
BINKSNDSYSOPEN soundSystem();
U32 soundSystemParam();
U32 simulateRate();
S32 volume(HBINK bink, U32 track);

// Videos open now.
int openCount();

// Rules a caller broke (a copy reaching past the surface typed for it, a
// call with a handle that is not open...). The library refuses or clips and
// stays memory-safe.
std::vector<std::string> violations();

// Forgets scripts, queued answers, the log, the settings and the violations.
// Videos still open stay open.
void reset();

}  // namespace binktest

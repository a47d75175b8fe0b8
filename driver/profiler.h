#ifndef KW_PROFILER_H
#define KW_PROFILER_H

// The driver's profile counters and their report. Each counter gathers
// processor time, hits and an amount in its own unit; printProfile draws, as
// text through the render context, each counter's share of the time since the
// previous report and its counts, then starts every counter again. Nothing in
// the driver feeds the counters or asks for the report by itself.

#include <cstdint>

class kwCRenderContext;

struct ProfileCounter {
  char name[32];
  char unit[32];  // empty for none
  int32_t next;  // index of the next counter; the last has 0
};

constexpr int32_t kProfileCounterCount = 34;
extern const ProfileCounter profileCounters[kProfileCounterCount];

// What the counters gathered since the last report, and the report's copies.
struct ProfileAccumulators {
  uint64_t ticks[kProfileCounterCount];
  int32_t hits[kProfileCounterCount];
  int32_t amount[kProfileCounterCount];
  float percent[kProfileCounterCount];
  int32_t shownHits[kProfileCounterCount];
  int32_t shownAmount[kProfileCounterCount];
  uint64_t lastReportTicks;
};
extern ProfileAccumulators profileAccumulators;

// The time stamp the counters are measured in: the processor's time-stamp
// counter where there is one, a steady clock otherwise.
uint64_t readProfileTicks();
// Replaces the time stamp source (null restores the default).
using ProfileTickSource = uint64_t (*)();
void setProfileTickSource(ProfileTickSource source);

// Adds to a counter; an index out of range is ignored.
void addProfileSample(int32_t counter, uint64_t ticks, int32_t hits, int32_t amount);

// One text of the report and where it goes on the screen.
struct ProfileLine {
  int32_t x;
  int32_t y;
  char text[96];
};

// The report: four texts for each counter listed, then the total.
struct ProfileReport {
  static constexpr int32_t kMaxLines = (kProfileCounterCount - 1) * 4 + 1;
  ProfileLine lines[kMaxLines];
  int32_t count;
};

// Turns what the counters gathered into the report's copies (percent of the
// time since the last report, hits, amount) and sets the counters to 0.
void takeProfileSnapshot();
// Lays the report's copies out as texts: counters sorted by percent, highest
// first, those with under 1 percent and an amount under 100 left out.
void layoutProfileReport(ProfileReport& report);

// Takes the snapshot and prints the report with the context's current font,
// its shadow switched off.
void printProfile(kwCRenderContext* context);

#endif

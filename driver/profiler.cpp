// The profile counters, their timing and the report drawn on the screen.
#include "profiler.h"

#include <chrono>
#include <cstdio>
#include <utility>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <x86intrin.h>
#define KW_HAVE_TIME_STAMP_COUNTER 1
#endif

#include "kwColour.h"
#include "kwDeviceFont.h"
#include "kwRenderContext.h"

const ProfileCounter profileCounters[kProfileCounterCount] = {
    {"null", "", 1},
    {"ctClipTest", "", 2},
    {"ctRenderState", "", 3},
    {"ctRenderStrip", "tris", 4},
    {"ctRenderStripSetup", "verts", 5},
    {"ctRenderMesh", "tris", 6},
    {"ctRenderTriangle", "tris", 7},
    {"ctRenderParticals", "tris", 8},
    {"ctRenderQuad", "tris", 9},
    {"ctRenderSprite", "tris", 10},
    {"ctRenderLine", "lines", 11},
    {"ctTextureSelect", "set", 12},
    {"ctTextureLock", "set", 13},
    {"ctTextureUpdate", "set", 14},
    {"ctImageDraw", "", 15},
    {"ctImageLock", "", 16},
    {"ctImageUpdate", "", 17},
    {"ctShapeDraw", "", 18},
    {"ctFontPrint", "", 19},
    {"ctFontUpdate", "", 20},
    {"ctUpdateMatrix", "", 21},
    {"ctUpdateLights", "", 22},
    {"ctBeginFrame", "", 23},
    {"ctEndFrame", "", 24},
    {"ctBeginScene", "", 25},
    {"ctEndScene", "", 26},
    {"ctRTtest1", "", 27},
    {"ctRTtest2", "", 28},
    {"ctRTtest3", "", 29},
    {"ctRTtest4", "", 30},
    {"ctRTtest5", "", 31},
    {"ctRTtest6", "", 32},
    {"ctRTtest7", "", 33},
    {"ctRTtest8", "", 0},
};

ProfileAccumulators profileAccumulators = {};

namespace {

// Counters up to this one count towards the total; the render-test counters
// after it are listed but left out of it.
constexpr int32_t kLastCountedCounter = 25;
constexpr float kListedPercent = 1.0f;
constexpr int32_t kListedAmount = 100;
constexpr int32_t kFirstLineY = 130;
constexpr int32_t kLineHeight = 12;
constexpr int32_t kNameX = 0;
constexpr int32_t kPercentX = 96;
constexpr int32_t kHitsX = 144;
constexpr int32_t kAmountX = 240;

uint64_t defaultTicks() {
#ifdef KW_HAVE_TIME_STAMP_COUNTER
  return __rdtsc();
#else
  return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

ProfileTickSource tickSource = defaultTicks;

template <typename... Args>
void addLine(ProfileReport& report, int32_t x, int32_t y, const char* format, Args... args) {
  if (report.count >= ProfileReport::kMaxLines) return;
  ProfileLine& line = report.lines[report.count++];
  line.x = x;
  line.y = y;
  std::snprintf(line.text, sizeof line.text, format, args...);
}

bool isListed(int32_t counter) {
  return !(profileAccumulators.percent[counter] < kListedPercent &&
           profileAccumulators.shownAmount[counter] < kListedAmount);
}

// Counters 1 to 33 by falling percent. The order of equal percents is the
// one this exchange sort leaves, which the report has always shown.
void sortByPercent(int32_t (&order)[kProfileCounterCount - 1]) {
  const float* percent = profileAccumulators.percent;
  const int32_t n = kProfileCounterCount - 1;
  for (int32_t j = 0; j < n - 1; ++j)
    for (int32_t k = j + 1; k < n; ++k)
      if (percent[order[k]] > percent[order[j]]) std::swap(order[j], order[k]);
}

}  // namespace

uint64_t readProfileTicks() { return tickSource(); }

void setProfileTickSource(ProfileTickSource source) { tickSource = source ? source : defaultTicks; }

void addProfileSample(int32_t counter, uint64_t ticks, int32_t hits, int32_t amount) {
  if (counter < 0 || counter >= kProfileCounterCount) return;
  profileAccumulators.ticks[counter] += ticks;
  profileAccumulators.hits[counter] += hits;
  profileAccumulators.amount[counter] += amount;
}

void takeProfileSnapshot() {
  ProfileAccumulators& a = profileAccumulators;
  const uint64_t now = readProfileTicks();
  const uint64_t interval = now - a.lastReportTicks;
  a.lastReportTicks = now;
  for (int32_t i = 0; i < kProfileCounterCount; ++i) {
    // Two reports at one time stamp have no interval to share out.
    a.percent[i] = interval ? static_cast<float>(double(a.ticks[i]) / double(interval) * 100.0) : 0.0f;
    a.shownHits[i] = a.hits[i];
    a.shownAmount[i] = a.amount[i];
    a.ticks[i] = 0;
    a.hits[i] = 0;
    a.amount[i] = 0;
  }
}

void layoutProfileReport(ProfileReport& report) {
  report.count = 0;
  int32_t order[kProfileCounterCount - 1];
  float total = 0.0f;
  for (int32_t i = 1; i < kProfileCounterCount; ++i) {
    order[i - 1] = i;
    if (i <= kLastCountedCounter) total += profileAccumulators.percent[i];
  }
  sortByPercent(order);

  int32_t y = kFirstLineY;
  for (int32_t counter : order) {
    if (!isListed(counter)) continue;
    const ProfileCounter& c = profileCounters[counter];
    addLine(report, kNameX, y, "%s ", c.name);
    addLine(report, kPercentX, y, "= %3.3f", double(profileAccumulators.percent[counter]));
    addLine(report, kHitsX, y, "= %7d --hits", profileAccumulators.shownHits[counter]);
    addLine(report, kAmountX, y, "= %7d %s", profileAccumulators.shownAmount[counter], c.unit);
    y += kLineHeight;
  }
  addLine(report, kNameX, y, "total cpu percent accounted for = %3.3f", double(total));
}

void printProfile(kwCRenderContext* context) {
  takeProfileSnapshot();
  if (!context) return;
  // Without a current font there is no shadow to switch off, and print
  // draws nothing.
  if (kwCDeviceFont* font = context->getFont(-1)) font->setShadow(false, kwCColour(0, 0, 0, 255));
  ProfileReport report;
  layoutProfileReport(report);
  for (int32_t i = 0; i < report.count; ++i) {
    const ProfileLine& line = report.lines[i];
    // The text is already formatted: it goes to print as an argument, so
    // that a '%' in it could never be read as a conversion.
    context->print(line.x, line.y, "%s", line.text);
  }
}

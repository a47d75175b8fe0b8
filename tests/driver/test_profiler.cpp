// The profile report: which counters it lists, in which order, and the texts
// it prints through the render context.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "kwDeviceFont.h"
#include "kwNullRenderContext.h"
#include "profiler.h"

namespace {

// Feeds samples into the profile counters, prints a report against a hand-driven clock and
// compares the recorded texts. addProfileSample gathers ticks, hits and an amount for a counter;
// report moves fakeNow on and calls printProfile, whose percentages are relative to the ticks
// since the previous report. The accumulators and the tick source are global, so SetUp clears them
// and takes a snapshot, and TearDown unhooks the fake clock.
uint64_t fakeNow = 0;
uint64_t fakeTicks() { return fakeNow; }

struct Printed {
  int32_t x;
  int32_t y;
  std::string text;
  bool operator==(const Printed& o) const { return x == o.x && y == o.y && text == o.text; }
};

std::ostream& operator<<(std::ostream& out, const Printed& p) {
  return out << "(" << p.x << ", " << p.y << ") \"" << p.text << "\"";
}

// Only setShadow is recorded. The starting values, enabled with colour (1, 2, 3, 4), differ from
// the ones the report has to set, so a call that never came cannot pass unnoticed.
class ShadowFont : public kwCDeviceFont {
 public:
  bool create(const char*, int32_t, int32_t, bool) override { return true; }
  void setColour(bool, kwCColour) override {}
  void setShadow(bool enabled, kwCColour colour) override {
    ++shadowCalls;
    shadowEnabled = enabled;
    shadowColour = colour;
  }
  void setExtraColour(bool, kwCColour) override {}
  void drawTextW(int32_t, int32_t, const void*, bool, bool) override {}
  void drawText(int32_t, int32_t, const char*, bool, bool) override {}
  void getTextSizeW(const uint16_t*, int32_t*, int32_t*) override {}
  void getTextSize(const char*, int32_t*, int32_t*) override {}
  void getCharSizeW(uint16_t, int32_t*, int32_t*) override {}
  void getCharSize(char, int32_t*, int32_t*) override {}
  void select() override {}
  void setTranslation(bool) override {}

  int shadowCalls = 0;
  bool shadowEnabled = true;
  kwCColour shadowColour = kwCColour(1, 2, 3, 4);
};

// Records what the report prints, formatted as print would format it.
class PrintingContext : public kwCoreTesting::NullRenderContext {
 public:
  // Answers for the current font only; a report asking for another index would get null and leave
  // shadowCalls at 0.
  kwCDeviceFont* getFont(int32_t index) override { return index == -1 ? font : nullptr; }
  void print(int32_t x, int32_t y, const char* format, ...) override {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    printed.push_back({x, y, text});
  }

  kwCDeviceFont* font = nullptr;
  std::vector<Printed> printed;
};

class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profileAccumulators = {};
    setProfileTickSource(fakeTicks);
    fakeNow = 5000;
    // Must follow the two lines above: the snapshot reads the tick source, so the first
    // report(1000) spans 5000 to 6000.
    takeProfileSnapshot();  // the previous report, at 5000
    context.font = &font;
  }
  void TearDown() override { setProfileTickSource(nullptr); }

  // Reports after `interval` ticks.
  void report(uint64_t interval) {
    fakeNow += interval;
    printProfile(&context);
  }

  // A listed counter prints its name at x 0 and its numbers further right. The total line also
  // starts at x 0 and is told apart by its first five characters. Names keep the trailing space
  // they are printed with.
  std::vector<std::string> listedNames() const {
    std::vector<std::string> names;
    for (const Printed& p : context.printed)
      if (p.x == 0 && p.text.compare(0, 5, "total") != 0) names.push_back(p.text);
    return names;
  }

  ShadowFont font;
  PrintingContext context;
};

TEST_F(ProfilerTest, TheTableNamesThirtyFourChainedCounters) {
  EXPECT_STREQ(profileCounters[0].name, "null");
  EXPECT_STREQ(profileCounters[7].name, "ctRenderParticals");
  EXPECT_STREQ(profileCounters[4].unit, "verts");
  EXPECT_STREQ(profileCounters[33].name, "ctRTtest8");
  // The last entry, 33, links back to 0.
  for (int32_t i = 0; i < kProfileCounterCount; ++i)
    EXPECT_EQ(profileCounters[i].next, i + 1 < kProfileCounterCount ? i + 1 : 0) << i;
}

TEST_F(ProfilerTest, WithNothingGatheredOnlyTheTotalIsPrinted) {
  report(1000);
  EXPECT_EQ(context.printed, (std::vector<Printed>{{0, 130, "total cpu percent accounted for = 0.000"}}));
  EXPECT_EQ(font.shadowCalls, 1);
  EXPECT_FALSE(font.shadowEnabled);
  EXPECT_EQ(font.shadowColour, kwCColour(0, 0, 0, 255));
}

TEST_F(ProfilerTest, CountersAreListedByFallingPercentWithFourTexts) {
  addProfileSample(5, 100, 3, 42);  // ctRenderMesh, 10 %
  addProfileSample(2, 300, 1, 0);  // ctRenderState, 30 %
  addProfileSample(27, 200, 7, 0);  // ctRTtest2, 20 %, not in the total
  report(1000);
  // Lines are 12 apart from y 130, and the total follows the last counter: 130 + 3 * 12 = 166. It
  // adds 30 and 10 but not the 20 of counter 27. Counters with an empty unit still print the space
  // before it.
  const std::vector<Printed> expected = {
      {0, 130, "ctRenderState "},
      {96, 130, "= 30.000"},
      {144, 130, "=       1 --hits"},
      {240, 130, "=       0 "},
      {0, 142, "ctRTtest2 "},
      {96, 142, "= 20.000"},
      {144, 142, "=       7 --hits"},
      {240, 142, "=       0 "},
      {0, 154, "ctRenderMesh "},
      {96, 154, "= 10.000"},
      {144, 154, "=       3 --hits"},
      {240, 154, "=      42 tris"},
      {0, 166, "total cpu percent accounted for = 40.000"},
  };
  EXPECT_EQ(context.printed, expected);
}

// One percent or an amount of 100 is enough to be listed: 10 of 1000 ticks passes with no amount
// and 9 does not, while 5 ticks pass with 100 and fail with 99.
TEST_F(ProfilerTest, SmallCountersAreListedOnlyForALargeAmount) {
  const struct {
    uint64_t ticks;  // of 1000
    int32_t amount;
    bool listed;
  } cases[] = {{5, 150, true}, {5, 99, false}, {5, 100, true}, {10, 0, true}, {9, 0, false}, {0, 0, false}};
  for (const auto& c : cases) {
    // Empties the recording only. Counter 14 starts each case at zero because the report before it
    // reset the accumulators; otherwise the ticks would add up over the cases.
    context.printed.clear();
    addProfileSample(14, c.ticks, 1, c.amount);
    report(1000);
    const std::vector<std::string> expected =
        c.listed ? std::vector<std::string>{"ctImageDraw "} : std::vector<std::string>{};
    EXPECT_EQ(listedNames(), expected) << c.ticks << " ticks, amount " << c.amount;
  }
}

TEST_F(ProfilerTest, EqualPercentsKeepTheOrderOfTheExchangeSort) {
  // Moving counter 3 to the front swaps counter 1 behind counter 2, though
  // the two are equal.
  addProfileSample(1, 100, 0, 0);
  addProfileSample(2, 100, 0, 0);
  addProfileSample(3, 200, 0, 0);
  report(1000);
  // A stable sort would give counters 3, 1, 2. The exchange gives 3, 2, 1, and this pins it.
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"ctRenderStrip ", "ctRenderState ", "ctClipTest "}));
}

TEST_F(ProfilerTest, AReportStartsTheCountersAgain) {
  addProfileSample(6, 500, 9, 1000);
  report(1000);
  ASSERT_EQ(listedNames(), (std::vector<std::string>{"ctRenderTriangle "}));

  context.printed.clear();
  report(1000);
  EXPECT_EQ(context.printed, (std::vector<Printed>{{0, 130, "total cpu percent accounted for = 0.000"}}));
}

TEST_F(ProfilerTest, TwoReportsAtOneTimeStampShowNoPercent) {
  addProfileSample(6, 500, 9, 1000);
  // With an interval of 0 the percentage would be a division by zero, so 0.000 is expected. The
  // counter is still listed, because its amount of 1000 passes the limit without any percentage.
  report(0);
  EXPECT_EQ(context.printed[1], (Printed{96, 130, "= 0.000"}));
  EXPECT_EQ(context.printed.back().text, "total cpu percent accounted for = 0.000");
}

TEST_F(ProfilerTest, WithoutAFontTheReportIsStillHandedToPrint) {
  context.font = nullptr;
  addProfileSample(6, 500, 9, 1000);
  report(1000);
  // Four texts for the one counter and one for the total.
  EXPECT_EQ(context.printed.size(), 5u);
  EXPECT_EQ(font.shadowCalls, 0);
}

}  // namespace

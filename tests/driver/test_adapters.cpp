// Adapter records as the engine sees them: how many are filled, which
// display modes survive, the record layout, and selectAdapter handing out
// the record the engine edits.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "d3d8_testing.h"
#include "kwAdapterInfo.h"
#include "kwCoreTesting.h"
#include "kwD3D8Context.h"
#include "kwD3D8Device.h"
#include "kwDeviceGlobals.h"
#include "kwDriverEntry.h"
#include "win32_testing.h"

namespace {

// Checks what adapter enumeration leaves in the global adapters array and in deviceGlobals. A test
// first configures the adapters and failures it wants through d3d8test, then calls makeContext,
// because enumeration runs while the driver object is being made and later settings would not be
// seen. It then reads the records directly or through the context. Both globals outlive the driver
// object, so tests that build a second one destroy the first with kwDriverEntry(false). The last
// test needs no driver object and checks the memory layout and defaults of a bare record.
D3DDISPLAYMODE mode(UINT width, UINT height, D3DFORMAT format, UINT refresh = 60) {
  return {width, height, refresh, format};
}

// Starts from the default adapter and replaces its description. An empty mode list means that the
// default modes stay, so this helper cannot produce an adapter without modes.
d3d8test::AdapterConfig adapterNamed(const std::string& description, std::vector<D3DDISPLAYMODE> modes = {}) {
  d3d8test::AdapterConfig config = d3d8test::defaultAdapter();
  config.description = description;
  if (!modes.empty()) config.modes = std::move(modes);
  return config;
}

// Equality lets whole mode lists be compared with one EXPECT_EQ, and the stream operator below
// makes a mismatch print as 800x600x16 instead of raw bytes.
struct Mode {
  int width, height, bits;
  bool operator==(const Mode& other) const {
    return width == other.width && height == other.height && bits == other.bits;
  }
};

std::ostream& operator<<(std::ostream& out, const Mode& m) {
  return out << m.width << "x" << m.height << "x" << m.bits;
}

// Returns copies, so the result stays valid after the driver object is destroyed and the record is
// filled again.
std::vector<Mode> modesOf(const AdapterInfo& record) {
  std::vector<Mode> result;
  for (const DisplayModeEntry& entry : record.modes) result.push_back({entry.width, entry.height, entry.bitsPerPixel});
  return result;
}

class Adapters : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d8test::reset();
    w32test::reset();
    kwCoreTesting::reset();
  }
  // Some tests have already destroyed the driver object by this point, so the call must also work
  // when none is left.
  void TearDown() override { kwDriverEntry(false); }

  kwCD3D8Context* makeContext() {
    auto* made = static_cast<kwCD3D8Context*>(kwDriverEntry(true));
    EXPECT_NE(made, nullptr);
    return made;
  }
};

// The counts lie on both sides of the limit: with 7 adapters configured, "card 0" to "card 5" are
// filled and "card 6" gets no record.
TEST_F(Adapters, AtMostSixRecordsAreFilled) {
  for (int configured : {1, 6, 7}) {
    SCOPED_TRACE(configured);
    std::vector<d3d8test::AdapterConfig> configs;
    for (int i = 0; i < configured; ++i) configs.push_back(adapterNamed("card " + std::to_string(i)));
    d3d8test::setAdapters(configs);

    kwCD3D8Context* context = makeContext();
    const int expected = configured < 6 ? configured : 6;
    EXPECT_EQ(context->getAdapterCount(), expected);
    // Goes over all six slots, so slots past the configured count are also checked to be unfilled
    // and nameless.
    for (int i = 0; i < 6; ++i) {
      const bool filled = i < expected;
      EXPECT_EQ(adapters[i].enumerated, filled ? 1 : 0) << "adapter " << i;
      if (filled) {
        ASSERT_NE(context->getAdapterName(i), nullptr);
        EXPECT_STREQ(context->getAdapterName(i), ("card " + std::to_string(i)).c_str());
      } else {
        EXPECT_EQ(context->getAdapterName(i), nullptr) << "adapter " << i;
      }
    }
    // Indexes just outside the array on either side give null and not a neighbouring record.
    EXPECT_EQ(context->getAdapterName(6), nullptr);
    EXPECT_EQ(context->getAdapterName(-1), nullptr);
    // The next pass needs a new driver object, since the adapters it configures are read while
    // that object is made.
    kwDriverEntry(false);
  }
}

TEST_F(Adapters, OnlyFourByThreeModesOfAtLeast640x480RemainOncePerSize) {
  d3d8test::setAdapters(
      {adapterNamed("card", {
                                mode(640, 480, D3DFMT_R5G6B5),
                                mode(640, 480, D3DFMT_X8R8G8B8),
                                mode(512, 384, D3DFMT_R5G6B5),  // 4:3 but too small
                                mode(800, 600, D3DFMT_A8R8G8B8),  // not a display format the driver uses
                                mode(800, 600, D3DFMT_R5G6B5),
                                mode(800, 600, D3DFMT_X8R8G8B8),
                                mode(800, 600, D3DFMT_R5G6B5, 75),  // same size at another refresh rate
                                mode(1280, 720, D3DFMT_X8R8G8B8),  // wide
                                mode(1024, 768, D3DFMT_X8R8G8B8),
                                mode(1024, 768, D3DFMT_R5G6B5),
                                mode(1280, 1024, D3DFMT_X8R8G8B8),  // 5:4
                                mode(1152, 864, D3DFMT_X1R5G5B5),
                            })});

  makeContext();
  // For each size the first usable mode decides the depth. 800 x 600 is 16 because its A8R8G8B8
  // mode is skipped and R5G6B5 comes next; 1024 x 768 is 32 because X8R8G8B8 is listed first. 1152
  // x 864 passes as 4:3, since 1152 * 3 and 864 * 4 are both 3456, while 1280 x 1024 gives 3840
  // against 4096.
  const std::vector<Mode> expected = {{640, 480, 16}, {800, 600, 16}, {1024, 768, 32}, {1152, 864, 16}};
  EXPECT_EQ(modesOf(adapters[0]), expected);
  EXPECT_EQ(adapters[0].supports32Bit, 1);
}

TEST_F(Adapters, ARecreatedDriverObjectStartsFromFreshRecords) {
  makeContext();
  const std::vector<Mode> first = modesOf(adapters[0]);
  // These edits land in the global array, which survives the driver object. Making the next object
  // has to put back depth 16 and mode 0.
  adapters[0].displayDepth = 32;
  adapters[0].selectedMode = 2;
  kwDriverEntry(false);

  makeContext();
  EXPECT_EQ(modesOf(adapters[0]), first) << "the second object must not append to the first's list";
  EXPECT_EQ(adapters[0].displayDepth, 16);
  EXPECT_EQ(adapters[0].selectedMode, 0);
}

// The Direct3D description field holds 512 characters, so 600 are cut to 511 plus the terminating
// zero.
TEST_F(Adapters, DescriptionFillingTheWholeFieldIsCutAndTerminated) {
  d3d8test::setAdapters({adapterNamed(std::string(600, 'x'))});
  kwCD3D8Context* context = makeContext();
  ASSERT_NE(context->getAdapterName(0), nullptr);
  EXPECT_EQ(std::strlen(context->getAdapterName(0)), 511u);
}

// The 16-bit format is the first of R5G6B5 and X1R5G5B5 that the adapter accepts for a back
// buffer. With neither, enumeration of that adapter stops and enumerated stays 0.
TEST_F(Adapters, SixteenBitFormatFallsBackToX1R5G5B5AndWithoutEitherEnumerationFails) {
  d3d8test::setAdapters({adapterNamed("card", {mode(800, 600, D3DFMT_R5G6B5), mode(800, 600, D3DFMT_X1R5G5B5)})});
  d3d8test::setBackBufferFormatSupported(D3DFMT_R5G6B5, false);
  makeContext();
  EXPECT_EQ(adapters[0].enumerated, 1);
  EXPECT_EQ(deviceGlobals.sixteenBitFormat, D3DFMT_X1R5G5B5);
  kwDriverEntry(false);

  // The refusal of R5G6B5 above is still in force, because the settings are reset in SetUp and not
  // between driver objects. Now both formats are refused.
  d3d8test::setBackBufferFormatSupported(D3DFMT_X1R5G5B5, false);
  kwCD3D8Context* context = makeContext();
  EXPECT_EQ(adapters[0].enumerated, 0);
  EXPECT_STREQ(context->getAdapterName(0), "card") << "the record keeps what was filled";
  // The adapter offers just 800 x 600, so this entry is the one a list starts with, and the
  // failure came before any offered mode was added.
  EXPECT_EQ(modesOf(adapters[0]), (std::vector<Mode>{{640, 480, 16}}));
}

// deviceGlobals has a single sixteenBitFormat, so selecting an adapter must write that adapter's
// own format there. Otherwise the last one enumerated would decide for both.
TEST_F(Adapters, EachAdapterKeepsItsOwnSixteenBitFormat) {
  d3d8test::AdapterConfig onlyX1 =
      adapterNamed("x1 card", {mode(640, 480, D3DFMT_X1R5G5B5), mode(800, 600, D3DFMT_X8R8G8B8)});
  // The desktop mode is set to one of the modes this adapter lists.
  onlyX1.desktopMode = mode(800, 600, D3DFMT_X8R8G8B8);
  d3d8test::setAdapters({adapterNamed("card"), onlyX1});

  kwCD3D8Context* context = makeContext();
  EXPECT_EQ(deviceGlobals.sixteenBitFormat, D3DFMT_R5G6B5) << "adapter 0 is selected, not the last enumerated";
  context->selectAdapter(1);
  EXPECT_EQ(deviceGlobals.sixteenBitFormat, D3DFMT_X1R5G5B5);
  context->selectAdapter(0);
  EXPECT_EQ(deviceGlobals.sixteenBitFormat, D3DFMT_R5G6B5);
}

TEST_F(Adapters, FailedModeQueryLeavesTheRecordAsFarAsItGot) {
  d3d8test::setAdapters({adapterNamed("card", {mode(800, 600, D3DFMT_R5G6B5), mode(1024, 768, D3DFMT_R5G6B5)})});
  // Lets one EnumAdapterModes call pass and fails the next. 800 x 600 is therefore stored after
  // the starting 640 x 480 entry, and 1024 x 768 is never reached.
  d3d8test::injectFailure({"EnumAdapterModes", D3DERR_INVALIDCALL, 1, 1});
  makeContext();
  EXPECT_EQ(adapters[0].enumerated, 0);
  EXPECT_EQ(modesOf(adapters[0]), (std::vector<Mode>{{640, 480, 16}, {800, 600, 16}}));
}

// The driver object is still created when Direct3D is not available. The mode list is then empty,
// without even the 640 x 480 entry that an enumerated adapter starts with.
TEST_F(Adapters, WithoutDirect3DNothingIsEnumerated) {
  d3d8test::failDirect3DCreate(true);
  kwCD3D8Context* context = makeContext();
  EXPECT_EQ(context->getAdapterCount(), 0);
  EXPECT_EQ(adapters[0].enumerated, 0);
  EXPECT_EQ(context->getAdapterName(0), nullptr);
  EXPECT_EQ(adapters[0].modes.getCount(), 0);
}

TEST_F(Adapters, SelectAdapterHandsOutTheRecordTheEngineEdits) {
  d3d8test::setAdapters({adapterNamed("first"), adapterNamed("second")});
  kwCD3D8Context* context = makeContext();

  AdapterInfo* record = context->selectAdapter(1);
  // The pointer goes to the global record itself, so what the engine writes through it is what the
  // driver later reads.
  ASSERT_EQ(record, &adapters[1]);
  EXPECT_EQ(context->selectedAdapter, 1);
  EXPECT_EQ(deviceGlobals.adapterIndex, 1);
  record->displayDepth = 32;
  record->antialias = 1;
  // Selecting the same adapter again must not refill its record, or the engine's settings would be
  // lost.
  EXPECT_EQ(context->selectAdapter(1)->displayDepth, 32);
  EXPECT_EQ(context->selectAdapter(1)->antialias, 1);

  // An index outside 0 to 5 gives null and leaves the earlier selection in both places, so a
  // failed call needs no undoing.
  for (int outside : {6, -1, 100}) {
    EXPECT_EQ(context->selectAdapter(outside), nullptr) << outside;
    EXPECT_EQ(context->selectedAdapter, 1) << outside;
    EXPECT_EQ(deviceGlobals.adapterIndex, 1) << outside;
  }
}

TEST_F(Adapters, DescriptionTextAndFlagsAreTheSameForEveryIndex) {
  kwCD3D8Context* context = makeContext();
  // Index 9 is past the six records, so these answers cannot depend on an adapter record existing.
  for (int index : {0, 3, 9}) {
    EXPECT_STREQ(context->getDescription(index), "super duper\nfunky dunky\ndirectx8\nmega card\n\n");
    EXPECT_FALSE(context->isAdapterFlagA(index));
    EXPECT_TRUE(context->isAdapterFlagB(index));
    EXPECT_FALSE(context->isAdapterFlagC(index));
  }
}

TEST_F(Adapters, BeforeAnyDeviceTheContextIsFullScreenWithoutTextureLimit) {
  kwCD3D8Context* context = makeContext();
  EXPECT_TRUE(context->isFullscreen());
  EXPECT_EQ(context->getMaxTextureSize(), 0);

  HWND window =
      CreateWindowExA(0, "STATIC", "view", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(context->deviceHolder->createDevice(window, 1));
  EXPECT_FALSE(context->isFullscreen());
  // The limit comes from the device capabilities, specifically the maximum texture height, which
  // is why it is 0 until a device exists.
  EXPECT_EQ(context->getMaxTextureSize(), static_cast<int>(d3d8test::defaultCaps().MaxTextureHeight));
  // Destroys the driver object, and the device with it, before the window. TearDown repeats the
  // call with nothing left to destroy.
  kwDriverEntry(false);
  DestroyWindow(window);
}

// The engine compiles the same record; order and widths must hold on any
// pointer size, so offsets are checked relative to each other.
TEST(AdapterInfoLayout, FieldsKeepTheirOrderAndWidths) {
  // Offsets are measured on a real object. The expected values are built up from pointer size and
  // alignment, so the same checks hold in 32-bit and 64-bit builds.
  AdapterInfo record;
  const auto* base = reinterpret_cast<const unsigned char*>(&record);
  auto offsetOf = [base](const void* field) {
    return static_cast<size_t>(static_cast<const unsigned char*>(field) - base);
  };
  const void* flags[] = {&record.engineFlag1,
                         &record.supports32Bit,
                         &record.vsync,
                         &record.engineFlag4,
                         &record.engineFlag5,
                         &record.canMipMap,
                         &record.useMipMaps,
                         &record.canMultisample,
                         &record.enumerated,
                         &record.windowedAtEnumeration,
                         &record.antialias,
                         &record.engineFlags12to14[0],
                         &record.engineFlags12to14[1],
                         &record.engineFlags12to14[2]};
  // The fourteen flags take one byte each with no gaps, so a flag's position in the list is also
  // its offset, 0 to 13.
  for (size_t i = 0; i < 14; ++i) EXPECT_EQ(offsetOf(flags[i]), i) << "flag " << i;

  // Rounds an offset up to the next multiple of the alignment: 14 becomes 16 for an alignment of 4
  // as well as 8.
  auto alignUp = [](size_t offset, size_t alignment) { return (offset + alignment - 1) / alignment * alignment; };
  // The description pointer therefore starts at 16 for both pointer sizes, and engineWord follows
  // at 20 or 24.
  const size_t description = alignUp(14, alignof(char*));
  EXPECT_EQ(offsetOf(&record.description), description);
  EXPECT_EQ(offsetOf(&record.engineWord), description + sizeof(char*));
  EXPECT_EQ(offsetOf(&record.engineNumber), description + sizeof(char*) + 4);
  EXPECT_EQ(offsetOf(&record.displayDepth), description + sizeof(char*) + 8);
  EXPECT_EQ(offsetOf(&record.textureDepth), description + sizeof(char*) + 10);
  EXPECT_EQ(offsetOf(&record.selectedMode), description + sizeof(char*) + 12);
  // The fields before the array end 14 bytes after the pointer, at 34 with 4-byte pointers or 38
  // with 8-byte ones, and are then rounded up to the array's alignment.
  EXPECT_EQ(offsetOf(&record.modes), alignUp(description + sizeof(char*) + 14, alignof(kwCArray<DisplayModeEntry>)));
  EXPECT_EQ(sizeof(record.displayDepth), 2u);
  EXPECT_EQ(sizeof(record.engineWord), 4u);
  EXPECT_EQ(sizeof(record.engineNumber), 4u);
  // The mode array is the last member and no padding follows it, so a field added at the end would
  // fail here.
  EXPECT_EQ(sizeof(AdapterInfo), offsetOf(&record.modes) + sizeof(kwCArray<DisplayModeEntry>));

  // The defaults an enumeration starts from.
  EXPECT_EQ(record.engineFlag1, 1);
  EXPECT_EQ(record.vsync, 1);
  EXPECT_EQ(record.engineNumber, 4.0f);
  // The same depth that a recreated driver object is expected to restore after the engine has
  // changed it.
  EXPECT_EQ(record.displayDepth, 16);
  EXPECT_EQ(record.textureDepth, 32);
  EXPECT_EQ(sizeof(DisplayModeEntry), 6u);
}

}  // namespace

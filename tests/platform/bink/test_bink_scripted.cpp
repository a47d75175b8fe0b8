// The binkw32 API over scripted videos: handle fields, frame copies in every
// surface type, pacing against the virtual clock, and the checks that keep a
// careless caller memory-safe.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bink.h"
#include "bink_testing.h"
#include "d3d8_fixture.h"

namespace {

// Plays scripted videos through the Bink calls and compares the copied bytes, the waits and the
// recorded calls with values worked out in the tests. A video enters through open(), which
// registers the script under a name and keeps the handle for TearDown to close. Pictures come from
// a pixel function of frame and position, so the expected value of a pixel can be computed again
// at the check. Time is the virtual clock, which the pacing tests advance by exact milliseconds.
class BinkTest : public D3D8Test {
 protected:
  void SetUp() override {
    // The base method calls w32test::reset(), so the virtual clock is switched on after it, not
    // before.
    D3D8Test::SetUp();
    binktest::reset();
    w32test::enableVirtualClock();
  }

  void TearDown() override {
    // Handles go before the base class releases the device. The count below then also catches a
    // handle that a test opened without open().
    for (HBINK bink : opened) BinkClose(bink);
    EXPECT_EQ(binktest::openCount(), 0);
    D3D8Test::TearDown();
  }

  // The script must be registered before BinkOpen asks for its name. A null result is returned but
  // not stored, so TearDown closes real handles only; a test that closes one itself has to take it
  // out of `opened`.
  HBINK open(const char* name, const binktest::ScriptedVideo& video) {
    binktest::addScriptedVideo(name, video);
    HBINK bink = BinkOpen(name, BINKSIMULATE);
    if (bink) opened.push_back(bink);
    return bink;
  }

  std::vector<HBINK> opened;
};

// A pattern that differs in every pixel and frame, so that a wrong row,
// column or frame shows.
uint32_t pattern(uint32_t frame, uint32_t x, uint32_t y) {
  // Red carries x, green y and blue the frame, in steps of 8: pattern(1, 1, 0) is 0xFF080008. Each
  // value must stay below 32, since 32 * 8 = 256 would spill into the next channel.
  return 0xFF000000u | (x * 8u) << 16 | (y * 8u) << 8 | (frame * 8u);
}

binktest::ScriptedVideo patterned(uint32_t width, uint32_t height, uint32_t frames) {
  binktest::ScriptedVideo video;
  video.width = width;
  video.height = height;
  video.frames = frames;
  video.pixel = pattern;
  return video;
}

// Puts the value together byte by byte, so neither the host's byte order nor the alignment of `at`
// matters: 08 FC F8 80 gives 0x80F8FC08. `bytes` may be at most 4, the width of the result.
uint32_t readLittleEndian(const uint8_t* at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint32_t(at[i]) << (8 * i);
  return value;
}

TEST_F(BinkTest, OpenGivesTheVideosSizeAndStartsAtFrameOne) {
  binktest::ScriptedVideo video = patterned(20, 10, 7);
  video.frameRate = 25;
  HBINK bink = open("intro.bik", video);
  ASSERT_NE(bink, nullptr);
  EXPECT_EQ(bink->Width, 20u);
  EXPECT_EQ(bink->Height, 10u);
  EXPECT_EQ(bink->Frames, 7u);
  EXPECT_EQ(bink->FrameNum, 1u);
  EXPECT_EQ(bink->FrameRate, 25u);
  EXPECT_EQ(bink->FrameRateDiv, 1u);
  EXPECT_EQ(bink->OpenFlags, BINKSIMULATE);
  EXPECT_EQ(binktest::openCount(), 1);
}

TEST_F(BinkTest, FramesAreDecodedInOrderAndCopiedAtThePitch) {
  HBINK bink = open("v.bik", patterned(5, 3, 3));
  ASSERT_NE(bink, nullptr);
  constexpr int kPitch = 5 * 4 + 12;  // padding after each row must stay untouched
  for (uint32_t frame = 1; frame <= 3; ++frame) {
    // A fresh buffer for each frame, so pixels left by the previous one cannot pass for a new
    // copy. A row is 20 bytes of pixels and 12 of padding.
    std::vector<uint8_t> memory(kPitch * 3, 0xAB);
    EXPECT_EQ(BinkDoFrame(bink), 0);
    EXPECT_EQ(BinkCopyToBuffer(bink, memory.data(), kPitch, 3, 0, 0, BINKSURFACE32A), 0);
    for (uint32_t y = 0; y < 3; ++y) {
      for (uint32_t x = 0; x < 5; ++x)
        EXPECT_EQ(readLittleEndian(&memory[y * kPitch + x * 4], 4), pattern(frame, x, y))
            << frame << ": " << x << "," << y;
      for (int pad = 20; pad < kPitch; ++pad) EXPECT_EQ(memory[y * kPitch + pad], 0xAB);
    }
    // Decoding and copying leave FrameNum alone; it moves on with BinkNextFrame.
    EXPECT_EQ(bink->FrameNum, frame);
    BinkNextFrame(bink);
  }
}

// The 16-bit types keep the top bits of each channel: 565 gives 0xFFE1 and 555 gives 0x7FE1, with
// its top bit clear. BINKSURFACE32 replaces the alpha 0x80 by 0xFF, while BINKSURFACE32A keeps it.
TEST_F(BinkTest, EachSurfaceTypeGetsItsOwnLayout) {
  struct Case {
    U32 type;
    int bytes;
    uint32_t expected;  // of the colour 0x80F8FC08 (alpha 0x80)
  } cases[] = {
      {BINKSURFACE565, 2, (0xF8u >> 3) << 11 | (0xFCu >> 2) << 5 | (0x08u >> 3)},
      {BINKSURFACE555, 2, (0xF8u >> 3) << 10 | (0xFCu >> 3) << 5 | (0x08u >> 3)},
      {BINKSURFACE32, 4, 0xFFF8FC08u},
      {BINKSURFACE32A, 4, 0x80F8FC08u},
  };
  binktest::ScriptedVideo video;
  video.width = 2;
  video.height = 1;
  video.pixel = [](uint32_t, uint32_t, uint32_t) { return 0x80F8FC08u; };
  HBINK bink = open("v.bik", video);
  ASSERT_NE(bink, nullptr);
  ASSERT_EQ(BinkDoFrame(bink), 0);
  for (const Case& c : cases) {
    std::vector<uint8_t> memory(8, 0);
    EXPECT_EQ(BinkCopyToBuffer(bink, memory.data(), 8, 1, 0, 0, c.type), 0);
    EXPECT_EQ(readLittleEndian(&memory[0], c.bytes), c.expected) << "type " << c.type;
    // The second pixel starts one pixel size further on, which shows that the copy steps by the
    // size of its type.
    EXPECT_EQ(readLittleEndian(&memory[c.bytes], c.bytes), c.expected) << "type " << c.type;
  }
}

TEST_F(BinkTest, CopiesHonourTheOffsetAndTheRowLimit) {
  HBINK bink = open("v.bik", patterned(2, 4, 1));
  ASSERT_NE(bink, nullptr);
  ASSERT_EQ(BinkDoFrame(bink), 0);
  // 4 x 3 pixels of memory; the frame goes to (1, 1) and only 2 of its rows fit.
  constexpr int kPitch = 16;
  std::vector<uint8_t> memory(kPitch * 3, 0);
  // The row count is that of the whole memory, not of the part below the offset: 3 rows less the
  // offset of 1 leave 2. A third row would land behind the vector's 48 bytes.
  EXPECT_EQ(BinkCopyToBuffer(bink, memory.data(), kPitch, 3, 1, 1, BINKSURFACE32A), 0);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      const bool inside = x >= 1 && x <= 2 && y >= 1;
      EXPECT_EQ(readLittleEndian(&memory[y * kPitch + x * 4], 4), inside ? pattern(1, x - 1, y - 1) : 0u)
          << x << "," << y;
    }
}

TEST_F(BinkTest, NothingIsWrittenWithoutADecodedFrameOrAKnownType) {
  HBINK bink = open("v.bik", patterned(2, 2, 1));
  ASSERT_NE(bink, nullptr);
  std::vector<uint8_t> memory(16, 0x11);
  EXPECT_NE(BinkCopyToBuffer(bink, memory.data(), 8, 2, 0, 0, BINKSURFACE32), 0);  // before BinkDoFrame
  ASSERT_EQ(BinkDoFrame(bink), 0);
  // This is the -1 that BinkDX8SurfaceType answers for a format without a Bink type, passed on
  // unchecked.
  EXPECT_NE(BinkCopyToBuffer(bink, memory.data(), 8, 2, 0, 0, U32(-1)), 0);
  EXPECT_NE(BinkCopyToBuffer(bink, memory.data(), 8, 2, 0, 0, BINKSURFACEYUY2), 0);
  // One comparison covers all three refused copies, as they share the buffer.
  EXPECT_EQ(memory, std::vector<uint8_t>(16, 0x11));
}

TEST_F(BinkTest, SurfaceTypeFollowsTheSurfaceFormat) {
  createWindowedDevice();
  struct Case {
    D3DFORMAT format;
    S32 type;
  } cases[] = {
      {D3DFMT_R5G6B5, BINKSURFACE565},
      {D3DFMT_X1R5G5B5, BINKSURFACE555},
      {D3DFMT_X8R8G8B8, BINKSURFACE32},
      {D3DFMT_A8R8G8B8, BINKSURFACE32A},
      {D3DFMT_A4R4G4B4, -1},
  };
  for (const Case& c : cases) {
    IDirect3DSurface8* surface = nullptr;
    ASSERT_EQ(device->CreateImageSurface(4, 4, c.format, &surface), D3D_OK);
    EXPECT_EQ(BinkDX8SurfaceType(surface), c.type) << "format " << c.format;
    // Released in every round, because TearDown expects no live objects.
    surface->Release();
  }
  EXPECT_EQ(BinkDX8SurfaceType(nullptr), -1);
}

TEST_F(BinkTest, ACopyLargerThanTheTypedSurfaceIsClippedToItAndRecorded) {
  createWindowedDevice();
  HBINK bink = open("big.bik", patterned(8, 8, 1));
  ASSERT_NE(bink, nullptr);
  ASSERT_EQ(BinkDoFrame(bink), 0);
  IDirect3DSurface8* surface = nullptr;
  ASSERT_EQ(device->CreateImageSurface(4, 4, D3DFMT_X8R8G8B8, &surface), D3D_OK);
  D3DLOCKED_RECT locked = {};
  ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
  // The caller claims 8 rows for a surface of 4.
  BinkCopyToBuffer(bink, locked.pBits, locked.Pitch, 8, 0, 0, U32(BinkDX8SurfaceType(surface)));
  surface->UnlockRect();
  // The frame is too wide and too high, yet the whole copy counts as one violation. The ASSERT
  // also guards the index below against an empty list.
  ASSERT_EQ(binktest::violations().size(), 1u);
  EXPECT_NE(binktest::violations()[0].find("past the surface"), std::string::npos);
  const d3d8test::Image image = d3d8test::readSurface(surface);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(image.at(x, y), pattern(1, x, y)) << x << "," << y;
  surface->Release();
}

TEST_F(BinkTest, FramesAreDueAtTheFrameRate) {
  binktest::ScriptedVideo video = patterned(2, 2, 4);
  video.frameRate = 20;  // a frame every 50 ms
  HBINK bink = open("v.bik", video);
  ASSERT_NE(bink, nullptr);
  w32test::advanceClockMilliseconds(500);  // the schedule starts at the first wait, not at open
  EXPECT_EQ(BinkWait(bink), 0);
  BinkNextFrame(bink);
  // Nonzero means not yet due. The first wait, at 500 ms, started the schedule, so frame 2 is due
  // at 550: refused at 549, granted at 550.
  EXPECT_NE(BinkWait(bink), 0);
  w32test::advanceClockMilliseconds(49);
  EXPECT_NE(BinkWait(bink), 0);
  w32test::advanceClockMilliseconds(1);
  EXPECT_EQ(BinkWait(bink), 0);
  BinkNextFrame(bink);
  EXPECT_NE(BinkWait(bink), 0);
}

TEST_F(BinkTest, ACallerFarBehindPlaysOnAtTheFrameRateFromWhereItIs) {
  binktest::ScriptedVideo video = patterned(2, 2, 5);
  video.frameRate = 20;
  HBINK bink = open("v.bik", video);
  ASSERT_NE(bink, nullptr);
  EXPECT_EQ(BinkWait(bink), 0);
  w32test::advanceClockMilliseconds(1000);
  BinkNextFrame(bink);
  // Frame 2 was due at 50 ms, so at 1000 it is granted at once. On the old schedule frame 3, due
  // at 100, would be too; the wait below shows that the schedule restarts from the late frame.
  EXPECT_EQ(BinkWait(bink), 0);
  BinkNextFrame(bink);
  EXPECT_NE(BinkWait(bink), 0);  // not all of the missed frames at once
}

TEST_F(BinkTest, QueuedWaitAnswersComeFirst) {
  HBINK bink = open("v.bik", patterned(2, 2, 2));
  ASSERT_NE(bink, nullptr);
  binktest::queueWaitAnswers({1, 1, 0});
  EXPECT_EQ(BinkWait(bink), 1);
  EXPECT_EQ(BinkWait(bink), 1);
  EXPECT_EQ(BinkWait(bink), 0);
  EXPECT_EQ(BinkWait(bink), 0);  // the clock again: frame 1 is due
}

TEST_F(BinkTest, SettingsAndCallsAreRecorded) {
  EXPECT_NE(BinkSetSoundSystem(BinkOpenDirectSound, 0), 0);
  BinkSetSimulate(1200000);
  HBINK bink = open("v.bik", patterned(2, 2, 2));
  ASSERT_NE(bink, nullptr);
  BinkSetVolume(bink, 0, 16384);
  EXPECT_EQ(binktest::soundSystem(), &BinkOpenDirectSound);
  EXPECT_EQ(binktest::simulateRate(), 1200000u);
  EXPECT_EQ(binktest::volume(bink, 0), 16384);
  const auto opens = binktest::calls("BinkOpen");
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].text, "v.bik");
  // The name is recorded as text, and args[1] holds the flags, BinkOpen's second argument.
  EXPECT_EQ(opens[0].args[1], int64_t(BINKSIMULATE));
}

TEST_F(BinkTest, DecodingStopsAfterTheLastFrame) {
  HBINK bink = open("v.bik", patterned(2, 2, 1));
  ASSERT_NE(bink, nullptr);
  EXPECT_EQ(BinkDoFrame(bink), 0);
  EXPECT_EQ(BinkDoFrame(bink), 0);  // the same frame again decodes nothing new
  BinkNextFrame(bink);
  EXPECT_NE(BinkDoFrame(bink), 0);
  std::vector<uint8_t> memory(16, 0);
  EXPECT_EQ(BinkCopyToBuffer(bink, memory.data(), 8, 2, 0, 0, BINKSURFACE32A), 0);  // the last picture stays
  // Byte 4 begins the pixel (1, 0) of frame 1, 0xFF080008.
  EXPECT_EQ(readLittleEndian(&memory[4], 4), pattern(1, 1, 0));
}

TEST_F(BinkTest, HandlesThatAreNotOpenAreRefusedAndRecorded) {
  HBINK bink = open("v.bik", patterned(2, 2, 2));
  ASSERT_NE(bink, nullptr);
  BinkClose(bink);
  // Keeps TearDown from closing the handle a second time.
  opened.clear();
  EXPECT_EQ(binktest::openCount(), 0);
  // A closed handle counts as due, so a loop waiting for 0 ends; decoding with it fails instead.
  EXPECT_EQ(BinkWait(bink), 0);
  EXPECT_NE(BinkDoFrame(bink), 0);
  BinkClose(bink);
  // One each for the wait, the decode and the second close; the first close was valid.
  EXPECT_EQ(binktest::violations().size(), 3u);
  BinkClose(nullptr);  // closing nothing is no fault
  EXPECT_EQ(binktest::violations().size(), 3u);
}

}  // namespace

// Video playback on scripted Bink videos and the Direct3D 8 stand-in: frames
// by their pixels in the video texture or the back buffer, the calls that
// reach Bink and the device, and the ends of playback.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "bink.h"
#include "bink_testing.h"
#include "kwD3D8Image.h"
#include "kwD3D8Texture.h"
#include "kwD3D8Video.h"
#include "kwRenderDevice.h"
#include "kwTexture.h"
#include "test_display_fixture.h"

namespace {

// The texture the open video's frames go into, or null.
kwCD3D8VideoTexture* videoTexture() { return kwCD3D8VideoPlayer::testing().videoTexture; }

// Each pixel encodes its own place: red is x * 8, green is y * 8 and blue is frame * 40. Frame 2
// at (3, 1) gives 0xFF180850. Values are distinct up to x 31, y 31 and frame 6; beyond that a
// product outgrows its byte and spills into the next channel, so compared frames stay within those
// limits.
uint32_t pattern(uint32_t frame, uint32_t x, uint32_t y) {
  return 0xFF000000u | (x * 8u) << 16 | (y * 8u) << 8 | (frame * 40u);
}

binktest::ScriptedVideo patterned(uint32_t width, uint32_t height, uint32_t frames) {
  binktest::ScriptedVideo video;
  video.width = width;
  video.height = height;
  video.frames = frames;
  video.pixel = pattern;
  return video;
}

// Each test scripts a video, plays it through the context and steps it with updateVideo. Time
// moves only when the test advances the clock, so which frame is due is fully determined.
class VideoTest : public DriverDeviceTest {
 protected:
  void SetUp() override {
    DriverDeviceTest::SetUp();
    binktest::reset();
    initialiseWindowed();
    kwCRenderDevice::setActiveContext(context);
  }

  void TearDown() override {
    // Closing here also covers tests that end in mid-playback; after a test that closed the video
    // itself it does nothing. The open count is checked afterwards, so a handle that was not given
    // back fails the test.
    context->closeVideo();
    EXPECT_EQ(binktest::openCount(), 0);
    EXPECT_TRUE(binktest::violations().empty()) << binktest::violations()[0];
    kwCRenderDevice::setActiveContext(nullptr);
    DriverDeviceTest::TearDown();
  }

  // The script has to be registered before playVideo opens it by name. Both logs are cleared
  // afterwards, so tests see only what updateVideo causes; tests about opening itself call
  // playVideo directly.
  void play(const char* name, const binktest::ScriptedVideo& script, float volume = 1.0f) {
    binktest::addScriptedVideo(name, script);
    context->playVideo(name, volume);
    d3d8test::clearCalls();
    binktest::clearCalls();
  }

  static d3d8test::Image videoTextureImage() {
    IDirect3DTexture8* texture = static_cast<kwCD3D8Texture*>(videoTexture()->getDeviceTexture())->getD3DTexture();
    IDirect3DSurface8* level = nullptr;
    if (!texture || FAILED(texture->GetSurfaceLevel(0, &level))) return {};
    d3d8test::Image image = d3d8test::readSurface(level);
    // GetSurfaceLevel added a reference, which would keep the texture alive after the video is
    // closed.
    level->Release();
    return image;
  }

  // Every pixel of the top-left width x height of `image` against frame
  // `frame`, and, when `rest` is given, every pixel outside it.
  static void expectFrame(const d3d8test::Image& image, uint32_t width, uint32_t height, uint32_t frame,
                          const uint32_t* rest = nullptr) {
    // A failed ASSERT leaves only this helper, not the test that called it, but it does prevent
    // reading pixels outside the image.
    ASSERT_GE(image.width, int(width));
    ASSERT_GE(image.height, int(height));
    int wrong = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        const bool inside = uint32_t(x) < width && uint32_t(y) < height;
        // Without `rest` the caller makes no claim about the pixels around the frame, as with the
        // back buffer, where earlier contents may remain.
        if (!inside && !rest) continue;
        const uint32_t expected = inside ? pattern(frame, uint32_t(x), uint32_t(y)) : *rest;
        // All wrong pixels are counted but only the first five are reported, which keeps a wholly
        // wrong frame readable.
        if (image.at(x, y) != expected && wrong++ < 5)
          ADD_FAILURE() << "frame " << frame << " pixel " << x << "," << y << ": " << std::hex << image.at(x, y)
                        << " instead of " << expected;
      }
  }

  int presentCount() const { return int(d3d8test::presents(device()).size()); }
};

TEST_F(VideoTest, FramesReachTheVideoTextureOneByOneUntilTheLast) {
  play("intro.bik", patterned(12, 6, 3));
  ASSERT_NE(videoTexture(), nullptr);
  EXPECT_EQ(videoTexture()->getSize(), 16);
  const uint32_t transparentBlack = 0xFF000000u;  // X8R8G8B8 reads back opaque
  // A frame of 0 x 0 puts every pixel in the rest, so this checks that the whole texture starts
  // out black before the first update.
  expectFrame(videoTextureImage(), 0, 0, 0, &transparentBlack);

  const int presentsBefore = presentCount();
  for (uint32_t frame = 1; frame <= 3; ++frame) {
    // The last frame is still decoded and presented; false only says that nothing follows it. A
    // caller must not take false to mean that this update showed nothing.
    EXPECT_EQ(context->updateVideo(), frame < 3) << "frame " << frame;
    expectFrame(videoTextureImage(), 12, 6, frame, &transparentBlack);
    EXPECT_EQ(presentCount(), presentsBefore + int(frame));
    // A frame lasts 33.3 ms, so 34 is the first whole number of milliseconds at which the next one
    // is due.
    w32test::advanceClockMilliseconds(34);  // one frame at 30 per second
  }
  EXPECT_EQ(video->FrameNum, 3u);
  EXPECT_EQ(binktest::callCount("BinkNextFrame"), 2);  // never past the last frame
  EXPECT_EQ(binktest::callCount("BinkDoFrame"), 3);
}

TEST_F(VideoTest, AShownFrameIsCopiedIntoItsRectangleAndDrawnInASceneOfItsOwn) {
  play("intro.bik", patterned(12, 6, 2));
  ASSERT_TRUE(context->updateVideo());

  const auto copies = binktest::calls("BinkCopyToBuffer");
  // One copy per shown frame, placed at the top-left corner of the texture with the texture's
  // pitch rather than the frame's own width.
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].args[2], 16 * 4);  // the texture's pitch
  EXPECT_EQ(copies[0].args[3], 6);  // the video's height
  EXPECT_EQ(copies[0].args[4], 0);
  EXPECT_EQ(copies[0].args[5], 0);
  EXPECT_EQ(copies[0].args[6], BINKSURFACE32);
  const auto locks = d3d8test::calls("LockRect");
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_NE(locks[0].args[0], 0u);  // a rectangle, not the whole level

  // Only the calls that frame a scene are kept, since state changes and draws between them may
  // vary without breaking the order.
  std::vector<std::string> order;
  for (const auto& call : d3d8test::calls())
    if (call.method == "BeginScene" || call.method == "Clear" || call.method == "EndScene" || call.method == "Present")
      order.push_back(call.method);
  EXPECT_EQ(order, (std::vector<std::string>{"BeginScene", "Clear", "EndScene", "Present"}));
  const auto clears = d3d8test::calls("Clear");
  EXPECT_EQ(clears[0].args[2], uint64_t(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
  EXPECT_FALSE(d3d8test::inScene(device()));
  EXPECT_TRUE(violations().empty()) << violations()[0];
}

TEST_F(VideoTest, TheFrameCoversTheWholeScreen) {
  // A 12 x 6 frame in a 16 x 16 texture: left half red, right half blue,
  // top rows brighter, so that a wrong texture rectangle, flip or stretch shows.
  binktest::ScriptedVideo script;
  script.width = 12;
  script.height = 6;
  script.frames = 2;
  // Colour tells left from right and brightness tells top from bottom, so mirroring, turning or
  // shifting the picture changes at least one probe.
  script.pixel = [](uint32_t, uint32_t x, uint32_t y) {
    const uint32_t level = y < 3 ? 0xF0u : 0x80u;
    return 0xFF000000u | (x < 6 ? level << 16 : level);
  };
  play("halves.bik", script);
  ASSERT_TRUE(context->updateVideo());
  const d3d8test::Image screen = d3d8test::readBackBuffer(device());
  ASSERT_EQ(screen.width, kWindowWidth);
  // The quad is 4 pixels wider than the viewport, so the halves meet at 102;
  // the probes keep clear of the rows and columns that filtering blends.
  struct Probe {
    int x, y;
    uint32_t colour;
  } probes[] = {{2, 2, 0xFFF00000u},   {90, 30, 0xFFF00000u},  {115, 30, 0xFF0000F0u},  {197, 2, 0xFF0000F0u},
                {2, 147, 0xFF800000u}, {90, 120, 0xFF800000u}, {115, 120, 0xFF000080u}, {197, 147, 0xFF000080u}};
  for (const Probe& p : probes) EXPECT_EQ(screen.at(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(VideoTest, TheQuadSpansTheViewportPlusFourAndTheFramesShareOfTheTexture) {
  play("wide.bik", patterned(640, 480, 2));
  ASSERT_NE(videoTexture(), nullptr);
  ASSERT_EQ(videoTexture()->getSize(), 1024);
  ASSERT_TRUE(context->updateVideo());
  const auto draws = d3d8test::calls("DrawPrimitive");
  ASSERT_EQ(draws.size(), 1u);
  const std::vector<uint8_t> bytes = d3d8test::bufferBytes(context->ringBuffer);
  // The quad is read back from the ring buffer at the start vertex given to the draw call, because
  // the ring may hold other vertices before it.
  ScreenVertex corners[4];
  ASSERT_GE(bytes.size(), (draws[0].args[1] + 4) * sizeof(ScreenVertex));
  std::memcpy(corners, bytes.data() + draws[0].args[1] * sizeof(ScreenVertex), sizeof(corners));
  // 640 / 1024 and 480 / 1024, less the half texel the quad keeps inside.
  const float halfTexel = 0.5f / 1024.0f;
  EXPECT_FLOAT_EQ(corners[0].x, 0.0f);
  EXPECT_FLOAT_EQ(corners[0].y, 0.0f);
  // Corner 2 lies diagonally opposite corner 0, so these two corners fix the whole rectangle. Only
  // the width gets the extra 4 pixels; the height is that of the window.
  EXPECT_FLOAT_EQ(corners[2].x, float(kWindowWidth + 4));
  EXPECT_FLOAT_EQ(corners[2].y, float(kWindowHeight));
  EXPECT_FLOAT_EQ(corners[0].u, halfTexel);
  EXPECT_FLOAT_EQ(corners[2].u, 0.625f - halfTexel);
  EXPECT_FLOAT_EQ(corners[2].v, 0.46875f - halfTexel);
}

// Bink's volume is the given one times 32768: 0.5 gives 16384 and -0.75 gives -24576. NaN becomes
// 0, and a product too large for 32 bits stops at the largest int32_t.
TEST_F(VideoTest, OpeningSetsSoundAndRateFirstAndPassesTheVolume) {
  struct Case {
    float volume;
    int32_t bink;
  } cases[] = {
      {1.0f, 32768},
      {0.5f, 16384},
      {0.0f, 0},
      {-0.75f, -24576},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {1e30f, std::numeric_limits<int32_t>::max()},
  };
  for (const Case& c : cases) {
    // Closed before the log is cleared, so that the BinkClose of the previous case does not come
    // first in the order checked below.
    context->closeVideo();
    binktest::clearCalls();
    binktest::addScriptedVideo("v.bik", patterned(4, 4, 1));
    context->playVideo("v.bik", c.volume);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(binktest::volume(video, 0), c.bink) << "volume " << c.volume;
    std::vector<std::string> order;
    for (const auto& call : binktest::calls()) order.push_back(call.function);
    // The sound system and the simulated rate must be set before BinkOpen, as they apply to videos
    // opened after them.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
              (std::vector<std::string>{"BinkSetSoundSystem", "BinkSetSimulate", "BinkOpen"}));
  }
  EXPECT_EQ(binktest::soundSystem(), &BinkOpenDirectSound);
  EXPECT_EQ(binktest::simulateRate(), 1200000u);
  // The log was cleared at each turn, so the first BinkOpen in it is the one of the last case.
  EXPECT_EQ(binktest::calls("BinkOpen")[0].args[1], 0x400000);
}

// The edge is the smallest power of two that is not below the larger side. A side that already is
// one is kept, so 512 stays 512 while 513 goes to 1024; the smaller side has no influence, as the
// texture is square.
TEST_F(VideoTest, TheTextureEdgeIsThePowerOfTwoAboveTheLargerSide) {
  struct Case {
    uint32_t width, height;
    int32_t edge;
  } cases[] = {{640, 480, 1024}, {512, 512, 512}, {1, 1, 1}, {513, 2, 1024}, {3, 200, 256}, {4096, 1, 4096}};
  for (const Case& c : cases)
    EXPECT_EQ(kwCD3D8VideoPlayer::textureEdge(c.width, c.height), c.edge) << c.width << " x " << c.height;
  play("wide.bik", patterned(640, 480, 1));
  ASSERT_NE(videoTexture(), nullptr);
  EXPECT_EQ(videoTexture()->getSize(), 1024);
}

TEST_F(VideoTest, AFrameNotYetDueShowsAndPresentsNothing) {
  play("v.bik", patterned(8, 8, 3));
  ASSERT_TRUE(context->updateVideo());
  const int presents = presentCount();
  d3d8test::clearCalls();
  binktest::clearCalls();
  // False would end playback for the caller, so a frame that is merely not due yet has to answer
  // true.
  EXPECT_TRUE(context->updateVideo());  // the clock has not moved
  EXPECT_EQ(binktest::callCount("BinkDoFrame"), 0);
  EXPECT_EQ(binktest::callCount("BinkNextFrame"), 0);
  EXPECT_EQ(presentCount(), presents);
  EXPECT_EQ(d3d8test::callCount("BeginScene"), 0);
  // The first update showed frame 1 and moved on to frame 2, which is still waiting to be decoded.
  EXPECT_EQ(video->FrameNum, 2u);
}

TEST_F(VideoTest, NoVideoAnswersFalse) {
  EXPECT_FALSE(context->updateVideo());  // nothing played

  play("v.bik", patterned(4, 4, 5));
  context->closeVideo();
  EXPECT_EQ(videoPlayer, nullptr);
  EXPECT_EQ(binktest::openCount(), 0);
  EXPECT_FALSE(context->updateVideo());
  context->closeVideo();  // a second close does nothing

  context->playVideo("/no/such/file.bik", 1.0f);
  // A failed open leaves a player object without a video, so the player's existence does not prove
  // that something is playing. closeVideo still has to be called to remove it.
  EXPECT_NE(videoPlayer, nullptr);
  EXPECT_EQ(video, nullptr);
  EXPECT_EQ(videoTexture(), nullptr);
  EXPECT_FALSE(context->updateVideo());
  context->closeVideo();
  EXPECT_EQ(videoPlayer, nullptr);

  binktest::clearCalls();
  context->playVideo(nullptr, 1.0f);
  EXPECT_EQ(binktest::callCount("BinkOpen"), 0);
  EXPECT_FALSE(context->updateVideo());
}

// Each side must lie between 1 and 4096. A video outside that is not kept open: no handle remains
// and updates answer false, just as after a failed open.
TEST_F(VideoTest, DamagedSizesAreNotPlayed) {
  struct Case {
    uint32_t width, height;
  } cases[] = {{0, 10}, {10, 0}, {4097, 16}, {16, 100000}};
  for (const Case& c : cases) {
    binktest::ScriptedVideo script = patterned(c.width, c.height, 2);
    // No pixel source is needed, as no frame of these videos may be decoded.
    script.pixel = nullptr;
    binktest::addScriptedVideo("bad.bik", script);
    context->playVideo("bad.bik", 1.0f);
    EXPECT_EQ(video, nullptr) << c.width << " x " << c.height;
    EXPECT_EQ(binktest::openCount(), 0);
    EXPECT_FALSE(context->updateVideo());
  }
}

TEST_F(VideoTest, AVideoWithoutFramesEndsAtOnce) {
  play("empty.bik", patterned(4, 4, 0));
  EXPECT_FALSE(context->updateVideo());
  EXPECT_EQ(binktest::callCount("BinkNextFrame"), 0);
}

TEST_F(VideoTest, ASecondVideoClosesTheFirst) {
  play("one.bik", patterned(8, 8, 4));
  // The global is overwritten when the second video opens, so the first handle is kept for
  // comparing with the one passed to BinkClose.
  HBINK first = video;
  const int textures = context->getTextureCount();
  binktest::addScriptedVideo("two.bik", patterned(8, 8, 4));
  context->playVideo("two.bik", 1.0f);
  const auto closes = binktest::calls("BinkClose");
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].args[0], int64_t(reinterpret_cast<uintptr_t>(first)));
  EXPECT_EQ(binktest::openCount(), 1);
  // The first video's texture went with it; an unchanged count shows that the second video's
  // texture took its place instead of adding to it.
  EXPECT_EQ(context->getTextureCount(), textures);
}

// When the parity is set, playVideo presents once and clears it; when it is clear, playVideo
// presents nothing and leaves it clear. The second turn also replaces the video of the first,
// which is still open.
TEST_F(VideoTest, PlayingPresentsOnlyWhileTheParityIsSet) {
  for (bool parity : {false, true}) {
    deviceGlobals.presentParity = parity;
    binktest::addScriptedVideo("v.bik", patterned(4, 4, 1));
    const int before = presentCount();
    context->playVideo("v.bik", 1.0f);
    EXPECT_EQ(presentCount(), before + (parity ? 1 : 0)) << "parity " << parity;
    EXPECT_FALSE(deviceGlobals.presentParity);
  }
}

// ---- without a usable video texture: straight into the back buffer ------------------------

class VideoBackBufferTest : public VideoTest {
 protected:
  // The video texture's Direct3D texture cannot be made.
  void play(const char* name, const binktest::ScriptedVideo& script) {
    d3d8test::injectFailure({"CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 0, 1000});
    VideoTest::play(name, script);
    // Failures last only while the video is opened. Later texture creations work again, and the
    // player is still expected to stay with the back buffer.
    d3d8test::clearFailures();
  }
};

// On this path the frame is copied directly and presented, with no quad to draw and so no scene or
// clear. It appears at its own size instead of being stretched over the window.
TEST_F(VideoBackBufferTest, FramesGoToTheTopLeftOfTheBackBufferWithoutAScene) {
  play("v.bik", patterned(30, 20, 2));
  for (uint32_t frame = 1; frame <= 2; ++frame) {
    EXPECT_EQ(context->updateVideo(), frame < 2);
    expectFrame(d3d8test::readBackBuffer(device()), 30, 20, frame);
    w32test::advanceClockMilliseconds(34);
  }
  EXPECT_EQ(d3d8test::callCount("BeginScene"), 0);
  EXPECT_EQ(d3d8test::callCount("Clear"), 0);
  EXPECT_EQ(d3d8test::callCount("Present"), 2);
  EXPECT_EQ(d3d8test::calls("LockRect")[0].args[0], 0u);  // the whole back buffer
  EXPECT_TRUE(violations().empty()) << violations()[0];
}

TEST_F(VideoBackBufferTest, AFrameLargerThanTheBackBufferIsNotCopiedAndPlaybackGoesOn) {
  // 100 pixels wider than the back buffer: copying would write beyond the end of each row, so the
  // copy is left out.
  play("big.bik", patterned(kWindowWidth + 100, 40, 2));
  EXPECT_TRUE(context->updateVideo());
  EXPECT_EQ(binktest::callCount("BinkCopyToBuffer"), 0);
  EXPECT_EQ(d3d8test::callCount("Present"), 1);
  // The frame counter moves on although nothing was copied, so playback still reaches its end.
  EXPECT_EQ(video->FrameNum, 2u);
  EXPECT_TRUE(violations().empty()) << violations()[0];
}

TEST_F(VideoTest, AVideoTextureTheContextDestroyedGivesWayToTheBackBuffer) {
  play("v.bik", patterned(30, 20, 3));
  ASSERT_TRUE(context->updateVideo());
  // A display-mode change destroys every texture, the video's among them.
  ASSERT_TRUE(context->destroyTexture(videoTexture()->getDeviceTexture()));
  d3d8test::clearCalls();
  w32test::advanceClockMilliseconds(34);
  EXPECT_TRUE(context->updateVideo());
  expectFrame(d3d8test::readBackBuffer(device()), 30, 20, 2);
  EXPECT_EQ(d3d8test::callCount("BeginScene"), 0);
}

// A display-mode change destroys every texture, the video's among them; the
// engine's next textures may take the freed address. The video never writes
// into them nor destroys them: its frames go to the back buffer.
TEST_F(VideoTest, TexturesMadeAfterTheVideoTexturesDestructionAreNeverTheVideos) {
  play("v.bik", patterned(30, 20, 3));
  ASSERT_TRUE(context->updateVideo());
  // Kept only to compare addresses; the object is gone after the next call and must not be
  // dereferenced.
  const kwCDeviceTexture* destroyed = videoTexture()->getDeviceTexture();
  context->destroyModeDependentObjects();
  EXPECT_EQ(videoTexture(), nullptr);

  // Blue engine textures, made until one takes the freed address (where the
  // allocator reuses it at once: not under AddressSanitizer's quarantine).
  kwCD3D8Image* blue = static_cast<kwCD3D8Image*>(context->createImage(kwCName("blue")));
  blue->setSize(0, 0);
  blue->setPixelFormat(kwPixelFormatA8R8G8B8, nullptr);
  blue->setSize(16, 16);
  blue->fill(kwCColour(0, 0, 255, 255));
  // All textures stay alive until the test ends, so each new one needs another address and the
  // loop can come upon the freed one. As locals they are destroyed before TearDown clears the
  // active context.
  std::vector<std::unique_ptr<kwCTexture>> engineTextures;
  bool reused = false;
  // Limited to 16 attempts, since the allocator is not obliged to hand the address out again.
  while (!reused && engineTextures.size() < 16) {
    engineTextures.push_back(std::make_unique<kwCTexture>(true, kwCName("engine"), false));
    ASSERT_TRUE(engineTextures.back()->load(blue, false));
    engineTextures.back()->select();
    reused = engineTextures.back()->getDeviceTexture() == destroyed;
  }
  context->destroyImage(blue);
  // The test can pass without the address being reused, so the result records whether the harder
  // case was actually met.
  RecordProperty("address reused", reused ? "yes" : "no");

  w32test::advanceClockMilliseconds(34);
  EXPECT_TRUE(context->updateVideo());
  expectFrame(d3d8test::readBackBuffer(device()), 30, 20, 2);
  const int textures = context->getTextureCount();
  context->closeVideo();
  // The video no longer owns a texture, so closing it must not remove any, not even one at the
  // address it once used.
  EXPECT_EQ(context->getTextureCount(), textures);
  for (const auto& texture : engineTextures) {
    IDirect3DTexture8* d3dTexture = static_cast<kwCD3D8Texture*>(texture->getDeviceTexture())->getD3DTexture();
    IDirect3DSurface8* level = nullptr;
    ASSERT_TRUE(d3dTexture && SUCCEEDED(d3dTexture->GetSurfaceLevel(0, &level)));
    // Still blue: neither the frame shown after the change nor the close touched the engine's
    // texels.
    EXPECT_EQ(d3d8test::readSurface(level).at(0, 0), 0xFF0000FFu);
    level->Release();
  }
}

// A lock failure costs one picture, not the video. The scene is still presented, with whatever the
// texture held before, and the frame counter advances to 2.
TEST_F(VideoTest, AFailedLockSkipsTheCopyButTheFrameIsPresentedAndPlaybackGoesOn) {
  play("v.bik", patterned(8, 8, 3));
  d3d8test::injectFailure({"LockRect"});
  EXPECT_TRUE(context->updateVideo());
  EXPECT_EQ(binktest::callCount("BinkCopyToBuffer"), 0);
  EXPECT_EQ(d3d8test::callCount("Present"), 1);
  EXPECT_EQ(video->FrameNum, 2u);
}

}  // namespace

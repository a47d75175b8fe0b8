// The frame: clear modes and presentation, device-loss recovery, windowed
// resizing, the pixel format, the clear, and frames without a device.
#include <vector>

#include "kwD3D8Window.h"
#include "kwDeviceTexture.h"
#include "kwDeviceVertexBuffer.h"
#include "kwImage.h"
#include "test_display_fixture.h"

namespace {

class FrameTest : public WindowedDriverTest {
 protected:
  void runFrame() {
    context->beginFrame();
    context->endFrame();
  }

  static int clears(DWORD flags) {
    int count = 0;
    for (const auto& call : d3d8test::calls("Clear"))
      if (call.args.size() > 2 && call.args[2] == flags) ++count;
    return count;
  }
};

struct ClearModeCase {
  int32_t mode;
  bool cleared;
  bool presented;
};

TEST_F(FrameTest, ClearModesDecideWhatIsClearedAndPresented) {
  const ClearModeCase cases[] = {
      {0, true, true},
      {1, false, false},
      {2, true, false},
      {3, true, true},
  };
  for (const ClearModeCase& c : cases) {
    SCOPED_TRACE(c.mode);
    context->setClearMode(c.mode);
    d3d8test::clearCalls();
    runFrame();
    EXPECT_EQ(clears(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), c.cleared ? 1 : 0);
    EXPECT_EQ(d3d8test::callCount("Present"), c.presented ? 1 : 0);
    EXPECT_FALSE(context->insideFrame);
  }
}

TEST_F(FrameTest, ClearingFillsTheBackBufferWithTheBackgroundColour) {
  context->setBackgroundColour(kwCColour(0, 0, 255, 255));
  context->beginFrame();
  EXPECT_EQ(d3d8test::readBackBuffer(device()).at(5, 5) & 0xFFFFFF, 0x0000FFu);
  context->endFrame();
  const d3d8test::Image shown = d3d8test::frontImage(device());
  ASSERT_GT(shown.width, 5);
  EXPECT_EQ(shown.at(5, 5) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(FrameTest, NothingIsPresentedBeforeTheEnginesFirstFrame) {
  kwCoreTesting::setFrameCount(0);
  for (int32_t mode : {0, 3}) {
    context->setClearMode(mode);
    runFrame();
  }
  EXPECT_EQ(d3d8test::callCount("Present"), 0);
}

TEST_F(FrameTest, BeginFrameStartsTheSceneWithFreshPerFrameState) {
  context->frameStats.counters[FrameStats::kMeshesDrawn] = 3;
  context->currentPalette = 1;
  context->selectPalette(0);
  context->beginFrame();
  EXPECT_TRUE(context->insideFrame);
  EXPECT_TRUE(d3d8test::inScene(device()));
  EXPECT_EQ(context->getFrameStats()->counters[FrameStats::kMeshesDrawn], 0u);
  EXPECT_EQ(context->getPaletteIndex(), -1);
  EXPECT_EQ(context->currentMaterial, nullptr);
  EXPECT_EQ(context->ringVertexCount, kRingVertexCountAtFrameStart);
  EXPECT_EQ(textQuadCount, kTextQuadCountAtFrameStart);
  D3DMATERIAL8 material = {};
  device()->GetMaterial(&material);
  EXPECT_EQ(material.Diffuse.r, 1.0f);
  EXPECT_EQ(material.Diffuse.a, 0.0f);
  EXPECT_EQ(material.Ambient.r, 0.0f);

  context->endFrame();
  EXPECT_FALSE(d3d8test::inScene(device()));
  EXPECT_EQ(context->getDepthMode(), 3);
  EXPECT_EQ(context->drawMode, 1);
}

TEST_F(FrameTest, ADeviceLostForTwoSecondsRecoversAfterSleepingBetweenResets) {
  const uint64_t start = w32test::clockMilliseconds();
  d3d8test::loseDeviceFor(device(), 2000);
  d3d8test::clearCalls();
  w32test::clearSleepCalls();

  context->beginFrame();

  const std::vector<DWORD> sleeps = w32test::sleepCalls();
  ASSERT_FALSE(sleeps.empty());
  for (DWORD sleep : sleeps) EXPECT_EQ(sleep, 500u);
  EXPECT_EQ(sleeps.size(), 4u);
  EXPECT_GE(w32test::clockMilliseconds() - start, 2000u);
  EXPECT_EQ(d3d8test::callCount("Reset"), static_cast<int>(sleeps.size()) + 1);  // the last one succeeds
  EXPECT_EQ(device()->TestCooperativeLevel(), D3D_OK);

  // The shared buffers were made again (a new buffer may reuse the old address, so the
  // creations are counted) and the frame went on.
  EXPECT_NE(context->ringBuffer, nullptr);
  EXPECT_GE(d3d8test::callCount("CreateVertexBuffer"), 1);
  EXPECT_TRUE(d3d8test::inScene(device()));
  EXPECT_EQ(context->drawMode, -1);  // so the next setDrawMode sends its states
  EXPECT_EQ(context->getClearMode(), 0);
  // The filter states reached the reset device again.
  EXPECT_EQ(stageState(0, D3DTSS_MINFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
  EXPECT_EQ(renderState(D3DRS_LIGHTING), static_cast<DWORD>(FALSE));
  context->endFrame();
  EXPECT_TRUE(violations().empty()) << (violations().empty() ? "" : violations().front());
}

TEST_F(FrameTest, RecoveryLeavesTheFilteringUnsentUntilItsSetter) {
  d3d8test::loseDevice(device(), 1);
  // The recovery alone, without the rest of the frame.
  context->recoverLostDevice(device());
  EXPECT_EQ(context->getFiltering(), 0);
  EXPECT_EQ(context->drawMode, -1);
  context->setFiltering(1);
  EXPECT_EQ(stageState(1, D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
}

// Bound streams and index sources keep their buffers alive; without
// unbinding them every Reset would fail and the recovery would never end.
TEST_F(FrameTest, ADeviceLostWithBuffersBoundStillRecovers) {
  device()->SetStreamSource(0, context->quadVertexBuffer, sizeof(Vertex3d));
  device()->SetIndices(context->streamIndexBuffer, 0);
  d3d8test::loseDevice(device(), 2);
  context->beginFrame();
  EXPECT_EQ(device()->TestCooperativeLevel(), D3D_OK);
  context->endFrame();
}

// A registered vertex buffer holds default-pool buffers on a hardware
// vertex-processing device: the recovery releases them before Reset and
// makes them again after it.
TEST_F(FrameTest, ADeviceLostWithAVertexBufferRegisteredRecoversAndRestoresIt) {
  kwCDeviceVertexBuffer* buffer = context->createVertexBuffer("grid");
  ASSERT_NE(buffer, nullptr);
  buffer->create(64);
  const size_t defaultPoolBefore = d3d8test::liveDefaultPoolResources().size();
  d3d8test::loseDevice(device(), 2);
  context->beginFrame();
  EXPECT_EQ(device()->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(d3d8test::liveDefaultPoolResources().size(), defaultPoolBefore);
  context->endFrame();
  EXPECT_TRUE(context->destroyVertexBuffer(buffer));
}

// The texture is released by the pool it was made in, even when its
// render-target flag was cleared since.
TEST_F(FrameTest, ADeviceLostWithADefaultPoolTextureStillRecovers) {
  kwCImage* image = context->createImage("source");
  ASSERT_NE(image, nullptr);
  image->setSize(16, 16);
  image->fill(kwCColour(0, 255, 0, 255));
  kwCDeviceTexture* texture = context->createTexture("target", false);
  ASSERT_NE(texture, nullptr);
  texture->setRenderTarget(true);
  texture->load(image, false);
  texture->select();
  ASSERT_FALSE(d3d8test::liveDefaultPoolResources().empty());
  const size_t defaultPoolBefore = d3d8test::liveDefaultPoolResources().size();
  texture->setRenderTarget(false);

  d3d8test::loseDevice(device(), 2);
  context->beginFrame();
  EXPECT_EQ(device()->TestCooperativeLevel(), D3D_OK);
  EXPECT_LT(d3d8test::liveDefaultPoolResources().size(), defaultPoolBefore);  // made again on next use
  context->endFrame();
  EXPECT_TRUE(context->destroyTexture(texture));
  EXPECT_TRUE(context->destroyImage(image));
}

// A Reset puts the device's fog back to black over 0..1; white fog must
// come back with the parameters the engine set.
TEST_F(FrameTest, WhiteFogSurvivesARecovery) {
  FogParameters fog = {1, kwCColour(255, 255, 255, 255), 0.5f, 0, 5.0f, 50.0f};
  context->setFogParameters(&fog);
  d3d8test::loseDevice(device(), 1);
  context->beginFrame();
  EXPECT_EQ(renderState(D3DRS_FOGCOLOR), 0xFFFFFFFFu);
  EXPECT_EQ(renderState(D3DRS_FOGSTART), 0x40A00000u);  // 5.0f
  EXPECT_EQ(renderState(D3DRS_FOGEND), 0x42480000u);  // 50.0f
  EXPECT_EQ(renderState(D3DRS_FOGDENSITY), 0x3F000000u);  // 0.5f
  context->endFrame();
}

TEST_F(FrameTest, ResizingTheWindowChangesTheSizeAtTheNextFrame) {
  runFrame();
  EXPECT_EQ(context->getWidth(), kWindowWidth);
  EXPECT_EQ(context->getHeight(), kWindowHeight);
  ASSERT_TRUE(w32test::setClientSize(window, 120, 90));
  EXPECT_EQ(context->getWidth(), kWindowWidth);
  context->beginFrame();
  EXPECT_EQ(context->getWidth(), 120);
  EXPECT_EQ(context->getHeight(), 90);
  ASSERT_NE(context->defaultWindow, nullptr);
  EXPECT_EQ(context->defaultWindow->getWidth(), 120);
  EXPECT_EQ(context->defaultWindow->getX(), 0);
  context->endFrame();
}

// After a resize, recovering a lost windowed device gives a back buffer of the new client
// area: the Reset asks for width and height 0, whether the runtime left the 0 and 0 the driver
// created the device with (as documented) or wrote the size it chose back (as the reference
// runtime does).
TEST_F(FrameTest, RecoveringAfterAResizeResetsToTheNewClientArea) {
  for (bool writtenBack : {false, true}) {
    SCOPED_TRACE(writtenBack ? "size written back at creation" : "0 x 0 left at creation");
    runFrame();
    ASSERT_TRUE(w32test::setClientSize(window, kWindowWidth, kWindowHeight));
    if (writtenBack) {
      deviceGlobals.presentParameters.BackBufferWidth = kWindowWidth;
      deviceGlobals.presentParameters.BackBufferHeight = kWindowHeight;
    }
    ASSERT_TRUE(w32test::setClientSize(window, 120, 90));
    d3d8test::loseDevice(device(), 1);
    d3d8test::clearCalls();
    context->beginFrame();
    const std::vector<d3d8test::CallRecord> resets = d3d8test::calls("Reset");
    ASSERT_FALSE(resets.empty());
    EXPECT_NE(resets.back().detail.find("BackBuffer 0x0 "), std::string::npos) << resets.back().detail;
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    back->Release();
    EXPECT_EQ(desc.Width, 120u);
    EXPECT_EQ(desc.Height, 90u);
    EXPECT_EQ(context->getWidth(), 120);
    context->endFrame();
  }
}

// The back buffer keeps the size the window had when the device was made;
// a window grown past it still receives every frame, cut to the back buffer.
TEST_F(FrameTest, AWindowGrownPastTheBackBufferStillReceivesTheFrames) {
  runFrame();
  ASSERT_TRUE(w32test::setClientSize(window, kWindowWidth + 100, kWindowHeight + 50));
  context->setBackgroundColour(kwCColour(0, 255, 0, 255));
  context->beginFrame();
  EXPECT_EQ(context->getWidth(), kWindowWidth + 100);
  context->endFrame();

  const std::vector<d3d8test::PresentRecord> presents = d3d8test::presents(device());
  ASSERT_FALSE(presents.empty());
  EXPECT_EQ(presents.back().result, D3D_OK);
  EXPECT_EQ(presents.back().sourceRect.right, kWindowWidth);
  EXPECT_EQ(presents.back().sourceRect.bottom, kWindowHeight);
  const d3d8test::Image shown = d3d8test::frontImage(device());
  ASSERT_EQ(shown.width, kWindowWidth);
  EXPECT_EQ(shown.at(kWindowWidth - 1, kWindowHeight - 1) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(FrameTest, DepthOnlyClearLeavesTheColourAndTheDepthMode) {
  context->setBackgroundColour(kwCColour(0, 255, 0, 255));
  context->clear(false);
  context->setDepthMode(5);
  context->setBackgroundColour(kwCColour(255, 0, 0, 255));
  d3d8test::clearCalls();
  context->clear(true);
  EXPECT_EQ(clears(D3DCLEAR_ZBUFFER), 1);
  EXPECT_EQ(d3d8test::readBackBuffer(device()).at(3, 3) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(context->getDepthMode(), 5);
  EXPECT_EQ(renderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESS));
}

struct PixelFormatCase {
  D3DFORMAT backBuffer;
  kwImagePixelFormat expected;
};

TEST_F(FrameTest, PixelFormatOfTheBackBuffer) {
  const PixelFormatCase cases[] = {
      {D3DFMT_X8R8G8B8, kwPixelFormatX8R8G8B8},
      {D3DFMT_R5G6B5, kwPixelFormatR5G6B5},
      {D3DFMT_X1R5G5B5, kwPixelFormatX1R5G5B5},
  };
  // Without the texture-format table the formats are named directly; with
  // it, the table gives the same answers.
  for (bool withTable : {false, true}) {
    const int32_t formats = deviceGlobals.textureFormatCount;
    if (!withTable) deviceGlobals.textureFormatCount = 0;
    for (const PixelFormatCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.backBuffer << (withTable ? " with table" : ""));
      context->backBufferFormat = kwPixelFormatNone;
      deviceGlobals.presentParameters.BackBufferFormat = c.backBuffer;
      EXPECT_EQ(context->getPixelFormat(), c.expected);
      EXPECT_EQ(context->backBufferFormat, c.expected);
    }
    deviceGlobals.textureFormatCount = formats;
  }

  // An unknown format answers "not known" and is looked up again next time.
  context->backBufferFormat = kwPixelFormatNone;
  deviceGlobals.presentParameters.BackBufferFormat = D3DFMT_P8;
  EXPECT_EQ(context->getPixelFormat(), kwPixelFormatNone);
  deviceGlobals.presentParameters.BackBufferFormat = D3DFMT_X8R8G8B8;
  EXPECT_EQ(context->getPixelFormat(), kwPixelFormatX8R8G8B8);
}

class FullScreenFrameTest : public FrameTest {
 protected:
  void SetUp() override {
    DriverDeviceTest::SetUp();
    initialiseFullScreen();
  }
};

TEST_F(FullScreenFrameTest, SixteenBitFullScreenAnswersItsFormat) {
  const kwImagePixelFormat expected =
      deviceGlobals.sixteenBitFormat == D3DFMT_R5G6B5 ? kwPixelFormatR5G6B5 : kwPixelFormatX1R5G5B5;
  EXPECT_EQ(context->getPixelFormat(), expected);
  runFrame();
  EXPECT_EQ(d3d8test::callCount("Present"), 1);
}

class FrameWithoutDeviceTest : public DriverDeviceTest {};

TEST_F(FrameWithoutDeviceTest, FrameOperationsDoNothingBeforeInitialiseAndAfterShutdown) {
  auto frameOperations = [this] {
    context->beginFrame();
    context->beginScene3d();
    context->clear(false);
    context->clear(true);
    context->endScene3d();
    context->endFrame();
  };
  d3d8test::clearCalls();
  frameOperations();
  EXPECT_TRUE(d3d8test::calls().empty());
  EXPECT_FALSE(context->insideFrame);
  EXPECT_EQ(context->drawMode, 4);

  initialiseWindowed();
  context->shutdown();
  d3d8test::clearCalls();
  frameOperations();
  EXPECT_TRUE(d3d8test::calls().empty());
  EXPECT_FALSE(context->insideFrame);
}

TEST_F(FrameWithoutDeviceTest, NothingIsLeftAliveAfterShutdownAndDestruction) {
  initialiseWindowed();
  context->beginFrame();
  context->endFrame();
  kwDriverEntry(false);
  context = nullptr;
  EXPECT_TRUE(d3d8test::liveObjects().empty()) << describeLiveObjects();
  EXPECT_TRUE(violations().empty()) << (violations().empty() ? "" : violations().front());
}

}  // namespace

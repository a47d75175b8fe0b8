// Images drawn onto the back buffer, whole or in part, as textured quads or
// surface copies, and screen captures into an image, judged by pixels.
#include <cstdio>
#include <string>

#include "test_draw2d_fixture.h"

namespace {

class ImageDrawTest : public Draw2dTest {
 protected:
  // An image that gets a plain surface: the device refuses its textures.
  kwCD3D8Image* makePlainImage(const char* name, int width, int height, uint32_t argb, bool noScale = false) {
    kwCD3D8Image* image = makeImage(name, width, height, argb);
    image->setNoScale(noScale);
    d3d8test::injectFailure({"CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 0, 2});
    image->draw(-10000, -10000);  // uploads, drawing nothing
    d3d8test::clearFailures();
    EXPECT_NE(image->testing().surface, nullptr);
    EXPECT_EQ(image->testing().texture, nullptr);
    return image;
  }

  // The pixels of the rectangle [x0, x1) x [y0, y1) that hold `colour`.
  static int countIn(const d3d8test::Image& image, int x0, int y0, int x1, int y1, uint32_t colour) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) count += (image.at(x, y) | 0xFF000000u) == colour ? 1 : 0;
    return count;
  }

  static D3DPOOL poolOf(IDirect3DTexture8* texture) {
    D3DSURFACE_DESC desc = {};
    texture->GetLevelDesc(0, &desc);
    return desc.Pool;
  }
};

TEST_F(ImageDrawTest, BothPathsDrawTheImageOnceOffsetByTheWindow) {
  kwCD3D8Image* textured = makeImage("textured", 10, 10, kRed);
  kwCD3D8Image* plain = makePlainImage("plain", 10, 10, kBlue);
  auto* window = static_cast<kwCD3D8Window*>(context->createWindow(kwCName("panel")));
  window->setPosition(50, 20, false);
  window->setSize(150, 130, false);
  ASSERT_TRUE(context->selectWindow(window));
  beginFrame();
  context->drawImage(0, 0, textured);
  context->drawImage(20, 0, plain);
  ASSERT_NE(textured->testing().texture, nullptr);
  const d3d8test::Image image = backBuffer();
  EXPECT_EQ(countIn(image, 50, 20, 60, 30, kRed), 100);
  EXPECT_EQ(countIn(image, 0, 0, 200, 150, kRed), 100);
  EXPECT_EQ(countIn(image, 70, 20, 80, 30, kBlue), 100);
  EXPECT_EQ(countIn(image, 0, 0, 200, 150, kBlue), 100);
  EXPECT_TRUE(violations().empty());
}

TEST_F(ImageDrawTest, TheOriginIsThePointDrawnAtThePosition) {
  kwCD3D8Image* image = makePlainImage("centred", 100, 100, kRed);
  image->setOrigin(50, 50);
  beginFrame();
  context->drawImage(50, 50, image);
  const d3d8test::Image pixels = backBuffer();
  EXPECT_EQ(pixels.at(0, 0), kRed);
  EXPECT_EQ(pixels.at(99, 99), kRed);
  EXPECT_EQ(pixels.at(100, 100), kBlack);
}

TEST_F(ImageDrawTest, ImagesPastTheScreenDrawTheirVisiblePart) {
  // Without scaling the screen is the context's, 200 x 150.
  struct Case {
    int32_t x, y;
    int x0, y0, x1, y1;  // the pixels covered
  };
  const Case cases[] = {{150, 10, 150, 10, 200, 110}, {-20, 10, 0, 10, 80, 110}, {10, 100, 10, 100, 110, 150}};
  for (const Case& c : cases) {
    kwCD3D8Image* image = makeImage("wide", 100, 100, kRed);
    image->setNoScale(true);
    beginFrame();
    context->drawImage(c.x, c.y, image);
    const d3d8test::Image pixels = backBuffer();
    const int area = (c.x1 - c.x0) * (c.y1 - c.y0);
    EXPECT_EQ(countIn(pixels, c.x0, c.y0, c.x1, c.y1, kRed), area) << c.x << "," << c.y;
    EXPECT_EQ(countIn(pixels, 0, 0, 200, 150, kRed), area) << c.x << "," << c.y;
    context->endFrame();
    context->destroyImage(image);
  }
  EXPECT_TRUE(violations().empty());
}

TEST_F(ImageDrawTest, CopiesAreClippedToTheBackBuffer) {
  // On the 640 x 480 virtual screen at scale 1 the image lies inside the
  // screen but reaches past the 200 x 150 back buffer.
  kwCD3D8Image* image = makePlainImage("large", 100, 100, kBlue);
  beginFrame();
  context->drawImage(150, 100, image);
  const d3d8test::Image pixels = backBuffer();
  EXPECT_EQ(countIn(pixels, 150, 100, 200, 150, kBlue), 50 * 50);
  EXPECT_TRUE(violations().empty());
}

class VirtualScreenImageTest : public ImageDrawTest {
 protected:
  // A 200 x 150 window showing a 100 x 75 virtual screen: scale 2.
  void SetUp() override {
    DriverDeviceTest::SetUp();
    ASSERT_TRUE(context->initialise(window, 0, 0, 0, true, 100, 75, true));
    kwCRenderDevice::setActiveContext(context);
  }
};

TEST_F(VirtualScreenImageTest, ImagesAreDrawnOnTheVirtualScreensScale) {
  beginFrame();
  ASSERT_TRUE(context->selectWindow(nullptr));  // the measured window sets the scale
  ASSERT_FLOAT_EQ(context->scaleX, 2.0f);
  // A plain surface is scaled once, when it is uploaded.
  kwCD3D8Image* textured = makeImage("textured", 10, 10, kRed);
  kwCD3D8Image* plain = makePlainImage("plain", 10, 10, kBlue);
  kwCD3D8Image* unscaled = makePlainImage("unscaled", 10, 10, kWhite, true);
  context->drawImage(10, 10, textured);  // (20, 20) to (40, 40)
  context->drawImage(50, 10, plain);  // (100, 20) to (120, 40)
  context->drawImage(10, 50, unscaled);  // its own size at (10, 50)
  const d3d8test::Image pixels = backBuffer();
  EXPECT_EQ(countIn(pixels, 20, 20, 40, 40, kRed), 400);
  EXPECT_EQ(countIn(pixels, 0, 0, 200, 150, kRed), 400);
  EXPECT_EQ(countIn(pixels, 100, 20, 120, 40, kBlue), 400);
  EXPECT_EQ(countIn(pixels, 0, 0, 200, 150, kBlue), 400);
  EXPECT_EQ(countIn(pixels, 10, 50, 20, 60, kWhite), 100);
  EXPECT_EQ(countIn(pixels, 0, 0, 200, 150, kWhite), 100);
  EXPECT_TRUE(violations().empty());
}

TEST_F(ImageDrawTest, PartsOutsideTheImageDrawNothing) {
  kwCD3D8Image* image = makePlainImage("part", 20, 20, kRed);
  beginFrame();
  struct Case {
    int32_t sx, sy, w, h;
    int copies;
  };
  const Case cases[] = {{0, 0, 0, 5, 0},  {-1, 0, 5, 5, 0}, {0, -1, 5, 5, 0},
                        {16, 0, 5, 5, 0}, {0, 16, 5, 5, 0}, {15, 15, 5, 5, 1}};
  for (const Case& c : cases) {
    d3d8test::clearCalls();
    image->drawPart(30, 30, c.sx, c.sy, c.w, c.h);
    EXPECT_EQ(d3d8test::callCount("CopyRects"), c.copies) << c.sx << "," << c.sy << " " << c.w << "x" << c.h;
  }
  const d3d8test::Image pixels = backBuffer();
  EXPECT_EQ(countIn(pixels, 0, 0, 200, 150, kRed), 25);
  EXPECT_EQ(pixels.at(30, 30), kRed);
}

// Screen captures, with the back buffer poisoned by every discarding
// Present: a capture that read it after the frame had gone would show it.
class ImageCaptureTest : public ImageDrawTest {
 protected:
  void SetUp() override {
    ImageDrawTest::SetUp();
    d3d8test::setPoisonFill(true);
  }

  kwCD3D8Image* makeCapture(int32_t width, int32_t height) {
    auto* capture = static_cast<kwCD3D8Image*>(context->createImage(kwCName("shot")));
    capture->setSize(width, height);
    return capture;
  }

  // A frame cleared to blue with a red square from (10, 10) to (20, 20).
  void drawSquareFrame() {
    beginFrame();
    context->setBackgroundColour(kwCColour::fromValue(kBlue));
    context->clear(false);
    context->drawRectangle(10, 10, 20, 20, true, false);
  }

  void expectSquare(kwCD3D8Image* capture) {
    EXPECT_EQ(capture->getColour(15, 15).getValue() | 0xFF000000u, kRed);
    EXPECT_EQ(capture->getColour(5, 5).getValue() | 0xFF000000u, kBlue);
    EXPECT_EQ(capture->getColour(40, 35).getValue() | 0xFF000000u, kBlue);
  }
};

// The capture holds the frame that was on the screen, taken from the
// front buffer at the window's place, for any size up to the back buffer's,
// inside a frame (which it ends, presents and begins again) or after one.
TEST_F(ImageCaptureTest, ACaptureHoldsTheFrameOnTheScreen) {
  const struct {
    bool insideFrame;
    int32_t width, height;
    int windowX, windowY;
  } cases[] = {{true, kWindowWidth, kWindowHeight, 0, 0},
               {false, kWindowWidth, kWindowHeight, 0, 0},
               {true, 50, 40, 0, 0},
               {false, 50, 40, 0, 0},
               {true, kWindowWidth, kWindowHeight, 30, 20},
               {false, 50, 40, 30, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.insideFrame ? "inside" : "after") + " a frame, " + std::to_string(c.width) + " x " +
                 std::to_string(c.height) + ", window at " + std::to_string(c.windowX) + "," +
                 std::to_string(c.windowY));
    ASSERT_TRUE(SetWindowPos(window, nullptr, c.windowX, c.windowY, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    kwCD3D8Image* capture = makeCapture(c.width, c.height);
    drawSquareFrame();
    if (!c.insideFrame) context->endFrame();
    capture->captureScreen(-100, 0);
    EXPECT_EQ(context->insideFrame, c.insideFrame);  // a frame ended is begun again
    if (c.insideFrame) context->endFrame();
    ASSERT_NE(capture->testing().texture, nullptr);
    EXPECT_EQ(poolOf(capture->testing().texture), D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(capture->getPixelFormat(), kwPixelFormatA8R8G8B8);
    expectSquare(capture);
    context->destroyImage(capture);
  }
  EXPECT_TRUE(violations().empty()) << violations()[0];
}

class FullScreenCaptureTest : public ImageCaptureTest {
 protected:
  void SetUp() override {
    DriverDeviceTest::SetUp();
    initialiseFullScreen();
    kwCRenderDevice::setActiveContext(context);
    d3d8test::setPoisonFill(true);
  }
};

// In full screen the front buffer has the back buffer's size: a smaller
// capture takes its top-left corner.
TEST_F(FullScreenCaptureTest, ASmallCaptureHoldsTheFrameOnTheScreen) {
  ASSERT_EQ(deviceGlobals.presentParameters.BackBufferFormat, D3DFMT_R5G6B5);
  for (const bool insideFrame : {true, false}) {
    SCOPED_TRACE(insideFrame ? "inside a frame" : "after a frame");
    kwCD3D8Image* capture = makeCapture(50, 40);
    drawSquareFrame();
    if (!insideFrame) context->endFrame();
    capture->captureScreen(-100, 0);
    if (insideFrame) context->endFrame();
    expectSquare(capture);
    context->destroyImage(capture);
  }
  EXPECT_TRUE(violations().empty()) << violations()[0];
}

TEST_F(ImageCaptureTest, ACaptureInSystemMemoryStaysThereAndKeepsItsFormat) {
  kwCD3D8Image* capture = makeCapture(kWindowWidth, kWindowHeight);
  drawSquareFrame();
  capture->captureScreen(-100, 0);
  ASSERT_NE(capture->testing().texture, nullptr);
  EXPECT_EQ(poolOf(capture->testing().texture), D3DPOOL_SYSTEMMEM);
  capture->setPixelFormat(kwPixelFormatR5G6B5, nullptr);
  EXPECT_EQ(capture->getPixelFormat(), kwPixelFormatA8R8G8B8);
  EXPECT_TRUE(violations().empty());

  // A second capture lets the first one's texture go; it holds the frame
  // begun again after the first, in which nothing was drawn yet.
  capture->captureScreen(-100, 0);
  EXPECT_EQ(capture->getColour(15, 15).getValue() | 0xFF000000u, kBlue);
  context->endFrame();
}

// When the front buffer cannot be read the back buffer is: inside a frame,
// as it stood before the capture ended the frame.
TEST_F(ImageCaptureTest, WithoutTheFrontBufferTheFrameDrawnIsReadFromTheBackBuffer) {
  kwCD3D8Image* capture = makeCapture(50, 40);
  drawSquareFrame();
  d3d8test::injectFailure({"GetFrontBuffer", D3DERR_INVALIDCALL, 0, 1});
  capture->captureScreen(-100, 0);
  EXPECT_TRUE(context->insideFrame);
  EXPECT_EQ(capture->testing().texture, nullptr);
  EXPECT_EQ(capture->getPixelFormat(), context->getPixelFormat());
  expectSquare(capture);
  context->endFrame();

  // Larger than the back buffer: only what it covers is read.
  capture->setSize(300, 300);
  drawSquareFrame();
  d3d8test::injectFailure({"CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 0, 1});
  capture->captureScreen(-100, 0);
  EXPECT_EQ(capture->getColour(15, 15).getValue() | 0xFF000000u, kRed);
  EXPECT_EQ(capture->getColour(250, 250).getValue() & 0xFFFFFFu, 0u);
  context->endFrame();
}

TEST_F(ImageCaptureTest, ADefaultPoolCaptureSurvivesDeviceLoss) {
  kwCD3D8Image* capture = makeCapture(kWindowWidth, kWindowHeight);
  drawSquareFrame();
  capture->captureScreen(0, 0);
  context->endFrame();
  ASSERT_NE(capture->testing().texture, nullptr);
  EXPECT_EQ(poolOf(capture->testing().texture), D3DPOOL_DEFAULT);

  d3d8test::loseDevice(device(), 1);
  context->beginFrame();
  context->endFrame();
  context->beginFrame();
  for (const std::string& text : violations()) EXPECT_EQ(text.find("Reset"), std::string::npos) << text;
  ASSERT_NE(capture->testing().texture, nullptr);
  EXPECT_EQ(poolOf(capture->testing().texture), D3DPOOL_DEFAULT);

  // The restored texture holds the frame the capture took.
  const d3d8test::Image texels = d3d8test::readSurface(capture->testing().surface);
  EXPECT_EQ(texels.at(15, 15) | 0xFF000000u, kRed);
  EXPECT_EQ(texels.at(5, 5) | 0xFF000000u, kBlue);
  context->endFrame();
}

// A capture moved into the default pool cannot be locked: saving it writes
// the frame from the system-memory copy kept beside it, and pixels that
// cannot be read at all are not saved.
TEST_F(ImageCaptureTest, SavingADefaultPoolCaptureWritesTheCapturedFrame) {
  const std::string path = testing::TempDir() + "default_pool_capture.tga";
  kwCD3D8Image* capture = makeCapture(kWindowWidth, kWindowHeight);
  drawSquareFrame();
  capture->captureScreen(0, 0);
  context->endFrame();
  ASSERT_EQ(poolOf(capture->testing().texture), D3DPOOL_DEFAULT);
  ASSERT_TRUE(capture->save(path.c_str()));

  kwCD3D8Image* saved = static_cast<kwCD3D8Image*>(context->createImage(kwCName("saved")));
  ASSERT_TRUE(saved->load(path.c_str(), kwPixelFormatFromSource, false));
  EXPECT_EQ(saved->getWidth(), kWindowWidth);
  expectSquare(saved);

  d3d8test::injectFailure({"LockRect", D3DERR_INVALIDCALL, 0, 1000});
  EXPECT_FALSE(capture->save(path.c_str()));
  d3d8test::clearFailures();
  std::remove(path.c_str());
}

TEST_F(ImageCaptureTest, CaptureWithoutADeviceLeavesTheImageAlone) {
  context->shutdown();
  kwCD3D8Image* loose = new kwCD3D8Image(context, kwCName("loose"));
  loose->setSize(4, 4);
  loose->fill(kwCColour::fromValue(kBlue));
  loose->captureScreen(-100, 0);
  EXPECT_EQ(loose->getColour(1, 1).getValue(), kBlue);
  delete loose;
}

}  // namespace

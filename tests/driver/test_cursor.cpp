// The mouse cursor, judged by the frame presented: the built-in pictures and
// an engine image drawn 28 pixels large with their top-left corner at the
// cursor position, on the virtual screen's scale.
#include <cstdlib>

#include "kwAdapterInfo.h"
#include "test_draw2d_fixture.h"

namespace {

constexpr uint32_t kBackground = 0xFF0000FFu;

// Offset from the cursor position of the pixel whose centre samples the
// centre of texel t (t a multiple of 4) of the 16 x 16 picture: the picture
// spans 28 pixels from half a texel in, so texel t lies at pixel 1.75 t.
int pixelOfTexel(int texel) { return texel * 7 / 4; }

class CursorTest : public Draw2dTest {
 protected:
  d3d8test::Image presentFrame() {
    context->setBackgroundColour(kwCColour::fromValue(kBackground));
    context->beginFrame();
    context->endFrame();
    return d3d8test::frontImage(device());
  }

  // The colour shown for texel (tx, ty) of the cursor at (x, y) on screen.
  static uint32_t shown(const d3d8test::Image& image, int x, int y, int tx, int ty) {
    return image.at(x + pixelOfTexel(tx), y + pixelOfTexel(ty)) | 0xFF000000u;
  }

  static bool near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8) return false;
    return true;
  }
};

TEST_F(CursorTest, TheArrowIsShownAtTheCursorAfterInitialisation) {
  int32_t kind = -1;
  kwCImage* image = nullptr;
  context->getCursor(&kind, &image);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(image, context->arrowCursorImage);
  ASSERT_NE(image, nullptr);

  context->setCursorPosition(40, 30);
  const d3d8test::Image frame = presentFrame();
  EXPECT_TRUE(near(shown(frame, 40, 30, 4, 4), kWhite));  // "+"
  EXPECT_TRUE(near(shown(frame, 40, 30, 0, 8), kBlack));  // "#", the outline
  // The first arrow is painted in the screen's format, which holds no alpha:
  // its keyed pixels are stored as black and shown so.
  EXPECT_TRUE(near(shown(frame, 40, 30, 12, 4), kBlack));
  EXPECT_TRUE(near(frame.at(39, 40), kBackground));
  EXPECT_TRUE(near(frame.at(40 + 28, 40), kBackground));
}

TEST_F(CursorTest, KindsChooseThePictureShown) {
  context->setCursorPosition(40, 30);
  struct Case {
    int32_t kind;
    int tx, ty;  // a texel that tells the pictures apart
    uint32_t expected;
  };
  // Arrow (4, 4) is "+" where the hand has its outline; hand (8, 4) is "+"
  // where the arrow has none; cross (12, 8) is on its bar, cross (4, 4) not.
  // Chosen through setCursor, outlines and keyed pixels are both clear.
  const Case cases[] = {{3, 8, 4, kWhite},      {3, 4, 4, kBackground}, {1, 4, 4, kWhite},
                        {1, 8, 4, kBackground}, {2, 12, 8, kWhite},     {2, 4, 4, kBackground}};
  for (const Case& c : cases) {
    context->setCursor(c.kind, nullptr);
    const d3d8test::Image frame = presentFrame();
    EXPECT_TRUE(near(shown(frame, 40, 30, c.tx, c.ty), c.expected))
        << "kind " << c.kind << " at " << c.tx << "," << c.ty;
  }
}

TEST_F(CursorTest, APictureChosenAgainAfterNoneIsLoaded) {
  context->setCursorPosition(40, 30);
  context->setCursor(3, nullptr);
  context->setCursor(0, nullptr);
  d3d8test::Image frame = presentFrame();
  EXPECT_TRUE(near(shown(frame, 40, 30, 8, 4), kBackground));  // no cursor at all
  int32_t kind = -1;
  kwCImage* image = context->arrowCursorImage;
  context->getCursor(&kind, &image);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(image, nullptr);

  // The arrow, not the hand still in the texture.
  context->setCursor(1, nullptr);
  frame = presentFrame();
  EXPECT_TRUE(near(shown(frame, 40, 30, 4, 4), kWhite));
  EXPECT_TRUE(near(shown(frame, 40, 30, 8, 4), kBackground));
}

TEST_F(CursorTest, AnEngineImageReplacesThePictureAndUnknownKindsKeepIt) {
  kwCD3D8Image* custom = makeImage("pointer", 16, 16, kRed);
  context->setCursorPosition(40, 30);
  context->setCursor(4, custom);
  d3d8test::Image frame = presentFrame();
  EXPECT_TRUE(near(shown(frame, 40, 30, 8, 8), kRed));

  context->setCursor(7, context->arrowCursorImage);
  int32_t kind = 0;
  kwCImage* image = nullptr;
  context->getCursor(&kind, &image);
  context->getCursor(nullptr, nullptr);
  EXPECT_EQ(kind, 7);
  EXPECT_EQ(image, custom);
  frame = presentFrame();
  EXPECT_TRUE(near(shown(frame, 40, 30, 8, 8), kRed));
}

// A display-mode change destroys the built-in images and makes them again;
// the picture shown before it is shown after it, whatever kind initialise
// asked for (the cross's, while the arrow is shown), and the kind stays.
TEST_F(CursorTest, ThePictureShownBeforeADisplayModeChangeIsShownAfterIt) {
  struct Case {
    const char* name;
    bool fullScreen;
    int32_t chosenKind;  // -1: as initialise left it
    int32_t expectedKind;
    int tx, ty;  // a texel that tells the pictures apart (see KindsChooseThePictureShown)
    uint32_t expected;
  };
  const Case cases[] = {
      {"arrow after initialise, windowed", false, -1, 2, 4, 4, kWhite},
      {"arrow after initialise, windowed, not the cross", false, -1, 2, 12, 8, kBlack},
      {"hand, windowed", false, 3, 3, 8, 4, kWhite},
      {"none, windowed", false, 0, 0, 8, 4, kBackground},
      {"arrow after initialise, full screen", true, -1, 2, 4, 4, kWhite},
      {"hand, full screen", true, 3, 3, 8, 4, kWhite},
      {"hand, full screen, not the arrow", true, 3, 3, 4, 4, kBackground},
      {"none, full screen", true, 0, 0, 4, 4, kBackground},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context->shutdown();
    if (c.fullScreen)
      initialiseFullScreen();
    else
      initialiseWindowed();
    if (c.chosenKind >= 0) context->setCursor(c.chosenKind, nullptr);
    int32_t kindBefore = -1;
    kwCImage* imageBefore = nullptr;
    context->getCursor(&kindBefore, &imageBefore);
    const bool builtInShown = imageBefore != nullptr;

    AdapterInfo* record = context->selectAdapter(0);
    ASSERT_NE(record, nullptr);
    record->selectedMode = static_cast<uint16_t>(record->modes.getCount() - 1);  // another size
    context->applyDisplayMode();

    int32_t kind = -1;
    kwCImage* image = nullptr;
    context->getCursor(&kind, &image);
    EXPECT_EQ(kind, c.expectedKind);
    EXPECT_EQ(image != nullptr, builtInShown);
    context->setCursorPosition(40, 30);
    const d3d8test::Image frame = presentFrame();
    EXPECT_TRUE(near(shown(frame, 40, 30, c.tx, c.ty), c.expected)) << std::hex << shown(frame, 40, 30, c.tx, c.ty);
  }
}

class ScaledCursorTest : public CursorTest {
 protected:
  void SetUp() override {
    DriverDeviceTest::SetUp();
    ASSERT_TRUE(context->initialise(window, 0, 0, 0, true, 100, 75, true));
    kwCRenderDevice::setActiveContext(context);
  }
};

TEST_F(ScaledCursorTest, TheCursorPositionIsOnTheVirtualScreen) {
  context->setCursorPosition(40, 30);  // (80, 60) on the screen
  const d3d8test::Image frame = presentFrame();
  EXPECT_TRUE(near(shown(frame, 80, 60, 4, 4), kWhite));
  EXPECT_TRUE(near(shown(frame, 80, 60, 0, 8), kBlack));
  EXPECT_TRUE(near(shown(frame, 40, 30, 4, 4), kBackground));
}

}  // namespace

// 2D drawing judged by the pixels it leaves on the back buffer and by what
// it hands the device: primitives in the draw colour, window offsets, the
// fixed virtual screen, the ring buffer's lock discipline, image quads and
// text.
#include <string>

#include "kwDeviceFont.h"
#include "test_draw2d_fixture.h"

namespace {

// Empty on purpose: GoogleTest wants one fixture class per suite, and this one groups the tests
// that read pixels back from the back buffer. The tests under Draw2dDeviceTest look at the logged
// calls, the states and the vertices instead.
class Draw2dPixelTest : public Draw2dTest {};

TEST_F(Draw2dPixelTest, PointsLinesAndOutlinesLightExactlyTheirPixels) {
  beginFrame();
  context->drawPoint(5, 5, false);
  const ScreenPoint points[2] = {{7, 5}, {9, 6}};
  context->drawPoints(2, points, false);
  context->drawLine(20, 10, 30, 10, false);
  // Outline of 5 x 3 at (40, 40): lines (40,40)-(44,40)-(44,42)-(40,42).
  context->drawRectangle(40, 40, 5, 3, false, false);
  const d3d8test::Image image = backBuffer();

  EXPECT_EQ(image.at(5, 5), kRed);
  EXPECT_EQ(image.at(7, 5), kRed);
  EXPECT_EQ(image.at(9, 6), kRed);
  EXPECT_EQ(image.at(6, 5), kBlack);
  // Both ends of the line are lit, so x 20 to 30 makes 11 pixels; the probe at 31 shows that it
  // stops there.
  for (int x = 20; x <= 30; ++x) EXPECT_EQ(image.at(x, 10), kRed) << x;
  EXPECT_EQ(image.at(31, 10), kBlack);
  EXPECT_EQ(image.at(25, 11), kBlack);
  for (int x = 40; x <= 44; ++x) {
    EXPECT_EQ(image.at(x, 40), kRed) << x;
    EXPECT_EQ(image.at(x, 42), kRed) << x;
  }
  // With a height of 3 the sides have a single row of their own, y 41, between the top and bottom
  // lines.
  EXPECT_EQ(image.at(40, 41), kRed);
  EXPECT_EQ(image.at(44, 41), kRed);
  EXPECT_EQ(image.at(42, 41), kBlack);  // inside the outline
  EXPECT_EQ(image.at(45, 40), kBlack);
  EXPECT_EQ(image.at(40, 43), kBlack);
  // Three points, 11 pixels of line and the outline's 2 * 5 + 2 * 1 = 12. The total catches stray
  // pixels that the single probes would miss.
  EXPECT_EQ(countPixels(image, kRed), 3 + 11 + 12);
}

TEST_F(Draw2dPixelTest, FilledShapesCoverTheirInsideUnderTheFillRule) {
  beginFrame(kBlue);
  // Two triangles up to (x + w - 1, y + h - 1): the top-left rule leaves the
  // last column and row out, so 5 x 3 covers 4 x 2 pixels.
  context->drawRectangle(10, 10, 5, 3, true, false);
  context->drawTriangle(60, 60, 80, 60, 60, 80, true, false, false);
  context->drawCircle(130, 80, 20, true);
  const d3d8test::Image image = backBuffer();

  for (int y = 10; y <= 11; ++y)
    for (int x = 10; x <= 13; ++x) EXPECT_EQ(image.at(x, y), kBlue) << x << "," << y;
  EXPECT_EQ(image.at(14, 10), kBlack);
  EXPECT_EQ(image.at(10, 12), kBlack);
  // The hypotenuse is the line x + y = 140: (62, 62) adds up to 124 and is inside, (78, 78) to 156
  // and is outside.
  EXPECT_EQ(image.at(62, 62), kBlue);
  EXPECT_EQ(image.at(78, 78), kBlack);  // beyond the hypotenuse
  EXPECT_EQ(image.at(130, 80), kBlue);
  EXPECT_EQ(image.at(145, 80), kBlue);
  EXPECT_EQ(image.at(130, 65), kBlue);
  // This pixel is 16 right of the centre and 14 above it, about 21.3 away and so beyond the radius
  // of 20, though the bounding box reaches x 150 and y 60.
  EXPECT_EQ(image.at(146, 66), kBlack);  // outside the circle, inside its box
  EXPECT_EQ(image.at(151, 80), kBlack);
}

TEST_F(Draw2dPixelTest, CoordinatesAreRelativeToTheCurrentWindow) {
  auto* window = static_cast<kwCD3D8Window*>(context->createWindow(kwCName("panel")));
  window->setPosition(50, 20, false);
  window->setSize(100, 100, false);
  ASSERT_TRUE(context->selectWindow(window));
  beginFrame();
  context->drawPoint(3, 4, false);
  context->drawLine(0, 10, 4, 10, false);
  d3d8test::Image image = backBuffer();
  // The window's corner (50, 20) is added to the coordinates: (3, 4) lands on (53, 24).
  EXPECT_EQ(image.at(53, 24), kRed);
  EXPECT_EQ(image.at(3, 4), kBlack);
  EXPECT_EQ(image.at(50, 30), kRed);
  EXPECT_EQ(image.at(54, 30), kRed);

  // Without a current window the default window, at (0, 0), is used.
  context->currentWindow = nullptr;
  // Same frame and same coordinates as the first point. Pixel (3, 4) was still black in the image
  // above, so only this call can have lit it.
  context->drawPoint(3, 4, false);
  image = backBuffer();
  EXPECT_EQ(image.at(3, 4), kRed);
}

TEST_F(Draw2dPixelTest, TheEllipseOutlineRunsThroughItsRadii) {
  beginFrame(kWhite);
  context->drawEllipse(100, 70, 40, 20, false);
  const d3d8test::Image image = backBuffer();
  // The radii 40 and 20 around (100, 70) put the ends of the axes at x 60 and 140 and at y 50 and
  // 90. The centre stays black because the ellipse is not filled.
  EXPECT_EQ(image.at(140, 70), kWhite);
  EXPECT_EQ(image.at(60, 70), kWhite);
  EXPECT_EQ(image.at(100, 90), kWhite);
  EXPECT_EQ(image.at(100, 50), kWhite);
  EXPECT_EQ(image.at(100, 70), kBlack);
}

class VirtualScreenTest : public Draw2dTest {
 protected:
  // A 200 x 150 window showing a 100 x 75 virtual screen: scale 2.
  void SetUp() override {
    // Steps past Draw2dTest::SetUp to the base set-up, which makes the window and the driver
    // object but does not initialise it, so that the call below can ask for the fixed 100 x 75
    // screen.
    DriverDeviceTest::SetUp();
    ASSERT_TRUE(context->initialise(window, 0, 0, 0, true, 100, 75, true));
    kwCRenderDevice::setActiveContext(context);
  }
};

TEST_F(VirtualScreenTest, ScaledShapesAreDrawnOnTheVirtualScreensScale) {
  beginFrame();
  ASSERT_TRUE(context->selectWindow(nullptr));  // the window's size sets the scale
  ASSERT_FLOAT_EQ(context->scaleX, 2.0f);
  ASSERT_FLOAT_EQ(context->scaleY, 2.0f);
  context->drawRectangle(10, 10, 5, 5, true, true);  // (20, 20) to (28, 28) on screen
  context->drawPoint(40, 30, true);
  context->drawPoint(40, 30, false);
  const d3d8test::Image image = backBuffer();
  EXPECT_EQ(image.at(20, 20), kRed);
  // The far corner is 10 + 5 - 1 = 14 before scaling and 28 after it. The fill rule leaves that
  // last row and column out, so 27 is the last pixel lit.
  EXPECT_EQ(image.at(27, 27), kRed);
  EXPECT_EQ(image.at(28, 28), kBlack);
  EXPECT_EQ(image.at(19, 20), kBlack);
  // The last argument of drawPoint decides the scale: the same (40, 30) is doubled to (80, 60)
  // when it is true and used as it stands when it is false.
  EXPECT_EQ(image.at(80, 60), kRed);
  EXPECT_EQ(image.at(40, 30), kRed);
}

// For tests that judge what reaches the device. They clear the call log just before the draws they
// count, since beginning a frame may log calls too.
class Draw2dDeviceTest : public Draw2dTest {
 protected:
  // The offset and flags of every Lock of the ring buffer since the last
  // clear of the log.
  static std::vector<std::pair<uint64_t, uint64_t>> locks() {
    // Kept in call order, so a test can match entry by entry with its draws. The offsets are in
    // bytes, not vertices.
    std::vector<std::pair<uint64_t, uint64_t>> found;
    for (const auto& call : d3d8test::calls("Lock")) found.emplace_back(call.args[0], call.args[2]);
    return found;
  }
};

TEST_F(Draw2dDeviceTest, TheRingBufferAppendsWhileTheDrawFitsAndDiscardsOtherwise) {
  beginFrame();
  context->drawLine(0, 0, 1, 1, false);  // the first draw of a frame discards
  // Set only after the first draw of the frame, which discards whatever the counter says. From
  // 1021 a line's two vertices end at 1023 and are appended; a triangle's three would end at 1024,
  // so it starts again at 0 and leaves the counter at 3.
  context->ringVertexCount = 1021;
  d3d8test::clearCalls();
  context->drawLine(0, 0, 5, 5, false);
  EXPECT_EQ(context->ringVertexCount, 1023);
  context->ringVertexCount = 1021;
  context->drawTriangle(0, 0, 5, 0, 0, 5, true, false, false);
  EXPECT_EQ(context->ringVertexCount, 3);
  context->drawPoint(1, 1, false);
  const auto found = locks();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], std::make_pair(uint64_t(1021 * 32), uint64_t(D3DLOCK_NOOVERWRITE)));
  EXPECT_EQ(found[1], std::make_pair(uint64_t(0), uint64_t(D3DLOCK_DISCARD)));
  EXPECT_EQ(found[2], std::make_pair(uint64_t(3 * 32), uint64_t(D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK)));
  const auto draws = d3d8test::calls("DrawPrimitive");
  ASSERT_EQ(draws.size(), 3u);
  // The arguments are the primitive type, the first vertex and the number of primitives. The first
  // vertex has to agree with the offset locked for the same draw, or the device would draw other
  // vertices than those just written.
  EXPECT_EQ(draws[0].args, (std::vector<uint64_t>{D3DPT_LINELIST, 1021, 1}));
  EXPECT_EQ(draws[1].args, (std::vector<uint64_t>{D3DPT_TRIANGLEFAN, 0, 1}));
  EXPECT_EQ(draws[2].args, (std::vector<uint64_t>{D3DPT_POINTLIST, 3, 1}));
  EXPECT_TRUE(violations().empty());
}

TEST_F(Draw2dDeviceTest, AFailedLockDrawsNothingAndKeepsTheCounter) {
  beginFrame();
  context->drawLine(0, 0, 1, 1, false);
  const int32_t before = context->ringVertexCount;
  d3d8test::clearCalls();
  d3d8test::injectFailure({"Lock"});
  context->drawLine(0, 0, 5, 5, false);
  // Had the counter moved on, it would count vertices that were never written.
  EXPECT_EQ(context->ringVertexCount, before);
  EXPECT_EQ(d3d8test::callCount("DrawPrimitive"), 0);
}

TEST_F(Draw2dDeviceTest, VerticesCarryDepthColourAndNoStaleSpecular) {
  struct Case {
    uint32_t colour;
    uint32_t alphas[3];
  };
  const Case cases[] = {{0xFF102030u, {255, 63, 63}}, {0x02102030u, {2, 0, 0}}};
  for (const Case& c : cases) {
    beginFrame(c.colour);
    context->drawTriangle(0, 0, 5, 0, 0, 5, true, true, false);
    // Each case has its own frame, whose first draw discards and writes from the start of the
    // buffer; that is why indices 0 to 2 are this triangle's vertices.
    const std::vector<ScreenVertex> vertices = ringVertices();
    for (int i = 0; i < 3; ++i) {
      const ScreenVertex& v = vertices[size_t(i)];
      // The first vertex keeps the alpha of the draw colour and the other two get a quarter of it,
      // rounded down: 255 gives 63 and 2 gives 0.
      EXPECT_EQ(v.diffuse >> 24, c.alphas[i]) << i;
      EXPECT_EQ(v.diffuse & 0xFFFFFFu, 0x102030u);
      // The contents of a discarded buffer are undefined, so the zero must be written for every
      // vertex.
      EXPECT_EQ(v.specular, 0u);
      EXPECT_FLOAT_EQ(v.z, 0.999f);
      EXPECT_FLOAT_EQ(v.rhw, 0.999f);
    }
    context->endFrame();
  }
  beginFrame();
  context->drawLine(3, 4, 5, 6, false);
  const ScreenVertex line = ringVertices()[0];
  // The line lies at the near end of the 0 to 1 depth range, whereas the triangle above lies at
  // the far end.
  EXPECT_FLOAT_EQ(line.z, 1e-8f);
  EXPECT_FLOAT_EQ(line.rhw, 1.0f);
  EXPECT_FLOAT_EQ(line.x, 3.0f);
  EXPECT_FLOAT_EQ(line.y, 4.0f);
}

// The radii sit on both sides of the steps: 15 by 3 gives 8 segments, 16 by 63 gives 16 and 64 by
// 2 gives 32.
TEST_F(Draw2dDeviceTest, EllipsesTakeMoreSegmentsAsTheyGrow) {
  struct Case {
    int32_t rx, ry;
    bool filled;
    int draws;
  };
  // An outline is one point and n lines; a filled ellipse n triangles.
  const Case cases[] = {{15, 3, false, 1 + 8}, {16, 63, false, 1 + 16}, {64, 2, false, 1 + 32}, {20, 20, true, 16}};
  for (const Case& c : cases) {
    beginFrame();
    d3d8test::clearCalls();
    context->drawEllipse(100, 70, c.rx, c.ry, c.filled);
    const auto draws = d3d8test::calls("DrawPrimitive");
    EXPECT_EQ(int(draws.size()), c.draws) << c.rx << " x " << c.ry;
    if (c.filled) {
      for (const auto& draw : draws) EXPECT_EQ(draw.args[0], uint64_t(D3DPT_TRIANGLEFAN));
    }
    context->endFrame();
  }
}

TEST_F(Draw2dDeviceTest, PointAndLineResetClippingButPointListsDoNot) {
  beginFrame();
  context->drawPoint(1, 1, false);
  context->setClipping(1, 3);
  context->drawPoint(1, 1, false);
  EXPECT_EQ(context->getClipping(), 0);
  // Set again because the point has just put the mode back to 0; without this the check after the
  // line would pass whatever drawLine did.
  context->setClipping(1, 3);
  context->drawLine(1, 1, 2, 2, false);
  EXPECT_EQ(context->getClipping(), 0);
  context->setClipping(1, 3);
  const ScreenPoint point = {1, 1};
  context->drawPoints(1, &point, false);
  EXPECT_EQ(context->getClipping(), 1);
  // Of all the draws in this test only the point list goes through this call.
  EXPECT_EQ(d3d8test::callCount("DrawIndexedPrimitiveUP"), 1);
}

TEST_F(Draw2dDeviceTest, ImageQuadCoordinatesAreInsetOrTurned) {
  kwCTexture* texture = makeTexture(256, 256, [](int, int) { return 0xFFFFFFFFu; });
  kwCMaterial* material = makeTexturedMaterial(texture);
  beginFrame(kWhite);
  material->select();
  deviceTexture(texture)->select();
  ImageQuad quad = {kwCBox2d(10, 10, 30, 30), kwCBox2d(0, 0, 1, 1), 0.0f, 0};
  context->drawImageQuad(quad);
  std::vector<ScreenVertex> v = ringVertices();
  // Half a texel of the 256-texel texture: 0.5 / 256. The vertices run from the top left corner
  // clockwise, so v[2] is the bottom right one.
  const float inset = 0.001953125f;
  EXPECT_FLOAT_EQ(v[0].u, inset);
  EXPECT_FLOAT_EQ(v[0].v, inset);
  EXPECT_FLOAT_EQ(v[2].u, 1.0f - inset);
  EXPECT_FLOAT_EQ(v[2].v, 1.0f - inset);
  EXPECT_FLOAT_EQ(v[1].x, 30.0f);
  EXPECT_FLOAT_EQ(v[3].y, 30.0f);
  // The mip filter and addressing of the quad are not the material's.
  EXPECT_TRUE(context->stateDirty);

  context->endFrame();
  beginFrame(kWhite);
  material->select();
  deviceTexture(texture)->select();
  quad.rotation = 90.0f;
  context->drawImageQuad(quad);
  v = ringVertices();
  // Each corner takes the coordinates that the corner before it has unrotated, which turns the
  // picture clockwise. There is no inset here: the tolerance of 1e-6 is far smaller than the inset
  // above.
  const float expected[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(v[size_t(i)].u, expected[i][0], 1e-6f) << i;
    EXPECT_NEAR(v[size_t(i)].v, expected[i][1], 1e-6f) << i;
  }
  // The coordinates reach 0 and 1 exactly, where wrapping with linear filtering would blend in the
  // opposite edge.
  EXPECT_EQ(stageState(0, D3DTSS_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
  EXPECT_EQ(stageState(0, D3DTSS_ADDRESSV), DWORD(D3DTADDRESS_CLAMP));
}

TEST_F(Draw2dPixelTest, ARotatedImageQuadShowsTheTextureTurned) {
  // Left half red, right half blue.
  kwCTexture* texture = makeTexture(8, 8, [](int x, int) { return x < 4 ? kRed : kBlue; });
  kwCMaterial* material = makeTexturedMaterial(texture);
  for (float rotation : {0.0f, 90.0f}) {
    beginFrame(kWhite);
    material->select();
    deviceTexture(texture)->select();
    context->drawImageQuad({kwCBox2d(20, 20, 60, 60), kwCBox2d(0, 0, 1, 1), rotation, 0});
    const d3d8test::Image image = backBuffer();
    if (rotation == 0.0f) {
      // The quad spans 20 to 60, so the colours meet at 40; probes at 25 and 55 stay clear of the
      // blending there.
      EXPECT_EQ(image.at(25, 40), kRed);
      EXPECT_EQ(image.at(55, 40), kBlue);
    } else {
      // Turned a quarter: the left half now lies along the top.
      EXPECT_EQ(image.at(40, 25), kRed);
      EXPECT_EQ(image.at(40, 55), kBlue);
    }
    EXPECT_EQ(image.at(15, 40), kBlack);
    context->endFrame();
  }
}

TEST_F(Draw2dDeviceTest, ImagesFollowTheClippingMode) {
  kwCD3D8Image* image = makeImage("sprite", 4, 4, kRed);
  beginFrame();
  struct Case {
    int32_t clipping;
    int32_t x;
    int copies;
  };
  // The default window is 200 pixels wide: x 197 reaches one pixel beyond.
  const Case parts[] = {{1, 197, 0}, {1, 196, 1}, {0, 197, 1}, {2, 10, 0}};
  for (const Case& c : parts) {
    context->setClipping(c.clipping, 255);
    d3d8test::clearCalls();
    context->drawImagePart(c.x, 0, image, 0, 0, 4, 4);
    // Mode 1 drops a part that does not fit instead of trimming it: 196 + 4 = 200 still fits, 197
    // + 4 does not. Mode 0 copies it regardless, and mode 2 copies nothing even well inside the
    // window.
    EXPECT_EQ(d3d8test::callCount("CopyRects"), c.copies) << c.clipping << " at " << c.x;
  }
  context->setClipping(2, 255);
  d3d8test::clearCalls();
  context->drawImage(10, 10, image);
  // Both ways of getting an image onto the screen are counted, a copy and a drawn quad, so neither
  // can slip through.
  EXPECT_EQ(d3d8test::callCount("CopyRects") + d3d8test::callCount("DrawPrimitive"), 0);
  EXPECT_TRUE(violations().empty());
}

// A font that records the texts it is asked to draw.
class RecordingFont final : public kwCDeviceFont {
 public:
  bool create(const char*, int32_t, int32_t, bool) override { return true; }
  void setColour(bool, kwCColour) override {}
  void setShadow(bool, kwCColour) override {}
  void setExtraColour(bool, kwCColour) override {}
  void drawTextW(int32_t, int32_t, const void*, bool, bool) override {}
  void drawText(int32_t x, int32_t y, const char* text, bool scaled, bool showAmpersand) override {
    // Stored as a std::string, so the text outlives the caller's buffer.
    texts.push_back(text);
    lastX = x, lastY = y, lastScaled = scaled, lastAmpersand = showAmpersand;
  }
  void getTextSizeW(const uint16_t*, int32_t*, int32_t*) override {}
  void getTextSize(const char*, int32_t*, int32_t*) override {}
  void getCharSizeW(uint16_t, int32_t*, int32_t*) override {}
  void getCharSize(char, int32_t*, int32_t*) override {}
  void select() override {}
  void setTranslation(bool) override {}

  std::vector<std::string> texts;
  int32_t lastX = 0, lastY = 0;
  // The starting values are the opposite of what the test expects, so it cannot pass unless
  // drawText was called.
  bool lastScaled = false, lastAmpersand = true;
};

TEST_F(Draw2dDeviceTest, PrintFormatsForTheCurrentFontAndCutsLongText) {
  beginFrame();
  d3d8test::clearCalls();
  context->print(1, 2, "score %d", 5);  // no current font: nothing
  // The whole log is empty: without a font print does not even send a state.
  EXPECT_EQ(d3d8test::calls().size(), 0u);

  RecordingFont font;
  context->currentFont = &font;
  context->print(7, 9, "score %d of %s", 5, "ten");
  const std::string longText(300, 'x');
  context->print(0, 0, "%s", longText.c_str());
  // The font lives on this test's stack while the context lasts until TearDown, so the pointer
  // must not stay behind.
  context->currentFont = nullptr;
  ASSERT_EQ(font.texts.size(), 2u);
  EXPECT_EQ(font.texts[0], "score 5 of ten");
  // Of the 300 characters the first 255 arrive.
  EXPECT_EQ(font.texts[1], std::string(255, 'x'));
  EXPECT_TRUE(font.lastScaled);
  EXPECT_FALSE(font.lastAmpersand);
}

}  // namespace

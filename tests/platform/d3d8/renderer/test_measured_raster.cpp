// Clipping, setup, line rasterisation and mip-mapping where Direct3D 8 was measured on a reference
// device: pretransformed geometry against the depth range, the texture seam where u = 1.0 meets
// u = 0, lines by the diamond-exit rule, and the blend of two levels under MIPFILTER LINEAR.
// Expected pixels are the reference's for the same draws.
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "renderer_fixture.h"

namespace swr_test {
namespace {

class MeasuredRaster : public ::testing::Test {
 protected:
  MeasuredRaster() : target(64, 64, D3DFMT_A8R8G8B8, D3DFMT_D24S8) {
    state = defaultState();
    state.renderState[D3DRS_ZENABLE] = FALSE;
    state.renderState[D3DRS_CULLMODE] = D3DCULL_NONE;
    state.renderState[D3DRS_LIGHTING] = FALSE;
    target.attach(state);
  }
  void clearDepth(float z) {
    uint32_t value = static_cast<uint32_t>(z * 16777215.0 + 0.5) << 8;
    for (size_t i = 0; i + 4 <= target.depth.size(); i += 4) std::memcpy(target.depth.data() + i, &value, 4);
  }
  void draw(D3DPRIMITIVETYPE type, UINT count, const std::vector<ScreenVertex>& v) {
    ASSERT_EQ(drawUP(renderer, state, kScreenFvf, type, count, v), 0);
  }
  bool lit(int x, int y) const { return (target.pixel(x, y) & 0xFFFFFF) != 0; }
  swr::Renderer renderer{1};
  swr::PipelineState state;
  Target target;
};

ScreenVertex at(float x, float y, float z, D3DCOLOR c = 0xFFFF0000, float u = 0, float v = 0) {
  return {x, y, z, 1, c, 0, u, v};
}

// With the depth test on, pretransformed geometry outside depths 0..1 is clipped away whatever
// the depth function and CLIPPING; with it off, depth plays no part.
TEST_F(MeasuredRaster, PretransformedGeometryIsClippedToTheDepthRangeWhileTheDepthTestIsOn) {
  struct Case {
    float z;
    bool drawnWithDepthTest;
  };
  const Case cases[] = {{-0.5f, false}, {-0.001f, false}, {0.0f, true},  {0.5f, true},
                        {1.0f, true},   {1.001f, false},  {1.5f, false}, {3.0f, false}};
  for (DWORD clipping : {TRUE, FALSE}) {
    state.renderState[D3DRS_CLIPPING] = clipping;
    for (const Case& c : cases) {
      for (DWORD func : {D3DCMP_ALWAYS, D3DCMP_LESSEQUAL, D3DCMP_GREATEREQUAL}) {
        state.renderState[D3DRS_ZENABLE] = D3DZB_TRUE;
        state.renderState[D3DRS_ZFUNC] = func;
        target.fill(0);
        clearDepth(func == D3DCMP_GREATEREQUAL ? 0.0f : 1.0f);
        draw(D3DPT_TRIANGLELIST, 2, quad(8, 8, 56, 56, 0xFFFF0000, c.z));
        EXPECT_EQ(lit(32, 32), c.drawnWithDepthTest) << "z " << c.z << " function " << func << " clipping " << clipping;
      }
      state.renderState[D3DRS_ZENABLE] = D3DZB_FALSE;
      target.fill(0);
      draw(D3DPT_TRIANGLELIST, 2, quad(8, 8, 56, 56, 0xFFFF0000, c.z));
      EXPECT_TRUE(lit(32, 32)) << "z " << c.z << " without the depth test";
    }
  }

  // A triangle from z 0.5 (x = 4) to z 3 (x = 60) is cut where z = 1 (x = 15.2); a line the same.
  const std::vector<ScreenVertex> triangle{at(4, 8, 0.5f), at(4, 56, 0.5f), at(60, 32, 3.0f)};
  const std::vector<ScreenVertex> line{at(4, 20, 0.5f), at(60, 20, 3.0f)};
  const std::vector<ScreenVertex> points{at(10, 40, 1.5f), at(20, 40, -0.5f), at(30, 40, 0.5f)};
  state.renderState[D3DRS_LASTPIXEL] = FALSE;
  auto lastLitInRow = [&](int y) {
    int last = -1;
    for (int x = 0; x < 64; ++x)
      if (lit(x, y)) last = x;
    return last;
  };
  for (DWORD depth : {D3DZB_TRUE, D3DZB_FALSE}) {
    state.renderState[D3DRS_ZENABLE] = depth;
    state.renderState[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    target.fill(0);
    clearDepth(1.0f);
    draw(D3DPT_TRIANGLELIST, 1, triangle);
    EXPECT_EQ(lastLitInRow(32), depth ? 15 : 59) << "triangle, depth test " << depth;
    target.fill(0);
    clearDepth(1.0f);
    draw(D3DPT_LINELIST, 1, line);
    EXPECT_EQ(lastLitInRow(20), depth ? 14 : 59) << "line, depth test " << depth;
    target.fill(0);
    clearDepth(1.0f);
    draw(D3DPT_POINTLIST, 3, points);
    EXPECT_EQ(lit(10, 40), !depth);
    EXPECT_EQ(lit(20, 40), !depth);
    EXPECT_TRUE(lit(30, 40));
  }
}

// Vertices snap to 1/256 pixel, an exact half (1/512) downwards: an edge up to 1/512 right of or
// below pixel 32's centre lands on it, and the top-left rule then decides.
TEST_F(MeasuredRaster, EdgesSnapToA256thOfAPixelWithHalvesDownwards) {
  struct Case {
    int side;  // 0: right edge, 1: left edge, 2: bottom edge, 3: top edge near the centre
    int offset;  // in 1/4096 pixel
    bool covered;
  };
  const Case cases[] = {
      {0, 7, false},  {0, 8, false}, {0, 9, true},   {1, 7, true},  {1, 8, true}, {1, 9, false},
      {2, 7, false},  {2, 8, false}, {2, 9, true},   {3, 7, true},  {3, 8, true}, {3, 9, false},
      {0, -8, false}, {1, -8, true}, {2, -8, false}, {3, -8, true},
  };
  for (const Case& c : cases) {
    float e = 32 + c.offset / 4096.0f;
    float x0 = 8, y0 = 8, x1 = 56, y1 = 56;
    (c.side == 0 ? x1 : c.side == 1 ? x0 : c.side == 2 ? y1 : y0) = e;
    target.fill(0);
    draw(D3DPT_TRIANGLELIST, 2, quad(x0, y0, x1, y1, 0xFFFFFFFF));
    EXPECT_EQ(c.side < 2 ? lit(32, 20) : lit(20, 32), c.covered) << "side " << c.side << " offset " << c.offset;
  }
}

// Eight texel columns (or rows) told apart by colour; wrap addressing, point sampling.
TestTexture columnTexture() {
  std::vector<uint32_t> texels;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) texels.push_back(0xFF000000u | 0x100000u * (x + 1) | 0x10u * (y + 1));
  TestTexture t;
  t.addArgb(8, 8, texels);
  return t;
}

// Two quads meet at a seam: u falls from 0.5 to 0 over the first, then runs from 1.0 down to 0.5
// over the second (a wrapped cylinder's first and last strips). The pixel column at the seam
// belongs to the quad that covers its centre by the top-left rule on snapped positions, and reads
// u where the centre really lies: a seam a little left of the centre gives u just below 1.0, the
// last texel column, even though it snaps onto the centre.
TEST_F(MeasuredRaster, WrappedSeamColumnReadsTheTexelOfTheQuadThatOwnsIt) {
  TestTexture texture = columnTexture();
  state.textures[0] = &texture.texture;
  state.stageState[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
  struct Case {
    float seam;
    uint32_t texel;  // the colour channel of the texel read at the seam column
  };
  const uint32_t first = 0x10, last = 0x80;
  const Case cases[] = {
      {32.0f, first},  // on the centre: the second quad owns it, u = 1.0 wraps to 0
      {31.9986f, last},  // snaps onto the centre; u = 0.99994
      {31.9995f, last},     {31.99609375f, last},  // 1/256 left of the centre
      {32.0005f, first},  // just right of the centre: the first quad, u just above 0
      {32.0078125f, first}, {32.25f, first},
  };
  for (const Case& c : cases)
    for (bool vertical : {false, true})
      for (DWORD depth : {D3DZB_FALSE, D3DZB_TRUE})
        for (bool firstDrawnFirst : {true, false}) {
          state.renderState[D3DRS_ZENABLE] = depth;
          clearDepth(1.0f);
          target.fill(0);
          std::vector<ScreenVertex> a, b;
          if (!vertical) {
            a = quad(8, 8, c.seam, 56, 0xFFFFFFFF, 0.5f, 0.5f, 0.3f, 0.0f, 0.3f);
            b = quad(c.seam, 8, 56, 56, 0xFFFFFFFF, 0.5f, 1.0f, 0.3f, 0.5f, 0.3f);
          } else {
            a = quad(8, 8, 56, c.seam, 0xFFFFFFFF, 0.5f, 0.3f, 0.5f, 0.3f, 0.0f);
            b = quad(8, c.seam, 56, 56, 0xFFFFFFFF, 0.5f, 0.3f, 1.0f, 0.3f, 0.5f);
          }
          draw(D3DPT_TRIANGLELIST, 2, firstDrawnFirst ? a : b);
          draw(D3DPT_TRIANGLELIST, 2, firstDrawnFirst ? b : a);
          uint32_t pixel = vertical ? target.pixel(21, 32) : target.pixel(32, 21);
          uint32_t texel = vertical ? pixel & 0xFF : (pixel >> 16) & 0xFF;
          EXPECT_EQ(texel, c.texel) << "seam " << c.seam << (vertical ? " across v" : " across u") << " depth " << depth
                                    << (firstDrawnFirst ? "" : " drawn second first");
        }
}

// Under MIPFILTER LINEAR the level of detail is 0.5 log2(rho^2) with log2 taken piecewise linear
// (exponent plus mantissa less one), the fraction between the levels is truncated to 1/256 and the
// levels' 8-bit colours are blended and rounded once. Screen-space quads of constant footprints
// (texels of the top level per pixel along x and along y) over a chain of one colour a level, and
// the colour the reference drew; a smooth log2 or a blend in float misses most of them by up to
// 12 LSB.
TEST_F(MeasuredRaster, TrilinearBlendOfTwoLevelsIsTheReferences) {
  const uint32_t levelColours[] = {0xFF000000, 0xFFFF9020, 0xFF0030E0, 0xFFFFF010, 0xFF0050A0, 0xFFFFD070, 0xFF007040};
  TestTexture texture;
  for (int level = 0, size = 64; size >= 1; ++level, size /= 2)
    texture.addArgb(size, size, std::vector<uint32_t>(static_cast<size_t>(size) * size, levelColours[level]));
  state.textures[0] = &texture.texture;
  state.stageState[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
  state.stageState[0][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
  state.stageState[0][D3DTSS_MINFILTER] = D3DTEXF_LINEAR;
  state.stageState[0][D3DTSS_MAGFILTER] = D3DTEXF_LINEAR;
  state.stageState[0][D3DTSS_MIPFILTER] = D3DTEXF_LINEAR;
  struct Case {
    float dudx, dvdx, dudy, dvdy;
    uint32_t reference;
  };
  const Case cases[] = {
      {1.046875f, 0, 0, 1.046875f, 0x0c0702},
      {1.515625f, 0, 0, 1.515625f, 0x925312},
      {1.984375f, 0, 0, 1.984375f, 0xfb8e20},
      {2.90625f, 0, 0, 2.90625f, 0x795d85},
      {5.5625f, 0, 0, 5.5625f, 0x77897f},
      {14.375f, 0, 0, 14.375f, 0x326f84},
      {9.25f, 5, -3.5f, -4, 0xa2b644},
      {-8.75f, 10, 5.25f, -9.625f, 0x508273},
      {-2.125f, -10.75f, -4.625f, 10.375f, 0x7f9f59},
      {10.875f, 5.25f, -4.75f, -0.25f, 0x6f9562},
  };
  for (const Case& c : cases) {
    const float e = 16.0f, s = e / 64.0f;  // a 16-pixel quad; coordinates in units of the texture
    std::vector<ScreenVertex> strip = {
        {0, 0, 0.5f, 1, 0, 0, 0, 0},
        {e, 0, 0.5f, 1, 0, 0, c.dudx * s, c.dvdx * s},
        {0, e, 0.5f, 1, 0, 0, c.dudy * s, c.dvdy * s},
        {e, e, 0.5f, 1, 0, 0, (c.dudx + c.dudy) * s, (c.dvdx + c.dvdy) * s},
    };
    target.fill(0);
    draw(D3DPT_TRIANGLESTRIP, 2, strip);
    EXPECT_EQ(target.pixel(4, 4) & 0xFFFFFF, c.reference)
        << "footprint " << c.dudx << " " << c.dvdx << " " << c.dudy << " " << c.dvdy;
  }
}

// Lines by the diamond-exit rule, with the pixels the reference device drew (LASTPIXEL FALSE;
// the reference leaves out the last pixel whatever LASTPIXEL says). With LASTPIXEL TRUE the pixel
// whose diamond holds the end is drawn as well, and no other pixel changes.
TEST_F(MeasuredRaster, LinesFollowTheDiamondExitRule) {
  struct LineCase {
    float x0, y0, x1, y1;
    std::string pixels;  // "x,y" pairs the reference drew
    std::string end;  // the pixel whose diamond holds the end, if any
  };
  const LineCase cases[] = {
      // Ends at pixel centres: the start drawn, the end not; slope 1/2 ties go down the minor axis.
      {4, 4, 12, 8, "4,4 5,5 6,5 7,6 8,6 9,7 10,7 11,8", "12,8"},
      {12, 8, 4, 4, "5,5 6,5 7,6 8,6 9,7 10,7 11,8 12,8", "4,4"},
      {4, 12, 12, 4, "11,5 10,6 9,7 8,8 7,9 6,10 5,11 4,12", "12,4"},
      // Along diamond corners (y = 4.5): the upper row.
      {4, 4.5f, 12, 4.5f, "4,4 5,4 6,4 7,4 8,4 9,4 10,4 11,4", ""},
      // A start in no diamond, an end inside one (dropped), or a line that stays inside one.
      {10, 8.5f, 4.25f, 8, "5,8 6,8 7,8 8,8 9,8", "4,8"},
      {4.2f, 4, 4.8f, 4, "4,4", "5,4"},
      {9, 19.75f, 9, 18.75f, "9,20", "9,19"},
      {13, 25.5f, 14, 26.5f, "13,26", ""},
      // Starts the old rule left out, ends it kept.
      {12.1875f, 11.0625f, 22, 11.75f, "12,11 13,11 14,11 15,11 16,11 17,11 18,11 19,12 20,12 21,12", "22,12"},
      {25, 19.5f, 9.5f, 14.75f,
       "10,15 11,15 12,16 13,16 14,16 15,16 16,17 17,17 18,17 19,18 20,18 21,18 22,19 23,19 24,19", ""},
      {7.8125f, 2.125f, 22.0625f, 16.8125f,
       "8,2 9,3 10,4 11,5 12,6 13,7 14,8 14,9 15,10 16,11 17,12 18,13 19,14 20,15 21,16", "22,17"},
      {20.6875f, 5.25f, 22.1875f, 10.1875f, "21,6 21,7 22,8 22,9", "22,10"},
      // Lines the former rule drew otherwise. Going up from a pixel centre, y-major: no start.
      {48, 16, 48, 7, "48,8 48,9 48,10 48,11 48,12 48,13 48,14 48,15", "48,7"},
      {16, 48, 13, 42, "13,43 14,44 14,45 15,46 15,47", "13,42"},
      // Ends on diamond corners and edges, and minor-axis ties.
      {16.5f, 16, 20.5f, 13, "20,13 19,14 18,15 17,16", ""},
      {16, 16.5f, 11, 17.5f, "16,16 12,17 13,17 14,17 15,17", ""},
      {16, 48.5f, 11, 50.5f, "14,49 15,49 16,49 12,50 13,50", ""},
      {44.5f, 12, 45, 15.5f, "45,12 45,13 45,14 45,15", ""},
      {44.5f, 44, 45.25f, 47.25f, "44,44 45,45 45,46 45,47", ""},
      {12, 11.5f, 15.25f, 13.25f, "12,11 13,12 14,13 15,13", ""},
      {12.25f, 11.75f, 15.25f, 12.75f, "13,12 14,12 15,13", ""},
      {7.25f, 41.25f, 9.75f, 44.75f, "8,42 8,43 9,44", ""},
      {56, 56, 40, 46.5f,
       "41,47 42,48 43,48 44,49 45,49 46,50 47,51 48,51 49,52 50,52 51,53 52,54 53,54 54,55 55,55 56,56", ""},
      // Starts in no diamond, long lines, and ends off the grids of halves.
      {4.0625f, 41.5625f, 10.6875f, 46.4375f, "5,42 6,43 7,44 8,44 9,45 10,46", ""},
      {5.3125f, 41.8125f, 21.9375f, 40.6875f,
       "6,42 7,42 8,42 9,42 10,41 11,41 12,41 13,41 14,41 15,41 16,41 17,41 18,41 19,41 20,41 21,41", "22,41"},
      {10, 57, 21, 37,
       "20,38 20,39 19,40 19,41 18,42 18,43 17,44 17,45 16,46 16,47 15,48 14,49 14,50 13,51 13,52 12,53 12,54 "
       "11,55 11,56",
       "21,37"},
      {43.151413f, 22.4624634f, 55.6672516f, 22.5323334f,
       "44,22 45,22 46,22 47,22 48,22 49,22 50,22 51,23 52,23 53,23 54,23 55,23", ""},
  };
  auto parse = [](const std::string& text) {
    std::set<std::pair<int, int>> out;
    std::istringstream in(text);
    int x, y;
    char comma;
    while (in >> x >> comma >> y) out.insert({x, y});
    return out;
  };
  for (DWORD lastPixel : {FALSE, TRUE}) {
    state.renderState[D3DRS_LASTPIXEL] = lastPixel;
    for (const LineCase& c : cases) {
      target.fill(0);
      draw(D3DPT_LINELIST, 1, {at(c.x0, c.y0, 0.5f), at(c.x1, c.y1, 0.5f)});
      std::set<std::pair<int, int>> expected = parse(c.pixels);
      if (lastPixel)
        for (auto p : parse(c.end)) expected.insert(p);
      std::set<std::pair<int, int>> drawn;
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
          if (lit(x, y)) drawn.insert({x, y});
      EXPECT_EQ(drawn, expected) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1 << " last pixel " << lastPixel;
    }
  }
}

}  // namespace
}  // namespace swr_test

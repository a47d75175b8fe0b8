// Coverage and interpolation: fill rule, lines, points, culling, fill modes, Gouraud and flat
// shading, clipping, and the independence of the pixels from the number of threads.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "renderer_fixture.h"

namespace swr_test {
namespace {

// Draws small scenes with swr::Renderer and checks the pixels that come back. The fixture tests
// use one thread and a 64x64 target, and compare coverage and colour with values worked out by
// hand. The thread and path tests build their own target, state and renderer inside a render
// lambda, run it once as the reference and demand equal bytes from the other runs. GoogleTest
// makes a new fixture for each test, but within a test the state and the pixels carry over from
// draw to draw until they are changed or filled. Code that calls the renderer directly must call
// finish() before it reads pixels.
class Rasterisation : public ::testing::Test {
 protected:
  Rasterisation() : target(64, 64) {
    state = defaultState();
    state.renderState[D3DRS_ZENABLE] = FALSE;
    state.renderState[D3DRS_CULLMODE] = D3DCULL_NONE;
    state.renderState[D3DRS_LIGHTING] = FALSE;
    target.attach(state);
  }
  // ASSERT_EQ returns only from this helper, so a failed draw is reported but the calling test
  // runs on. Callers read the target straight afterwards without a finish() of their own.
  void draw(D3DPRIMITIVETYPE type, UINT count, const std::vector<ScreenVertex>& v) {
    ASSERT_EQ(drawUP(renderer, state, kScreenFvf, type, count, v), 0);
  }
  // Source and destination are summed unscaled, so a pixel over zero counts its hits: 0x40404040
  // after one, 0x80808080 after two.
  void enableAdditiveBlend() {
    state.renderState[D3DRS_ALPHABLENDENABLE] = TRUE;
    state.renderState[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    state.renderState[D3DRS_DESTBLEND] = D3DBLEND_ONE;
  }
  swr::Renderer renderer{1};
  swr::PipelineState state;
  Target target;
};

// Screen coordinates put pixel centres on whole numbers. An edge at 0.5 therefore starts coverage
// at pixel 1, and an edge at 4.5 ends it at pixel 4.
struct QuadCase {
  float x0, y0, x1, y1;
  int px0, py0, px1, py1;  // covered pixels, inclusive
};

// A centre exactly on the left or top edge is inside, one on the right or bottom edge is outside.
// The quad 0..4 thus covers 0..3, and moving it by 0.49, 0.5 or 0.51 gives the same pixels 1..4.
TEST_F(Rasterisation, QuadsCoverPixelsWhoseCentresLieInsideByTheTopLeftRule) {
  const QuadCase cases[] = {
      {0, 0, 4, 4, 0, 0, 3, 3},
      {0.5f, 0.5f, 4.5f, 4.5f, 1, 1, 4, 4},
      {0.49f, 0.49f, 4.49f, 4.49f, 1, 1, 4, 4},
      {0.51f, 0.51f, 4.51f, 4.51f, 1, 1, 4, 4},
      {-0.5f, -0.5f, 3.5f, 3.5f, 0, 0, 3, 3},
  };
  for (const QuadCase& c : cases) {
    target.fill(0);
    draw(D3DPT_TRIANGLELIST, 2, quad(c.x0, c.y0, c.x1, c.y1, 0xFFFFFFFF));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        bool inside = x >= c.px0 && x <= c.px1 && y >= c.py0 && y <= c.py1;
        EXPECT_EQ(target.pixel(x, y), inside ? 0xFFFFFFFFu : 0u) << c.x0 << " at " << x << "," << y;
      }
    // Each case covers 4x4 pixels. Counting over the whole target also catches strays outside the
    // 8x8 window checked above.
    EXPECT_EQ(target.countPixels(0xFFFFFFFF), 16);
  }
}

TEST_F(Rasterisation, TriangleEdgesFollowTheTopLeftRule) {
  // The hypotenuse x + y = 6 is a right edge here, so centres on it are left out: row 0 ends at x
  // = 5 and row 5 keeps only x = 0.
  draw(D3DPT_TRIANGLELIST, 1, {{0, 0, 0.5f, 1, 0xFFFFFFFF}, {6, 0, 0.5f, 1, 0xFFFFFFFF}, {0, 6, 0.5f, 1, 0xFFFFFFFF}});
  EXPECT_EQ(target.mask(0, 7, 7), "######.\n#####..\n####...\n###....\n##.....\n#......\n.......\n");
  target.fill(0);
  // The other half of the same square now has the hypotenuse as its left edge and owns the centres
  // on it, such as (5, 1). The halves cover 21 and 15 pixels, together the 36 of a 6x6 square
  // without gap or overlap.
  draw(D3DPT_TRIANGLELIST, 1, {{6, 0, 0.5f, 1, 0xFFFFFFFF}, {6, 6, 0.5f, 1, 0xFFFFFFFF}, {0, 6, 0.5f, 1, 0xFFFFFFFF}});
  EXPECT_EQ(target.mask(0, 7, 7), ".......\n.....#.\n....##.\n...###.\n..####.\n.#####.\n.......\n");
  target.fill(0);
  // No vertex or edge is aligned with the pixel grid, so this mask depends on sub-pixel edge
  // positions and not on ties.
  draw(D3DPT_TRIANGLELIST, 1,
       {{1.3f, 0.7f, 0.5f, 1, 0xFFFFFFFF}, {9.6f, 2.2f, 0.5f, 1, 0xFFFFFFFF}, {3.1f, 7.9f, 0.5f, 1, 0xFFFFFFFF}});
  EXPECT_EQ(target.mask(0, 11, 9),
            "...........\n..#........\n..#######..\n..#######..\n...#####...\n"
            "...####....\n...###.....\n...##......\n...........\n");
}

TEST_F(Rasterisation, SharedEdgesHitEveryPixelExactlyOnce) {
  enableAdditiveBlend();
  // The two quads meet at x = 8, and each has an inner diagonal. Those shared edges pass through
  // pixel centres, where a wrong tie rule would hit a pixel twice or miss it.
  std::vector<ScreenVertex> strips = quad(0, 0, 8, 8, 0x40404040);
  std::vector<ScreenVertex> right = quad(8, 0, 16, 8, 0x40404040);
  strips.insert(strips.end(), right.begin(), right.end());
  draw(D3DPT_TRIANGLELIST, 4, strips);
  // Two quads of 64 pixels make 128. A pixel hit twice would be 0x80808080 and drop out of this
  // count; a stray one would lower the count of zeros below.
  EXPECT_EQ(target.countPixels(0x40404040), 128);
  EXPECT_EQ(target.countPixels(0), 64 * 64 - 128);

  // A fan around a fractional centre.
  target.fill(0);
  std::vector<ScreenVertex> fan{{20.37f, 20.61f, 0.5f, 1, 0x40404040}};
  // Nine rim points for eight triangles: the last one, at a full turn, repeats the first and
  // closes the octagon.
  for (int i = 0; i <= 8; ++i) {
    float a = static_cast<float>(i) * 3.14159265f / 4.0f;
    fan.push_back({20.37f + 13.3f * std::cos(a), 20.61f + 13.3f * std::sin(a), 0.5f, 1, 0x40404040});
  }
  draw(D3DPT_TRIANGLEFAN, 8, fan);
  int once = target.countPixels(0x40404040);
  // The octagon's area is 2 * sqrt(2) * 13.3^2, about 500 pixels. The loose bound only proves that
  // the fan was drawn, so that the next check isn't met by an empty target.
  EXPECT_GT(once, 400);
  EXPECT_EQ(once + target.countPixels(0), 64 * 64);  // nothing hit twice
}

// The vertices at x = 60 and y = 60 lie on edges the fill rule leaves out, so the pixels one step
// before them are checked. At (59, 0) green is 255 * 59 / 60 = 250.75, rounded to 0xFB, and red is
// 4.25, rounded to 4.
TEST_F(Rasterisation, GouraudTriangleInterpolatesCornerColours) {
  // Corners on pixel centres: each corner pixel shows its vertex colour.
  draw(D3DPT_TRIANGLELIST, 1,
       {{0, 0, 0.5f, 1, 0xFFFF0000}, {60, 0, 0.5f, 1, 0xFF00FF00}, {0, 60, 0.5f, 1, 0xFF0000FF}});
  EXPECT_EQ(target.pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(target.pixel(59, 0), 0xFF04FB00u);  // 59/60 of the way to green
  EXPECT_EQ(target.pixel(0, 59), 0xFF0400FBu);
  // Centroid (20, 20): a third of each.
  EXPECT_EQ(target.pixel(20, 20), 0xFF555555u);
}

TEST_F(Rasterisation, FlatShadingUsesTheFirstVertexOfEachTriangle) {
  state.renderState[D3DRS_SHADEMODE] = D3DSHADE_FLAT;
  draw(D3DPT_TRIANGLELIST, 1,
       {{0, 0, 0.5f, 1, 0xFFFF0000}, {60, 0, 0.5f, 1, 0xFF00FF00}, {0, 60, 0.5f, 1, 0xFF0000FF}});
  EXPECT_EQ(target.pixel(20, 20), 0xFFFF0000u);
  EXPECT_EQ(target.pixel(50, 5), 0xFFFF0000u);
  // Fans: triangle i is (i + 1, i + 2, 0) and vertex i + 1 provokes.
  target.fill(0);
  // (30, 5) lies in triangle 0, made of vertices 1, 2 and 0, and takes the green of vertex 1. (5,
  // 30) lies in triangle 1 and takes the blue of vertex 2. Red from the shared centre would mean
  // that the wrong vertex provokes.
  draw(D3DPT_TRIANGLEFAN, 2,
       {{0, 0, 0.5f, 1, 0xFFFF0000},
        {40, 0, 0.5f, 1, 0xFF00FF00},
        {40, 40, 0.5f, 1, 0xFF0000FF},
        {0, 40, 0.5f, 1, 0xFFFFFFFF}});
  EXPECT_EQ(target.pixel(30, 5), 0xFF00FF00u);
  EXPECT_EQ(target.pixel(5, 30), 0xFF0000FFu);
}

// The pixel at the end vertex belongs to D3DRS_LASTPIXEL, and which end that is depends on
// direction: the line from x = 4 to x = 0 always has pixel 4 and gives up pixel 0.
TEST_F(Rasterisation, LinesLeaveOutTheLastPixelOnlyWithoutLastPixel) {
  struct LineCase {
    float x0, y0, x1, y1;
    std::vector<std::pair<int, int>> pixels;  // without the last pixel
    // A negative x means that the line has no separate last pixel, so both settings must give the
    // same four pixels. This is the case for the line that ends at 4.5, halfway between two
    // centres.
    std::pair<int, int> last;
  };
  const LineCase cases[] = {
      {0, 0, 4, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {4, 0}},
      {0.5f, 2.5f, 4.5f, 2.5f, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}, {-1, -1}},
      {0, 4, 4, 8, {{0, 4}, {1, 5}, {2, 6}, {3, 7}}, {4, 8}},
      {7, 0, 7, 4, {{7, 0}, {7, 1}, {7, 2}, {7, 3}}, {7, 4}},
      {4, 10, 0, 10, {{4, 10}, {3, 10}, {2, 10}, {1, 10}}, {0, 10}},
  };
  for (DWORD lastPixel : {FALSE, TRUE}) {
    state.renderState[D3DRS_LASTPIXEL] = lastPixel;
    for (const LineCase& c : cases) {
      target.fill(0);
      draw(D3DPT_LINELIST, 1, {{c.x0, c.y0, 0.5f, 1, 0xFFFFFFFF}, {c.x1, c.y1, 0.5f, 1, 0xFFFFFFFF}});
      // Four pixels, or five when the last pixel is enabled and the case has one. Together with
      // the checks by position, the count rules out extra pixels elsewhere.
      size_t expected = c.pixels.size() + (lastPixel && c.last.first >= 0 ? 1 : 0);
      EXPECT_EQ(target.countPixels(0xFFFFFFFF), static_cast<int>(expected)) << c.x0 << "," << c.y0;
      for (auto [x, y] : c.pixels) EXPECT_EQ(target.pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
      if (c.last.first >= 0) {
        EXPECT_EQ(target.pixel(c.last.first, c.last.second), lastPixel ? 0xFFFFFFFFu : 0u);
      }
    }
  }
}

// A coordinate exactly between two centres goes to the lower pixel: 5.5 lands on 5. On either side
// of the tie, 8.49 goes to 8 and 8.51 to 9.
TEST_F(Rasterisation, PointsCoverThePixelWhoseCentreIsNearest) {
  draw(D3DPT_POINTLIST, 3,
       {{2, 2, 0.5f, 1, 0xFFFFFFFF}, {5.5f, 5.5f, 0.5f, 1, 0xFFFFFFFF}, {8.49f, 8.51f, 0.5f, 1, 0xFFFFFFFF}});
  EXPECT_EQ(target.countPixels(0xFFFFFFFF), 3);
  EXPECT_EQ(target.pixel(2, 2), 0xFFFFFFFFu);
  EXPECT_EQ(target.pixel(5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(target.pixel(8, 9), 0xFFFFFFFFu);
}

TEST_F(Rasterisation, CullingByScreenWinding) {
  // Clockwise on screen (y down), then counter-clockwise.
  std::vector<ScreenVertex> cw{{0, 0, 0.5f, 1, 0xFFFFFFFF}, {8, 0, 0.5f, 1, 0xFFFFFFFF}, {0, 8, 0.5f, 1, 0xFFFFFFFF}};
  // Swapping the last two vertices reverses the winding but leaves the covered area the same, so
  // only culling can change the result at (1, 1).
  std::vector<ScreenVertex> ccw{cw[0], cw[2], cw[1]};
  struct CullCase {
    DWORD mode;
    bool drawsCw, drawsCcw;
  };
  // D3DCULL names the winding that is removed, so D3DCULL_CW keeps the counter-clockwise triangle.
  // The value 0 is none of the D3DCULL constants and must act like D3DCULL_NONE.
  for (CullCase c : {CullCase{D3DCULL_NONE, true, true}, CullCase{D3DCULL_CW, false, true},
                     CullCase{D3DCULL_CCW, true, false}, CullCase{0, true, true}}) {
    state.renderState[D3DRS_CULLMODE] = c.mode;
    target.fill(0);
    draw(D3DPT_TRIANGLELIST, 1, cw);
    EXPECT_EQ(target.pixel(1, 1), c.drawsCw ? 0xFFFFFFFFu : 0u) << c.mode;
    target.fill(0);
    draw(D3DPT_TRIANGLELIST, 1, ccw);
    EXPECT_EQ(target.pixel(1, 1), c.drawsCcw ? 0xFFFFFFFFu : 0u) << c.mode;
  }
}

TEST_F(Rasterisation, FillModesDrawVerticesEdgesOrInteriors) {
  std::vector<ScreenVertex> tri{
      {2, 2, 0.5f, 1, 0xFFFFFFFF}, {20, 2, 0.5f, 1, 0xFFFFFFFF}, {2, 20, 0.5f, 1, 0xFFFFFFFF}};
  state.renderState[D3DRS_FILLMODE] = D3DFILL_POINT;
  draw(D3DPT_TRIANGLELIST, 1, tri);
  // One pixel for each vertex. The one at (20, 2) would be left out by the fill rule in solid
  // mode, so it also shows that points don't go through triangle coverage.
  EXPECT_EQ(target.countPixels(0xFFFFFFFF), 3);
  EXPECT_EQ(target.pixel(20, 2), 0xFFFFFFFFu);

  target.fill(0);
  state.renderState[D3DRS_FILLMODE] = D3DFILL_WIREFRAME;
  draw(D3DPT_TRIANGLELIST, 1, tri);
  EXPECT_EQ(target.pixel(10, 2), 0xFFFFFFFFu);  // top edge
  EXPECT_EQ(target.pixel(2, 10), 0xFFFFFFFFu);  // left edge
  EXPECT_EQ(target.pixel(11, 11), 0xFFFFFFFFu);  // hypotenuse
  EXPECT_EQ(target.pixel(6, 6), 0u);  // interior
  // Culling applies before the fill mode.
  target.fill(0);
  // Wireframe is still set, and the swapped vertices make the triangle counter-clockwise. A
  // renderer that split it into lines before culling would leave its outline here.
  state.renderState[D3DRS_CULLMODE] = D3DCULL_CCW;
  draw(D3DPT_TRIANGLELIST, 1, {tri[0], tri[2], tri[1]});
  EXPECT_EQ(target.countPixels(0xFFFFFFFF), 0);

  target.fill(0);
  // Counter-clockwise culling stays on from the step above. The triangle appears because tri
  // itself is clockwise.
  state.renderState[D3DRS_FILLMODE] = D3DFILL_SOLID;
  draw(D3DPT_TRIANGLELIST, 1, tri);
  EXPECT_EQ(target.pixel(6, 6), 0xFFFFFFFFu);
}

// Pretransformed vertices aren't moved or scaled by the viewport, only cut by it. The full-target
// quad must fill 16x16 = 256 pixels, from 8 up to and including 23 on both axes.
TEST_F(Rasterisation, PretransformedGeometryIsScissoredToTheViewport) {
  state.viewport = {8, 8, 16, 16, 0.0f, 1.0f};
  draw(D3DPT_TRIANGLELIST, 2, quad(0, 0, 64, 64, 0xFFFFFFFF));
  EXPECT_EQ(target.countPixels(0xFFFFFFFF), 256);
  EXPECT_EQ(target.pixel(8, 8), 0xFFFFFFFFu);
  EXPECT_EQ(target.pixel(23, 23), 0xFFFFFFFFu);
  EXPECT_EQ(target.pixel(24, 23), 0u);
  // Far outside the target and with nonsense values: nothing outside the viewport, no crash.
  target.fill(0);
  // Coordinates of this size go far beyond the 64-pixel target and would overflow a 32-bit
  // fixed-point form with a few fraction bits, yet the result must be the same 256 pixels.
  draw(D3DPT_TRIANGLELIST, 2, quad(-1e9f, -1e9f, 1e9f, 1e9f, 0xFFFFFFFF));
  EXPECT_EQ(target.countPixels(0xFFFFFFFF), 256);
  // There is no fill before this draw: the white pixels stay as the background, and the triangle
  // has another colour. If it painted over any of them, the white count would fall below 256.
  float nan = std::nanf("");
  draw(D3DPT_TRIANGLELIST, 1,
       {{nan, 0, 0.5f, 1, 0xFF0000FF}, {10, 0, 0.5f, 1, 0xFF0000FF}, {0, 10, 0.5f, 1, 0xFF0000FF}});
  EXPECT_EQ(target.countPixels(0xFFFFFFFF), 256);
}

TEST_F(Rasterisation, ClearIsLimitedToTheViewportAndRectangles) {
  state.viewport = {8, 8, 16, 16, 0.0f, 1.0f};
  renderer.clear(state, {0, nullptr, D3DCLEAR_TARGET, 0xFF112233, 1.0f, 0});
  // Unlike the draws in the tests above, clear() is called on the renderer itself here, so the
  // work has to be completed before the pixels are read.
  renderer.finish();
  EXPECT_EQ(target.countPixels(0xFF112233), 256);
  // The right and bottom edges are exclusive. The rectangle 0..11 and the viewport 8..23 share
  // 8..11 on each axis, which gives 4x4 = 16 pixels.
  D3DRECT r{0, 0, 12, 12};
  renderer.clear(state, {1, &r, D3DCLEAR_TARGET, 0xFF445566, 1.0f, 0});
  renderer.finish();
  EXPECT_EQ(target.countPixels(0xFF445566), 16);
  // Attaching again sets the viewport back to the whole target. The same rectangle then clears its
  // full 12x12 = 144 pixels, and (12, 11), just outside, keeps the colour of the first clear.
  target.attach(state);
  renderer.clear(state, {1, &r, D3DCLEAR_TARGET, 0xFF778899, 1.0f, 0});
  renderer.finish();
  EXPECT_EQ(target.countPixels(0xFF778899), 144);
  EXPECT_EQ(target.pixel(11, 11), 0xFF778899u);
  EXPECT_EQ(target.pixel(12, 11), 0xFF112233u);
}

TEST(RasterisationThreads, OneAndManyThreadsGiveIdenticalPixels) {
  // Everything, including the seed, is made anew in each call, so runs differ only in the thread
  // count. The renderer is declared after the target and is therefore destroyed before it.
  auto render = [](int threads) {
    Target target(300, 200, D3DFMT_A8R8G8B8, D3DFMT_D16);
    swr::PipelineState state = defaultState();
    state.renderState[D3DRS_LIGHTING] = FALSE;
    state.renderState[D3DRS_CULLMODE] = D3DCULL_NONE;
    // Source-alpha blending depends on order. Two overlapping triangles that change places give
    // another colour, so a scheduling error shows up in the final bytes.
    state.renderState[D3DRS_ALPHABLENDENABLE] = TRUE;
    state.renderState[D3DRS_SRCBLEND] = D3DBLEND_SRCALPHA;
    state.renderState[D3DRS_DESTBLEND] = D3DBLEND_INVSRCALPHA;
    target.attach(state);
    swr::Renderer renderer(threads);
    renderer.clear(state, {0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0});
    std::vector<ScreenVertex> v;
    uint32_t seed = 12345;
    // Unsigned arithmetic wraps by definition, so the sequence is the same on every platform. The
    // vertices below use it inside braces, where C++ evaluates from left to right; as plain
    // function arguments the order would be unspecified.
    auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return seed;
    };
    for (int i = 0; i < 600; ++i) {
      // The centres run from -50 to 349 across and to 249 down, and corners lie up to 60 away, so
      // many triangles cross or miss the edges of the 300x200 target.
      float x = static_cast<float>(next() % 400) - 50.0f, y = static_cast<float>(next() % 300) - 50.0f;
      for (int k = 0; k < 3; ++k)
        v.push_back({x + static_cast<float>(next() % 120) - 60.0f, y + static_cast<float>(next() % 120) - 60.0f,
                     static_cast<float>(next() % 1000) / 1000.0f, 1.0f, next() | 0x20000000u, 0, 0, 0});
    }
    state.fvf = kScreenFvf;
    swr::VertexSource src{reinterpret_cast<const uint8_t*>(v.data()), v.size() * sizeof(ScreenVertex),
                          sizeof(ScreenVertex)};
    // Twelve draws of 50 triangles walk through the buffer. Draw i starts at vertex 3 * i, so the
    // second one (i = 50) begins at vertex 150.
    for (int i = 0; i < 600; i += 50) {
      swr::DrawCall call{D3DPT_TRIANGLELIST, 50, false, static_cast<UINT>(3 * i), 0, 0, 0, 0};
      renderer.draw(state, src, swr::IndexSource{}, call);
    }
    // Once more in one draw, large enough to be set up by all threads.
    swr::DrawCall all{D3DPT_TRIANGLELIST, 600, false, 0, 0, 0, 0, 0};
    renderer.draw(state, src, swr::IndexSource{}, all);
    renderer.finish();
    return target.color;
  };
  std::vector<uint8_t> single = render(1);
  EXPECT_EQ(render(7), single);
  EXPECT_EQ(render(16), single);
}

// Large draws are transformed, lit and set up by all threads at once, in parts; blending without
// a depth test shows any change in the order in which a pixel receives its primitives. The
// geometry is a random walk of small, overlapping primitives that partly lies behind the near
// plane (clipped), and the indexed case reads some indices beyond the buffer (dropped).
TEST(RasterisationThreads, LargeLitDrawsGiveIdenticalPixelsOnAnyThreadCount) {
  struct Case {
    D3DPRIMITIVETYPE type;
    UINT primitives;
    bool indexed;
    DWORD fill;
    bool fog;
  };
  const Case cases[] = {
      {D3DPT_TRIANGLELIST, 3000, true, D3DFILL_SOLID, false},
      {D3DPT_TRIANGLESTRIP, 2500, false, D3DFILL_SOLID, true},
      {D3DPT_TRIANGLEFAN, 1500, false, D3DFILL_WIREFRAME, false},
      {D3DPT_LINESTRIP, 40000, false, D3DFILL_SOLID, false},  // more than one part group
  };
  for (const Case& c : cases) {
    uint32_t seed = 777;
    // Keeping the top 24 bits lets a float hold the value exactly, so the quotient can't round up
    // to 1.
    auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / 16777216.0f;  // [0, 1)
    };
    std::vector<LitVertex> vertices;
    float x = 0, y = 0, z = 2;
    for (int i = 0; i < 4000; ++i) {
      // The walk wraps inside [-1.2, 1.2): from 1.1 a step of 0.15 gives fmod(2.45, 2.4) - 1.2 =
      // -1.15. Values beyond 1 in size put some primitives across the sides of the screen.
      x = std::fmod(x + next() * 0.3f + 1.2f, 2.4f) - 1.2f;
      y = std::fmod(y + next() * 0.3f + 1.2f, 2.4f) - 1.2f;
      // z stays in [0.6, 3.0): from 2.8 a step of 0.2 gives 0.6 + fmod(3.0, 2.4) = 1.2. Jumps like
      // this one make primitives that span a large depth range.
      z = 0.6f + std::fmod(z + next() * 0.4f, 2.4f);  // below 1: in front of the near plane
      // The projection below sets w to the z it receives, so multiplying by z here cancels out in
      // the perspective divide and the walk stays even across the screen at any depth.
      vertices.push_back({x * z, y * z, z, next() - 0.5f, next() - 0.5f, -1.0f, next(), next()});
    }
    std::vector<uint16_t> indices;
    // Indices 5, 102, 199 and so on point at vertex 60000, far past the 4000 in the buffer. The
    // others are below 4000, because next() stays below 1.
    for (UINT i = 0; i < 3 * c.primitives; ++i)
      indices.push_back(static_cast<uint16_t>(i % 97 == 5 ? 60000 : static_cast<int>(next() * 4000)));

    auto render = [&](int threads) {
      Target target(160, 120);
      swr::PipelineState state = defaultState();
      target.attach(state);
      state.fvf = kLitFvf;
      DWORD* rs = state.renderState;
      rs[D3DRS_ZENABLE] = FALSE;
      rs[D3DRS_CULLMODE] = D3DCULL_NONE;
      rs[D3DRS_FILLMODE] = c.fill;
      rs[D3DRS_ALPHABLENDENABLE] = TRUE;
      rs[D3DRS_SRCBLEND] = D3DBLEND_SRCALPHA;
      rs[D3DRS_DESTBLEND] = D3DBLEND_INVSRCALPHA;
      rs[D3DRS_AMBIENT] = 0xFF303030;
      // Diffuse colour and alpha come from the material, so the change of material between the two
      // large draws reaches both the lighting and the blend factor.
      rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_MATERIAL;
      if (c.fog) {
        rs[D3DRS_FOGENABLE] = TRUE;
        rs[D3DRS_FOGVERTEXMODE] = D3DFOG_LINEAR;
        // Render states are DWORDs, so a float is stored as its bit pattern. With start 1 and end
        // 3 a vertex at distance 2 is half fogged.
        rs[D3DRS_FOGSTART] = floatBits(1.0f);
        rs[D3DRS_FOGEND] = floatBits(3.0f);
        rs[D3DRS_FOGCOLOR] = 0xFF8040C0;
      }
      state.material.Diffuse = {1.0f, 0.8f, 0.6f, 0.4f};
      state.material.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
      D3DLIGHT8& sun = state.lights[0].light;
      sun = D3DLIGHT8{};
      sun.Type = D3DLIGHT_DIRECTIONAL;
      sun.Diffuse = {0.9f, 0.9f, 0.8f, 1.0f};
      sun.Direction = {0.3f, -0.6f, 1.0f};
      D3DLIGHT8& lamp = state.lights[1].light;
      lamp = D3DLIGHT8{};
      lamp.Type = D3DLIGHT_POINT;
      lamp.Diffuse = {0.6f, 0.2f, 0.9f, 1.0f};
      lamp.Position = {0.5f, 0.5f, 1.5f};
      lamp.Range = 10.0f;
      lamp.Attenuation0 = 1.0f;
      lamp.Attenuation1 = 0.5f;
      state.lightCount = 2;
      // Depth is (10 * z - 10) / (9 * z): 0 at z = 1 and 1 at z = 10. The vertices with z between
      // 0.6 and 1 get a negative depth and must be clipped.
      D3DMATRIX& p = state.projection;  // perspective, near plane 1, far plane 10
      p = D3DMATRIX{};
      p._11 = p._22 = 1.0f;
      p._33 = 10.0f / 9.0f;
      p._34 = 1.0f;
      p._43 = -10.0f / 9.0f;

      swr::Renderer renderer(threads);
      renderer.clear(state, {0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0});
      swr::VertexSource src{reinterpret_cast<const uint8_t*>(vertices.data()), vertices.size() * sizeof(LitVertex),
                            sizeof(LitVertex)};
      swr::IndexSource ib{reinterpret_cast<const uint8_t*>(indices.data()), indices.size() * 2, D3DFMT_INDEX16};
      swr::DrawCall call{c.type, c.primitives, c.indexed, 0, 0, 0, 4000, 0};
      EXPECT_EQ(renderer.draw(state, src, ib, call), 0);
      // A small draw (set up on the caller's thread) between two large ones keeps its place.
      swr::DrawCall small{D3DPT_TRIANGLELIST, 20, false, 100, 0, 0, 0, 0};
      EXPECT_EQ(renderer.draw(state, src, ib, small), 0);
      // The state changes while earlier draws may still be waiting, since finish() comes later. A
      // draw that looked up its material late would take on this colour.
      state.material.Diffuse = {0.2f, 1.0f, 0.4f, 0.6f};
      EXPECT_EQ(renderer.draw(state, src, ib, call), 0);
      renderer.finish();
      return target.color;
    };
    std::vector<uint8_t> single = render(1);
    // Equal images prove nothing if they are empty. More than a quarter of the pixels must differ
    // from the clear colour before the comparisons count.
    int drawn = 0;
    for (size_t i = 0; i < single.size(); i += 4) {
      uint32_t pixel;
      std::memcpy(&pixel, &single[i], 4);
      drawn += pixel != 0xFF102030u;
    }
    EXPECT_GT(drawn, 160 * 120 / 4) << c.type;
    EXPECT_EQ(render(7), single) << c.type;
    EXPECT_EQ(render(16), single) << c.type;
  }
}

// Small draws are gathered and set up by the pool in groups (a group of few primitives on the
// caller's thread). The caller may reuse a draw's vertex and index memory as soon as draw()
// returns: the test overwrites both after every draw, so a group that read them late would draw
// garbage. Blending without a depth test shows any change in the order of the draws; each case
// puts something between the draws that must see (or keep its place after) the ones before it:
// after the other target the draws sample it as their texture.
TEST(RasterisationThreads, GatheredSmallDrawsGiveIdenticalPixelsOnAnyThreadCount) {
  enum class Between { Nothing, Clear, OtherTarget, LargeDraw, ProcessVertices };
  struct Case {
    Between between;
    UINT primitives;  // per small draw: 200 makes groups the pool sets up, 40 ones the caller does
  };
  // Nothing has to stay first: its pixels become plain, which the later cases are compared with.
  const Case cases[] = {{Between::Nothing, 200},   {Between::Clear, 200},           {Between::OtherTarget, 200},
                        {Between::LargeDraw, 200}, {Between::ProcessVertices, 200}, {Between::Clear, 40},
                        {Between::LargeDraw, 40}};
  constexpr int kPoolVertices = 4000;
  constexpr UINT kMaxPrimitives = 200;
  uint32_t seed = 4242;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;  // [0, 1)
  };
  std::vector<LitVertex> pool;
  float x = 0, y = 0;
  for (int i = 0; i < kPoolVertices; ++i) {
    x = std::fmod(x + next() * 0.15f + 1.2f, 2.4f) - 1.2f;
    y = std::fmod(y + next() * 0.2f + 1.2f, 2.4f) - 1.2f;
    float z = 1.5f + next();
    pool.push_back({x * z, y * z, z, next() - 0.5f, next() - 0.5f, -1.0f, next(), next()});
  }
  std::vector<uint16_t> poolIndices;
  for (UINT i = 0; i < 3 * kMaxPrimitives; ++i)  // neighbours along the walk, now and then a vertex further on
    poolIndices.push_back(static_cast<uint16_t>(i / 3 + next() * 3 + (i % 17 == 0 ? 90 : 0)));

  std::vector<uint8_t> plain;  // the pixels with nothing between the draws
  for (const Case& c : cases) {
    Between between = c.between;
    struct Frame {
      std::vector<uint8_t> color, other;
      std::vector<ScreenVertex> processed;
    };
    auto render = [&](int threads) {
      Target target(160, 120), other(64, 64);
      // The texture's level 0 is the other target's own surface, not a copy, so sampling it shows
      // whatever has been rendered there by that time.
      swr::Texture otherAsTexture;
      otherAsTexture.levelCount = 1;
      otherAsTexture.levels[0] = other.colorSurface;
      swr::PipelineState state = defaultState();
      target.attach(state);
      state.fvf = kLitFvf;
      DWORD* rs = state.renderState;
      rs[D3DRS_ZENABLE] = FALSE;
      rs[D3DRS_CULLMODE] = D3DCULL_NONE;
      rs[D3DRS_ALPHABLENDENABLE] = TRUE;
      rs[D3DRS_SRCBLEND] = D3DBLEND_SRCALPHA;
      rs[D3DRS_DESTBLEND] = D3DBLEND_INVSRCALPHA;
      rs[D3DRS_AMBIENT] = 0xFF404040;
      rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_MATERIAL;
      state.material.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
      D3DLIGHT8& sun = state.lights[0].light;
      sun = D3DLIGHT8{};
      sun.Type = D3DLIGHT_DIRECTIONAL;
      sun.Diffuse = {0.9f, 0.9f, 0.8f, 1.0f};
      sun.Direction = {0.3f, -0.6f, 1.0f};
      state.lightCount = 1;
      D3DMATRIX& p = state.projection;  // perspective, near plane 1, far plane 10
      p = D3DMATRIX{};
      p._11 = p._22 = 1.0f;
      p._33 = 10.0f / 9.0f;
      p._34 = 1.0f;
      p._43 = -10.0f / 9.0f;

      swr::Renderer renderer(threads);
      Frame frame;
      renderer.clear(state, {0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0});
      // The caller's memory for one draw, filled before and overwritten after it.
      std::vector<LitVertex> vertices(kPoolVertices);
      std::vector<uint16_t> indices(poolIndices.size());
      swr::VertexSource src{reinterpret_cast<const uint8_t*>(vertices.data()), vertices.size() * sizeof(LitVertex),
                            sizeof(LitVertex)};
      swr::IndexSource ib{reinterpret_cast<const uint8_t*>(indices.data()), indices.size() * 2, D3DFMT_INDEX16};
      // Copies the pool into the caller's buffers, draws, then spoils both buffers. The material
      // also changes with i: for i = 3 shade is 3/7, which gives a red of 0.57 and an alpha of
      // 0.31, so swapped draws blend to another colour.
      auto smallDraw = [&](int i) {
        std::copy(pool.begin(), pool.end(), vertices.begin());
        std::copy(poolIndices.begin(), poolIndices.end(), indices.begin());
        float shade = static_cast<float>(i % 7) / 7.0f;
        state.material.Diffuse = {1.0f - shade, 0.3f + shade / 2, shade, 0.2f + shade / 4};
        // Moves each draw along the pool: draw 25, the last, starts at 2425. Strips then read up
        // to vertex 2626 and indexed draws stay below 2725, well inside the 4000 vertices.
        UINT first = static_cast<UINT>(i * 97 % 3000);
        swr::DrawCall indexed{D3DPT_TRIANGLELIST, c.primitives, true, 0, static_cast<INT>(first), 0, 300, 0};
        swr::DrawCall strip{D3DPT_TRIANGLESTRIP, c.primitives, false, first, 0, 0, 0, 0};
        EXPECT_EQ(renderer.draw(state, src, ib, i % 3 == 2 ? strip : indexed), 0);
        // The spoiled data is still valid input: indices of 0 to 290 become 9 to 299. A late read
        // therefore shows up as wrong pixels and not as dropped primitives or a crash.
        for (LitVertex& v : vertices) v = {-v.x, v.y * 3, 1.1f, 0, 0, 1, 0, 0};
        for (uint16_t& index : indices) index = static_cast<uint16_t>(299 - index);
      };
      for (int i = 0; i < 10; ++i) smallDraw(i);
      switch (between) {
        case Between::Nothing:
          break;
        case Between::Clear: {
          D3DRECT r{20, 10, 120, 90};
          renderer.clear(state, {1, &r, D3DCLEAR_TARGET, 0xFF605040, 1.0f, 0});
          break;
        }
        case Between::OtherTarget: {
          // attach() replaces the colour target and the viewport in the state, so both are put
          // back by hand afterwards.
          swr::Surface color = state.colorTarget;
          other.attach(state);
          for (int i = 10; i < 20; ++i) smallDraw(i);
          state.colorTarget = color;
          state.viewport = {0, 0, 160, 120, 0.0f, 1.0f};
          // From here on the draws sample what draws 10 to 19 rendered. Those must be complete
          // before the first sample is taken, although nothing calls finish() in between.
          state.textures[0] = &otherAsTexture;
          break;
        }
        case Between::LargeDraw: {
          // The last small draw left the buffer spoiled, so the pool has to be copied in again
          // before the vertices are used directly.
          std::copy(pool.begin(), pool.end(), vertices.begin());
          swr::DrawCall large{D3DPT_TRIANGLESTRIP, 1200, false, 1000, 0, 0, 0, 0};
          EXPECT_EQ(renderer.draw(state, src, ib, large), 0);
          break;
        }
        case Between::ProcessVertices: {
          // Its output drawn at once, pretransformed, in the same group as the draws after it.
          std::copy(pool.begin(), pool.end(), vertices.begin());
          // 600 vertices make the 200 triangles drawn below. The buffer belongs to the frame, so
          // it outlives the draw that reads it and can be compared between thread counts.
          frame.processed.resize(600);
          EXPECT_EQ(
              renderer.processVertices(state, src, 500, 0, 600, reinterpret_cast<uint8_t*>(frame.processed.data()),
                                       frame.processed.size() * sizeof(ScreenVertex), kScreenFvf),
              0);
          // A copy, so that the screen-space vertex format applies to this draw alone and the
          // small draws that follow keep the lit format.
          swr::PipelineState screen = state;
          screen.fvf = kScreenFvf;
          swr::VertexSource processed{reinterpret_cast<const uint8_t*>(frame.processed.data()),
                                      frame.processed.size() * sizeof(ScreenVertex), sizeof(ScreenVertex)};
          swr::DrawCall list{D3DPT_TRIANGLELIST, 200, false, 0, 0, 0, 0, 0};
          EXPECT_EQ(renderer.draw(screen, processed, ib, list), 0);
          break;
        }
      }
      for (int i = 20; i < 26; ++i) smallDraw(i);  // few enough to leave what came before visible
      renderer.finish();
      frame.color = target.color;
      frame.other = other.color;
      return frame;
    };
    Frame single = render(1);
    // What lies between the draws leaves its trace in the pixels.
    if (between == Between::Nothing) plain = single.color;
    // The other target starts as zeros, so any nonzero byte shows that it was drawn to. In the
    // remaining cases the final image must differ from the one with nothing in between.
    bool traced = between == Between::OtherTarget ? std::count(single.other.begin(), single.other.end(), 0) !=
                                                        static_cast<long>(single.other.size())
                                                  : single.color != plain;
    // plain was rendered with 200 primitives per draw. Images from the 40-primitive cases differ
    // from it in any case, so the check would say nothing about them.
    if (c.primitives == kMaxPrimitives && between != Between::Nothing) {
      EXPECT_TRUE(traced) << static_cast<int>(between);
    }
    int drawn = 0;
    for (size_t i = 0; i < single.color.size(); i += 4) {
      uint32_t pixel;
      std::memcpy(&pixel, &single.color[i], 4);
      drawn += pixel != 0xFF102030u;
    }
    EXPECT_GT(drawn, 160 * 120 / 5) << static_cast<int>(between);
    for (int threads : {4, 16}) {
      Frame many = render(threads);
      EXPECT_TRUE(many.color == single.color) << static_cast<int>(between) << " on " << threads << " threads";
      EXPECT_TRUE(many.other == single.other) << static_cast<int>(between) << " on " << threads << " threads";
      if (between == Between::ProcessVertices) {
        // Compares the raw vertex bytes, so even a last-bit difference in a transformed position
        // or colour fails, whether or not it would change a pixel.
        EXPECT_EQ(0, std::memcmp(many.processed.data(), single.processed.data(),
                                 single.processed.size() * sizeof(ScreenVertex)))
            << threads << " threads";
      }
    }
  }
}

// The specialised routines for common states must give the general path's pixels. Fog that
// leaves every colour unchanged (all pixels before FOGSTART) forces the general path.
TEST(RasterisationPaths, SpecialisedAndGeneralPathsGiveIdenticalPixels) {
  std::vector<uint32_t> texels(16 * 16);
  // The shift keeps the low 8 bits of i * 37 as alpha: i = 10 gives 370, which becomes 0x72. The
  // mask matters at i = 255, where the product passes 24 bits and would otherwise spill into
  // alpha.
  for (int i = 0; i < 256; ++i) texels[i] = (static_cast<uint32_t>(i * 37) << 24) | (i * 0x010203u & 0xFFFFFF);
  TestTexture texture;
  texture.addArgb(16, 16, texels);
  struct Variant {
    DWORD blend, src, dest, alphaTest, filter, shade, address, colorOp;
  };
  // Between them the variants cover both filters, both shade modes, three address modes, three
  // colour operations, and blending on and off.
  const Variant variants[] = {
      {TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, FALSE, D3DTEXF_LINEAR, D3DSHADE_GOURAUD, D3DTADDRESS_WRAP,
       D3DTOP_MODULATE},
      {TRUE, D3DBLEND_ONE, D3DBLEND_ONE, TRUE, D3DTEXF_POINT, D3DSHADE_FLAT, D3DTADDRESS_CLAMP, D3DTOP_SELECTARG1},
      {FALSE, D3DBLEND_ONE, D3DBLEND_ZERO, TRUE, D3DTEXF_LINEAR, D3DSHADE_GOURAUD, D3DTADDRESS_MIRROR,
       D3DTOP_SELECTARG2},
  };
  for (const Variant& v : variants) {
    auto render = [&](bool forceGeneral) {
      Target target(96, 80, D3DFMT_A8R8G8B8, D3DFMT_D16);
      swr::PipelineState state = defaultState();
      state.renderState[D3DRS_LIGHTING] = FALSE;
      state.renderState[D3DRS_CULLMODE] = D3DCULL_NONE;
      state.renderState[D3DRS_ALPHABLENDENABLE] = v.blend;
      state.renderState[D3DRS_SRCBLEND] = v.src;
      state.renderState[D3DRS_DESTBLEND] = v.dest;
      state.renderState[D3DRS_ALPHATESTENABLE] = v.alphaTest;
      state.renderState[D3DRS_ALPHAFUNC] = D3DCMP_GREATEREQUAL;
      state.renderState[D3DRS_ALPHAREF] = 0x60;
      state.renderState[D3DRS_SHADEMODE] = v.shade;
      state.stageState[0][D3DTSS_MAGFILTER] = state.stageState[0][D3DTSS_MINFILTER] = v.filter;
      state.stageState[0][D3DTSS_ADDRESSU] = state.stageState[0][D3DTSS_ADDRESSV] = v.address;
      state.stageState[0][D3DTSS_COLOROP] = v.colorOp;
      state.stageState[0][D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
      state.stageState[0][D3DTSS_ALPHAOP] = D3DTOP_MODULATE;
      state.stageState[0][D3DTSS_ALPHAARG2] = D3DTA_DIFFUSE;
      state.textures[0] = &texture.texture;
      if (forceGeneral) {
        state.renderState[D3DRS_FOGENABLE] = TRUE;
        state.renderState[D3DRS_FOGTABLEMODE] = D3DFOG_LINEAR;
        // Depths stay below 1, and rhw is at least 0.2, so w is at most 5. Whichever of them the
        // fog uses, it lies before the start at 10 and the colours stay as they are.
        state.renderState[D3DRS_FOGSTART] = floatBits(10.0f);
        state.renderState[D3DRS_FOGEND] = floatBits(20.0f);
      }
      target.attach(state);
      swr::Renderer renderer(4);
      renderer.clear(state, {0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x80402010, 1.0f, 0});
      std::vector<ScreenVertex> vertices;
      uint32_t seed = 99;
      auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
      };
      for (int i = 0; i < 120; ++i) {
        float rhw = 0.2f + static_cast<float>(next() % 100) / 50.0f;
        // Texture coordinates run from -1 to 1.99, so wrap, clamp and mirror give different
        // texels. Positions start at -10 and also pass the right and bottom edges of the target.
        vertices.push_back({static_cast<float>(next() % 1200) / 10.0f - 10,
                            static_cast<float>(next() % 1000) / 10.0f - 10, static_cast<float>(next() % 1000) / 1000.0f,
                            rhw, next() | 0x40000000u, 0, static_cast<float>(next() % 300) / 100.0f - 1,
                            static_cast<float>(next() % 300) / 100.0f - 1});
      }
      drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 40, vertices);
      return target.color;
    };
    EXPECT_EQ(render(false), render(true)) << v.filter << "/" << v.address << "/" << v.colorOp;
  }
}

// Tiny draws are gathered too, many to a group, each with the pixel state it was drawn with and
// sharing the vertex part with the draws before it: a quad per draw in its own colour (the
// texture factor), every ninth culled by a change of the cull mode, must each show its own
// colour, or none, on any thread count.
TEST(RasterisationThreads, TinyDrawsEachKeepTheirOwnState) {
  // A grid of 20x20 cells, 4 pixels each, fills the 80x80 target exactly, so no draw touches the
  // pixels of another.
  constexpr int kCells = 20, kCell = 4, kDraws = kCells * kCells;
  auto render = [&](int threads) {
    Target target(kCells * kCell, kCells * kCell);
    swr::PipelineState state = defaultState();
    target.attach(state);
    state.stageState[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
    state.stageState[0][D3DTSS_COLORARG1] = D3DTA_TFACTOR;
    state.stageState[0][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    state.stageState[0][D3DTSS_ALPHAARG1] = D3DTA_TFACTOR;
    state.renderState[D3DRS_ZENABLE] = FALSE;
    state.fvf = kScreenFvf;
    swr::Renderer renderer(threads);
    renderer.clear(state, {0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0});
    std::vector<ScreenVertex> memory(6);
    swr::VertexSource src{reinterpret_cast<const uint8_t*>(memory.data()), memory.size() * sizeof(ScreenVertex),
                          sizeof(ScreenVertex)};
    for (int i = 0; i < kDraws; ++i) {
      float x = static_cast<float>(i % kCells * kCell), y = static_cast<float>(i / kCells * kCell);
      std::vector<ScreenVertex> cell = quad(x, y, x + kCell, y + kCell, 0xFFFFFFFF);
      std::copy(cell.begin(), cell.end(), memory.begin());
      // Draw 23 gets 0xFF172E45. The multiplier is odd, so the low 24 bits differ for all 400
      // draws, and a colour in the wrong cell can't go unnoticed. From i = 255 the product reaches
      // into the alpha byte, where the OR keeps all bits set.
      state.renderState[D3DRS_TEXTUREFACTOR] = 0xFF000000u | static_cast<uint32_t>(i) * 0x010203u;
      // quad() winds clockwise, as the draws that appear under D3DCULL_CCW show. Every ninth draw,
      // starting with 4, is therefore removed and leaves its cell in the clear colour.
      state.renderState[D3DRS_CULLMODE] = i % 9 == 4 ? D3DCULL_CW : D3DCULL_CCW;
      swr::DrawCall call{D3DPT_TRIANGLELIST, 2, false, 0, 0, 0, 0, 0};
      EXPECT_EQ(renderer.draw(state, src, swr::IndexSource{}, call), 0);
      std::fill(memory.begin(), memory.end(), ScreenVertex{});  // the caller's memory is its own again
    }
    renderer.finish();
    return target;
  };
  Target single = render(1);
  for (int i = 0; i < kDraws; ++i) {
    uint32_t expected = i % 9 == 4 ? 0xFF000000u : 0xFF000000u | static_cast<uint32_t>(i) * 0x010203u;
    // Checks a pixel inside each cell, for draw 23 the one at (13, 5). Fixing the single-threaded
    // image to known colours first means that the comparison below can't pass with the same
    // mistake on all thread counts.
    ASSERT_EQ(single.pixel(i % kCells * kCell + 1, i / kCells * kCell + 1), expected) << "draw " << i;
  }
  for (int threads : {4, 16}) EXPECT_TRUE(render(threads).color == single.color) << threads << " threads";
}

}  // namespace
}  // namespace swr_test

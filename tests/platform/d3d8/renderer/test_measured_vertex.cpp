// Vertex processing where Direct3D 8 was measured on a reference device: specular power 0 and
// below, vertex fog with FOGSTART == FOGEND, reflection vectors with LOCALVIEWER FALSE, and
// lighting and fog under a world matrix whose last column is not (0, 0, 0, 1). The expected pixels
// are the reference's, read from the same draws (identity view and projection, 64x64 target).
#include <cmath>

#include "renderer_fixture.h"

namespace swr_test {
namespace {

// Untransformed vertex with a normal (FVF XYZ | NORMAL).
struct NormalVertex {
  float x, y, z, nx, ny, nz;
};
constexpr DWORD kNormalFvf = D3DFVF_XYZ | D3DFVF_NORMAL;

// Untransformed coloured vertex (FVF XYZ | DIFFUSE).
struct ColourVertex {
  float x, y, z;
  D3DCOLOR diffuse;
};
constexpr DWORD kColourFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// Pixel centres the points land on (with identity matrices: x = (px - 32) / 32, y = (32 - py) / 32).
constexpr int kProbePixels[5][2] = {{32, 32}, {8, 32}, {56, 32}, {32, 8}, {48, 48}};

class MeasuredVertex : public ::testing::Test {
 protected:
  MeasuredVertex() : target(64, 64) {
    state = defaultState();
    state.renderState[D3DRS_ZENABLE] = FALSE;
    state.renderState[D3DRS_CULLMODE] = D3DCULL_NONE;
    target.attach(state);
  }
  // One point per probe pixel, all at depth 0.5 with normal (nx, ny, nz); the five pixels read.
  std::vector<uint32_t> drawProbePoints(const float normal[3]) {
    std::vector<NormalVertex> points;
    for (const auto& p : kProbePixels)
      points.push_back({(p[0] - 32.0f) / 32.0f, (32.0f - p[1]) / 32.0f, 0.5f, normal[0], normal[1], normal[2]});
    target.fill(0xFF404040);
    EXPECT_EQ(drawUP(renderer, state, kNormalFvf, D3DPT_POINTLIST, 5, points), 0);
    std::vector<uint32_t> out;
    for (const auto& p : kProbePixels) out.push_back(target.pixel(p[0], p[1]) & 0xFFFFFF);
    return out;
  }
  void light(const D3DLIGHT8& l) {
    state.lightCount = 1;
    state.lights[0].light = l;
  }
  swr::Renderer renderer{1};
  swr::PipelineState state;
  Target target;
};

// Each channel within one step of the reference's.
::testing::AssertionResult nearColour(uint32_t actual, uint32_t expected) {
  for (int shift = 0; shift < 24; shift += 8) {
    int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - e) > 1) return ::testing::AssertionFailure() << std::hex << actual << " instead of " << expected;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(MeasuredVertex, SpecularPowerZeroGivesFullSpecularWhereTheLightFacesTheSurface) {
  state.renderState[D3DRS_SPECULARENABLE] = TRUE;
  state.material = D3DMATERIAL8{};
  state.material.Diffuse.a = 1;
  state.material.Specular = {1, 1, 1, 1};
  struct Case {
    float power;
    float direction[3];
    float normalZ;
    DWORD localViewer;
    uint32_t expected[5];
  };
  const Case cases[] = {
      {0, {0, 0, 1}, -1, TRUE, {0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff}},
      {0, {0, 0, 1}, -1, FALSE, {0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff}},
      {0, {0.7f, 0, 0.7f}, -1, TRUE, {0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff}},
      // Light behind the surface or grazing it: no specular, whatever the power.
      {0, {0, 0, -1}, -1, TRUE, {0, 0, 0, 0, 0}},
      {0, {1, 0, 0}, -1, TRUE, {0, 0, 0, 0, 0}},
      // Light and eye opposite: H vanishes at the centre (N.H = 0 there), elsewhere N.H > 0.
      {0, {0, 0, -1}, 1, TRUE, {0, 0xffffff, 0xffffff, 0xffffff, 0xffffff}},
      {0, {0, 0, -1}, 1, FALSE, {0, 0, 0, 0, 0}},
      // A negative power raises N.H below 1 above 1: saturated.
      {-1, {0.7f, 0, 0.7f}, -1, TRUE, {0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff}},
      {0.5f, {0.7f, 0, 0.7f}, -1, TRUE, {0xf5f5f5, 0xfefefe, 0xcbcbcb, 0xdedede, 0xd1d1d1}},
      {10, {0.7f, 0, 0.7f}, -1, TRUE, {0x747474, 0xf3f3f3, 0x030303, 0x101010, 0x050505}},
  };
  for (const Case& c : cases) {
    state.material.Power = c.power;
    state.renderState[D3DRS_LOCALVIEWER] = c.localViewer;
    D3DLIGHT8 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Specular = {1, 1, 1, 1};
    l.Direction = {c.direction[0], c.direction[1], c.direction[2]};
    light(l);
    const float normal[3] = {0, 0, c.normalZ};
    std::vector<uint32_t> pixels = drawProbePoints(normal);
    for (int i = 0; i < 5; ++i)
      EXPECT_TRUE(nearColour(pixels[i], c.expected[i]))
          << "power " << c.power << " direction (" << c.direction[0] << ", " << c.direction[2] << ") point " << i;
  }
}

TEST_F(MeasuredVertex, LinearFogWithEqualStartAndEnd) {
  // Five quads across the target at camera depths 0.1 .. 0.95, unlit 0x202020, fog colour magenta.
  state.renderState[D3DRS_LIGHTING] = FALSE;
  state.renderState[D3DRS_FOGENABLE] = TRUE;
  state.renderState[D3DRS_FOGCOLOR] = 0x00FF00FF;
  const float depths[5] = {0.1f, 0.3f, 0.5f, 0.7f, 0.95f};
  std::vector<ColourVertex> quads;
  for (int i = 0; i < 5; ++i) {
    float x0 = -1 + 0.4f * i, x1 = x0 + 0.4f, z = depths[i];
    ColourVertex a{x0, 1, z, 0xFF202020}, b{x1, 1, z, 0xFF202020}, c{x0, -1, z, 0xFF202020}, d{x1, -1, z, 0xFF202020};
    quads.insert(quads.end(), {a, b, c, b, d, c});
  }
  struct Case {
    bool table;
    float start, end;
    uint32_t expected[5];
  };
  const uint32_t fog = 0xff00ff, none = 0x202020;
  const Case cases[] = {
      // Vertex fog: full fog at every distance, before the start as well.
      {false, 0.5f, 0.5f, {fog, fog, fog, fog, fog}},
      {false, 0.9f, 0.9f, {fog, fog, fog, fog, fog}},
      {false, 0.0f, 0.0f, {fog, fog, fog, fog, fog}},
      {false, 0.2f, 0.8f, {none, 0x451b45, 0x901090, 0xda05da, fog}},
      {false, 0.8f, 0.2f, {fog, 0xda05da, 0x901090, 0x451b45, none}},
      // Table fog: a step at the end.
      {true, 0.5f, 0.5f, {none, none, fog, fog, fog}},
      {true, 0.9f, 0.9f, {none, none, none, none, fog}},
  };
  for (const Case& c : cases) {
    state.renderState[D3DRS_FOGVERTEXMODE] = c.table ? D3DFOG_NONE : D3DFOG_LINEAR;
    state.renderState[D3DRS_FOGTABLEMODE] = c.table ? D3DFOG_LINEAR : D3DFOG_NONE;
    state.renderState[D3DRS_FOGSTART] = floatBits(c.start);
    state.renderState[D3DRS_FOGEND] = floatBits(c.end);
    target.fill(0);
    ASSERT_EQ(drawUP(renderer, state, kColourFvf, D3DPT_TRIANGLELIST, 10, quads), 0);
    for (int i = 0; i < 5; ++i)
      EXPECT_TRUE(nearColour(target.pixel(static_cast<int>(12.8f * i + 6.4f), 32) & 0xFFFFFF, c.expected[i]))
          << (c.table ? "table" : "vertex") << " fog " << c.start << ".." << c.end << " depth " << depths[i];
  }
}

TEST_F(MeasuredVertex, ReflectionVectorUsesTheLocalViewerWhateverLocalViewerSays) {
  // A 64x64 texture whose texel (x, y) is (4x, 4y, 0): the pixel's colour gives its coordinates.
  std::vector<uint32_t> texels;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) texels.push_back(0xFF000000u | (x * 4) << 16 | (y * 4) << 8);
  TestTexture texture;
  texture.addArgb(64, 64, texels);
  state.textures[0] = &texture.texture;
  state.renderState[D3DRS_LIGHTING] = FALSE;
  state.stageState[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
  state.stageState[0][D3DTSS_ADDRESSU] = D3DTADDRESS_CLAMP;
  state.stageState[0][D3DTSS_ADDRESSV] = D3DTADDRESS_CLAMP;
  state.stageState[0][D3DTSS_TEXCOORDINDEX] = D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR;
  state.stageState[0][D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_COUNT2;
  D3DMATRIX m{};
  m._11 = m._22 = 0.5f;
  m._41 = m._42 = 0.5f;
  m._44 = 1;
  state.textureTransform[0] = m;
  struct Case {
    float normal[3];
    uint32_t expected[5];
  };
  const Case cases[] = {
      {{0, 0, -1}, {0x808000, 0x148000, 0xe88000, 0x80e800, 0xc83400}},
      {{0.6f, 0, -0.8f}, {0xf88000, 0xa48000, 0xe08000, 0xc4e800, 0xd83400}},
      {{0, 0.6f, -0.8f}, {0x80f800, 0x14c400, 0xe8c400, 0x80e000, 0xc8b000}},
  };
  for (DWORD localViewer : {TRUE, FALSE}) {
    state.renderState[D3DRS_LOCALVIEWER] = localViewer;
    for (const Case& c : cases) {
      std::vector<uint32_t> pixels = drawProbePoints(c.normal);
      for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pixels[i], c.expected[i])
            << "local viewer " << localViewer << " normal (" << c.normal[0] << ", " << c.normal[1] << ") point " << i;
    }
  }
}

// A world matrix with _44 = 2 (or _34 = 1) makes camera-space positions homogeneous: lighting and
// fog see them divided by w.
TEST_F(MeasuredVertex, NonAffineWorldMatrixLightsAndFogsTheDividedPosition) {
  state.material = D3DMATERIAL8{};
  state.material.Diffuse = {1, 1, 1, 1};
  D3DLIGHT8 l{};
  l.Diffuse = {1, 1, 1, 1};
  l.Position = {0.3f, 0.2f, -3};
  l.Direction = {0.2f, -0.1f, 1};
  l.Range = 100;
  l.Attenuation1 = 1;
  l.Theta = 0.2f;
  l.Phi = 1.5f;
  l.Falloff = 1;
  struct Case {
    D3DLIGHTTYPE type;
    float m34, m44;
    float x, y, z;  // object position; it lands on the pixel given
    int px, py;
    uint32_t expected;
  };
  const Case cases[] = {
      {D3DLIGHT_POINT, 0, 2, 0, 0, 0.5f, 32, 32, 0x4e4e4e},
      {D3DLIGHT_POINT, 0, 2, 0.1875f, 0.125f, 0.4f, 35, 30, 0x4f4f4f},
      {D3DLIGHT_SPOT, 0, 2, 0, 0, 0.5f, 32, 32, 0x434343},
      {D3DLIGHT_POINT, 1, 1, 0, 0, 0.5f, 32, 32, 0x4c4c4c},
      {D3DLIGHT_DIRECTIONAL, 0, 2, 0, 0, 0.5f, 32, 32, 0xf9f9f9},
      {D3DLIGHT_POINT, 0, 1, 0, 0, 0.5f, 32, 32, 0x484848},
  };
  for (const Case& c : cases) {
    l.Type = c.type;
    light(l);
    state.world = identityMatrix();
    state.world._34 = c.m34;
    state.world._44 = c.m44;
    target.fill(0xFF404040);
    std::vector<NormalVertex> point{{c.x, c.y, c.z, 0, 0, -1}};
    ASSERT_EQ(drawUP(renderer, state, kNormalFvf, D3DPT_POINTLIST, 1, point), 0);
    EXPECT_TRUE(nearColour(target.pixel(c.px, c.py) & 0xFFFFFF, c.expected))
        << "light type " << c.type << " _34 " << c.m34 << " _44 " << c.m44 << " at " << c.px << "," << c.py;
  }

  // Vertex fog 0..1 of a quad at z 0.8 with w 2: distance 0.4 (range fog: the corners' 0.81).
  state.world = identityMatrix();
  state.world._44 = 2;
  state.renderState[D3DRS_LIGHTING] = FALSE;
  state.renderState[D3DRS_FOGENABLE] = TRUE;
  state.renderState[D3DRS_FOGCOLOR] = 0x00FF00FF;
  state.renderState[D3DRS_FOGVERTEXMODE] = D3DFOG_LINEAR;
  std::vector<ColourVertex> quad{
      {-1, 1, 0.8f, 0xFF202020}, {1, 1, 0.8f, 0xFF202020}, {-1, -1, 0.8f, 0xFF202020}, {1, -1, 0.8f, 0xFF202020}};
  for (auto [range, expected] : {std::pair<DWORD, uint32_t>{FALSE, 0x791379}, {TRUE, 0xd506d5}}) {
    state.renderState[D3DRS_RANGEFOGENABLE] = range;
    target.fill(0);
    ASSERT_EQ(drawUP(renderer, state, kColourFvf, D3DPT_TRIANGLESTRIP, 2, quad), 0);
    EXPECT_TRUE(nearColour(target.pixel(32, 32) & 0xFFFFFF, expected)) << "range fog " << range;
  }
}

}  // namespace
}  // namespace swr_test

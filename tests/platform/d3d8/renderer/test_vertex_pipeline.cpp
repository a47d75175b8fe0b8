// Vertex processing: transforms, lighting by the documented formulas, material sources, texture
// coordinate generation and transforms, clipping, and safety against out-of-range indices.
#include <cmath>

#include "renderer_fixture.h"

namespace swr_test {
namespace {

class VertexPipeline : public ::testing::Test {
 protected:
  VertexPipeline() : target(64, 64) {
    state = defaultState();
    state.renderState[D3DRS_ZENABLE] = FALSE;
    state.renderState[D3DRS_CULLMODE] = D3DCULL_NONE;
    target.attach(state);
    state.material.Diffuse = {1, 1, 1, 1};
  }
  // Runs vertices through ProcessVertices and returns the screen vertices.
  template <typename V>
  std::vector<ScreenVertex> process(DWORD fvf, const std::vector<V>& in) {
    state.fvf = fvf;
    std::vector<ScreenVertex> out(in.size());
    swr::VertexSource src{reinterpret_cast<const uint8_t*>(in.data()), in.size() * sizeof(V), sizeof(V)};
    EXPECT_EQ(
        renderer.processVertices(state, src, 0, 0, static_cast<UINT>(in.size()), reinterpret_cast<uint8_t*>(out.data()),
                                 out.size() * sizeof(ScreenVertex), kScreenFvf),
        0);
    return out;
  }
  void addLight(const D3DLIGHT8& l) { state.lights[state.lightCount++].light = l; }
  swr::Renderer renderer{1};
  swr::PipelineState state;
  Target target;
};

D3DLIGHT8 whiteLight(D3DLIGHTTYPE type) {
  D3DLIGHT8 l{};
  l.Type = type;
  l.Diffuse = {1, 1, 1, 1};
  l.Range = 1000.0f;
  l.Attenuation0 = 1.0f;
  return l;
}

int channel(D3DCOLOR c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Points on a unit sphere at the origin, with their normals.
std::vector<LitVertex> sphere() {
  std::vector<LitVertex> v;
  for (int i = 0; i <= 8; ++i)
    for (int j = 0; j < 12; ++j) {
      float theta = 3.14159265f * static_cast<float>(i) / 8.0f, phi = 6.2831853f * static_cast<float>(j) / 12.0f;
      float x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = std::sin(theta) * std::sin(phi);
      v.push_back({x, y, z, x, y, z, 0, 0});
    }
  return v;
}

int expectedByte(float v) { return static_cast<int>(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f)); }

TEST_F(VertexPipeline, LitSphereMatchesTheLightingFormulas) {
  std::vector<LitVertex> points = sphere();
  state.renderState[D3DRS_AMBIENT] = 0x00202020;
  state.material.Ambient = {1, 1, 1, 1};

  // Directional: ambient + max(N.L, 0).
  D3DLIGHT8 directional = whiteLight(D3DLIGHT_DIRECTIONAL);
  directional.Direction = {0, -1, 0};
  addLight(directional);
  std::vector<ScreenVertex> out = process(kLitFvf, points);
  for (size_t i = 0; i < points.size(); ++i)
    EXPECT_NEAR(channel(out[i].diffuse, 16), expectedByte(0x20 / 255.0f + std::max(0.0f, points[i].ny)), 1) << i;

  // Point light at (0, 3, 0): 1 / (a0 + a1 d + a2 d^2), N.L towards the light.
  state.lightCount = 0;
  D3DLIGHT8 point = whiteLight(D3DLIGHT_POINT);
  point.Position = {0, 3, 0};
  point.Attenuation0 = 0.5f;
  point.Attenuation1 = 0.25f;
  point.Attenuation2 = 0.125f;
  addLight(point);
  out = process(kLitFvf, points);
  for (size_t i = 0; i < points.size(); ++i) {
    const LitVertex& p = points[i];
    float lx = -p.x, ly = 3 - p.y, lz = -p.z, d = std::sqrt(lx * lx + ly * ly + lz * lz);
    float nDotL = std::max(0.0f, (p.nx * lx + p.ny * ly + p.nz * lz) / d);
    float attenuation = 1.0f / (0.5f + 0.25f * d + 0.125f * d * d);
    EXPECT_NEAR(channel(out[i].diffuse, 8), expectedByte(0x20 / 255.0f + attenuation * nDotL), 1) << i;
  }
  // Out of range: only the global ambient.
  state.lights[0].light.Range = 1.5f;
  out = process(kLitFvf, points);
  EXPECT_EQ(channel(out[0].diffuse, 0), 0x20);  // top point is 2 away

  // Spot straight down from (0, 3, 0): Theta 0, Phi 60 degrees, Falloff 1: linear in cos.
  state.lightCount = 0;
  D3DLIGHT8 spot = whiteLight(D3DLIGHT_SPOT);
  spot.Position = {0, 3, 0};
  spot.Direction = {0, -1, 0};
  spot.Theta = 0.0f;
  spot.Phi = 3.14159265f / 3.0f;
  spot.Falloff = 1.0f;
  addLight(spot);
  out = process(kLitFvf, points);
  float cosHalfPhi = std::cos(3.14159265f / 6.0f);
  int inCone = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const LitVertex& p = points[i];
    float lx = -p.x, ly = 3 - p.y, lz = -p.z, d = std::sqrt(lx * lx + ly * ly + lz * lz);
    float nDotL = std::max(0.0f, (p.nx * lx + p.ny * ly + p.nz * lz) / d);
    float rho = ly / d;  // cosine between the spot axis and the light-to-vertex direction
    float factor = rho <= cosHalfPhi ? 0.0f : (rho - cosHalfPhi) / (1.0f - cosHalfPhi);
    inCone += factor > 0.0f && nDotL > 0.0f;
    EXPECT_NEAR(channel(out[i].diffuse, 16), expectedByte(0x20 / 255.0f + factor * nDotL), 1) << i;
  }
  EXPECT_GT(inCone, 3);
}

TEST_F(VertexPipeline, SpecularHighlightWithLocalViewerAndEveryPower) {
  // Viewer at the origin looking down +z, vertex at (0, 0, 5) facing it, light behind the viewer.
  state.renderState[D3DRS_SPECULARENABLE] = TRUE;
  state.renderState[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_MATERIAL;
  state.material.Specular = {1, 1, 1, 1};
  D3DLIGHT8 l = whiteLight(D3DLIGHT_DIRECTIONAL);
  l.Specular = {1, 0.5f, 0.25f, 1};
  l.Direction = {0, 0, 1};
  addLight(l);
  std::vector<LitVertex> v{{0, 0, 5, 0, 0, -1, 0, 0}, {3, 0, 5, 0, 0, -1, 0, 0}};
  struct Case {
    float power;
    int centre, offAxis;  // red specular at the two vertices
  };
  // Off axis: H is between L = (0,0,-1) and the eye vector; N.H = cos(half the angle to the eye).
  float eyeAngle = std::atan2(3.0f, 5.0f);
  float nDotH = std::cos(eyeAngle / 2);
  const Case cases[] = {
      {10.0f, 255, expectedByte(std::pow(nDotH, 10.0f))},
      {INFINITY, 255, 0},
      {0.0f, 255, 255},  // (N.H)^0 = 1 wherever N.H > 0 (measured on the reference device)
      {-3.0f, 255, 255},  // above 1, saturated
      {NAN, 0, 0},
  };
  for (const Case& c : cases) {
    state.material.Power = c.power;
    std::vector<ScreenVertex> out = process(kLitFvf, v);
    EXPECT_EQ(channel(out[0].specular, 16), c.centre) << c.power;
    EXPECT_NEAR(channel(out[1].specular, 16), c.offAxis, 1) << c.power;
    EXPECT_EQ(channel(out[0].specular, 8), c.centre ? 128 : 0) << c.power;
  }
}

TEST_F(VertexPipeline, MaterialSourcesAndColorVertex) {
  struct V {
    float x, y, z, nx, ny, nz;
    D3DCOLOR diffuse;
  };
  D3DLIGHT8 l = whiteLight(D3DLIGHT_DIRECTIONAL);
  l.Direction = {0, 0, 1};
  addLight(l);
  state.material.Diffuse = {1, 0, 0, 0.5f};
  std::vector<V> facing{{0, 0, 0.5f, 0, 0, -1, 0x4000FF00}};
  struct Case {
    DWORD colorVertex, source;
    uint32_t expected;
  };
  const Case cases[] = {
      {TRUE, D3DMCS_COLOR1, 0x4000FF00},
      {FALSE, D3DMCS_COLOR1, 0x80FF0000},
      {TRUE, D3DMCS_MATERIAL, 0x80FF0000},
      {TRUE, D3DMCS_COLOR2, 0x80FF0000},  // no specular in the FVF
  };
  for (const Case& c : cases) {
    state.renderState[D3DRS_COLORVERTEX] = c.colorVertex;
    state.renderState[D3DRS_DIFFUSEMATERIALSOURCE] = c.source;
    EXPECT_EQ(process(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE, facing)[0].diffuse, c.expected);
  }
  // Facing away: colour 0, alpha still the vertex's.
  state.renderState[D3DRS_COLORVERTEX] = TRUE;
  state.renderState[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  facing[0].nz = 1;
  EXPECT_EQ(process(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE, facing)[0].diffuse, 0x40000000u);
  // No normal: only ambient lighting reaches the vertex.
  struct P {
    float x, y, z;
    D3DCOLOR diffuse;
  };
  state.material = D3DMATERIAL8{};
  state.material.Diffuse = {1, 0, 0, 1};
  state.material.Ambient = {0, 0, 1, 1};
  state.renderState[D3DRS_AMBIENT] = 0x00404040;
  EXPECT_EQ(process(D3DFVF_XYZ | D3DFVF_DIFFUSE, std::vector<P>{{0, 0, 0.5f, 0x8000FF00}})[0].diffuse, 0x80000040u);
  EXPECT_EQ(process(D3DFVF_XYZ, std::vector<P>{{0, 0, 0.5f, 0}})[0].diffuse, 0xFF000040u);
  // Lighting off: the vertex colour passes through; lit emissive output rounds to nearest.
  state.renderState[D3DRS_LIGHTING] = FALSE;
  EXPECT_EQ(process(D3DFVF_XYZ | D3DFVF_DIFFUSE, std::vector<P>{{0, 0, 0.5f, 0x12345678}})[0].diffuse, 0x12345678u);
  state.renderState[D3DRS_LIGHTING] = TRUE;
  state.lightCount = 0;
  state.renderState[D3DRS_AMBIENT] = 0;
  for (auto [emissive, expected] :
       {std::pair<float, int>{0.99609375f, 0xFE}, {127.51f / 255, 0x80}, {1.5f, 0xFF}, {-0.5f, 0}}) {
    state.material.Emissive = {emissive, emissive, emissive, 0};
    EXPECT_EQ(channel(process(D3DFVF_XYZ, std::vector<P>{{0, 0, 0.5f, 0}})[0].diffuse, 0), expected) << emissive;
  }
}

TEST_F(VertexPipeline, ReflectionVectorGenerationWithTextureTransform) {
  // Vertex straight ahead facing the viewer: E = (0,0,-1), N = (0,0,-1), R = (0,0,-1).
  state.stageState[0][D3DTSS_TEXCOORDINDEX] = D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR;
  state.stageState[0][D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_COUNT2;
  D3DMATRIX m{};
  m._11 = 0.5f;
  m._22 = 0.5f;
  m._41 = 0.5f;
  m._42 = 0.25f;
  m._44 = 1;  // (R.x/2 + 0.5, R.y/2 + 0.25)
  state.textureTransform[0] = m;
  std::vector<LitVertex> v{{0, 0, 5, 0, 0, -1, 0, 0}, {0, 0, 5, 0.6f, 0, -0.8f, 0, 0}};
  std::vector<ScreenVertex> out = process(kLitFvf, v);
  EXPECT_NEAR(out[0].u, 0.5f, 1e-5f);
  EXPECT_NEAR(out[0].v, 0.25f, 1e-5f);
  // N tilted: R = 2 (E.N) N - E with E.N = 0.8: R.x = 2 * 0.8 * 0.6 = 0.96.
  EXPECT_NEAR(out[1].u, 0.96f * 0.5f + 0.5f, 1e-5f);
  // A 2D set enters the matrix as (u, v, 1, 0): the third row translates.
  state.stageState[0][D3DTSS_TEXCOORDINDEX] = 0;
  m = identityMatrix();
  m._31 = 0.25f;
  state.textureTransform[0] = m;
  std::vector<LitVertex> uv{{0, 0, 5, 0, 0, -1, 0.5f, 0.5f}};
  EXPECT_NEAR(process(kLitFvf, uv)[0].u, 0.75f, 1e-6f);
  state.stageState[0][D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
  EXPECT_NEAR(process(kLitFvf, uv)[0].u, 0.5f, 1e-6f);
}

TEST_F(VertexPipeline, TransformsUseRowVectorsAndTheViewport) {
  state.renderState[D3DRS_LIGHTING] = FALSE;
  state.world = identityMatrix();
  state.world._41 = 0.5f;  // translate x by 0.5 (row-vector convention: the fourth row)
  state.viewport = {10, 20, 40, 20, 0.25f, 0.75f};
  struct P {
    float x, y, z;
  };
  std::vector<ScreenVertex> out = process(D3DFVF_XYZ, std::vector<P>{{0, 0, 0.5f}, {-1.5f, 1, 0}});
  EXPECT_FLOAT_EQ(out[0].x, 10 + 20 * 1.5f);
  EXPECT_FLOAT_EQ(out[0].y, 30);
  EXPECT_FLOAT_EQ(out[0].z, 0.5f);
  EXPECT_FLOAT_EQ(out[1].x, 10);
  EXPECT_FLOAT_EQ(out[1].y, 20);
  EXPECT_FLOAT_EQ(out[1].z, 0.25f);
  EXPECT_FLOAT_EQ(out[1].rhw, 1);
}

struct ClipVertex {
  float x, y, z;
  D3DCOLOR diffuse;
};

TEST_F(VertexPipeline, UserClipPlaneCutsInWorldSpace) {
  state.renderState[D3DRS_LIGHTING] = FALSE;
  // A quad over the whole viewport; plane x >= 0 in world space, world shifted right by 0.5.
  std::vector<ClipVertex> q{{-1, -1, 0.5f, 0xFFFFFFFF}, {1, -1, 0.5f, 0xFFFFFFFF}, {1, 1, 0.5f, 0xFFFFFFFF},
                            {-1, -1, 0.5f, 0xFFFFFFFF}, {1, 1, 0.5f, 0xFFFFFFFF},  {-1, 1, 0.5f, 0xFFFFFFFF}};
  state.clipPlane[0][0] = 1;  // x >= 0
  state.renderState[D3DRS_CLIPPLANEENABLE] = D3DCLIPPLANE0;
  drawUP(renderer, state, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPT_TRIANGLELIST, 2, q);
  EXPECT_EQ(target.pixel(31, 32), 0u);
  EXPECT_EQ(target.pixel(32, 32), 0xFFFFFFFFu);
  EXPECT_EQ(target.countPixels(0xFFFFFFFF), 32 * 64);
  target.fill(0);
  state.world._41 = -0.5f;  // the plane is in world space: after the shift only a quarter is left
  drawUP(renderer, state, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPT_TRIANGLELIST, 2, q);
  EXPECT_EQ(target.countPixels(0xFFFFFFFF), 16 * 64);
  // Disabled plane: all of it.
  target.fill(0);
  state.world = identityMatrix();
  state.renderState[D3DRS_CLIPPLANEENABLE] = 0;
  drawUP(renderer, state, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPT_TRIANGLELIST, 2, q);
  EXPECT_EQ(target.countPixels(0xFFFFFFFF), 64 * 64);
}

TEST_F(VertexPipeline, NearPlaneClippingAndGeometryBehindTheEye) {
  state.renderState[D3DRS_LIGHTING] = FALSE;
  // Perspective: zn 1, zf 100. A floor-like triangle from in front of the eye to behind it.
  D3DMATRIX& p = state.projection;
  p = D3DMATRIX{};
  p._11 = p._22 = 1.0f;
  p._33 = 100.0f / 99.0f;
  p._34 = 1.0f;
  p._43 = -100.0f / 99.0f;
  std::vector<ClipVertex> tri{{-2, -1, 4, 0xFFFFFFFF}, {2, -1, 4, 0xFFFFFFFF}, {0, -1, -4, 0xFFFFFFFF}};
  for (DWORD clipping : {TRUE, FALSE}) {
    target.fill(0);
    state.renderState[D3DRS_CLIPPING] = clipping;
    drawUP(renderer, state, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPT_TRIANGLELIST, 1, tri);
    // Only the part in front of the near plane shows, in the lower half of the screen.
    int drawn = target.countPixels(0xFFFFFFFF);
    EXPECT_GT(drawn, 200) << clipping;
    for (int x = 0; x < 64; ++x) EXPECT_EQ(target.pixel(x, 20), 0u) << clipping;
  }
  // Entirely behind the eye: nothing.
  target.fill(0);
  for (auto& v : tri) v.z = -5;
  drawUP(renderer, state, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPT_TRIANGLELIST, 1, tri);
  EXPECT_EQ(target.countPixels(0xFFFFFFFF), 0);
}

TEST_F(VertexPipeline, IndicesOutsideTheRangeOrBufferNeverReadOutside) {
  state.renderState[D3DRS_LIGHTING] = FALSE;
  std::vector<ScreenVertex> v = quad(0, 0, 16, 16, 0xFFFFFFFF);
  v.resize(4);
  v[2] = {16, 16, 0.5f, 1, 0xFFFFFFFF};
  v[3] = {0, 16, 0.5f, 1, 0xFFFFFFFF};
  state.fvf = kScreenFvf;
  // Exactly sized copy so that a read past the end shows under the address sanitizer.
  std::unique_ptr<ScreenVertex[]> exact(new ScreenVertex[4]);
  std::copy(v.begin(), v.end(), exact.get());
  swr::VertexSource src{reinterpret_cast<const uint8_t*>(exact.get()), 4 * sizeof(ScreenVertex), sizeof(ScreenVertex)};
  std::vector<uint16_t> indices{0, 1, 2, 0, 2, 3, 0, 2, 4, 0, 2, 60000};
  swr::IndexSource ib{reinterpret_cast<const uint8_t*>(indices.data()), indices.size() * 2, D3DFMT_INDEX16};
  // Triangles naming vertex 4 or 60000 are dropped; the others draw.
  swr::DrawCall call{D3DPT_TRIANGLELIST, 4, true, 0, 0, 0, 60001, 0};
  EXPECT_EQ(renderer.draw(state, src, ib, call), 0);
  renderer.finish();
  EXPECT_EQ(target.countPixels(0xFFFFFFFF), 256);
  // A base index pushing everything past the end draws nothing.
  target.fill(0);
  call.baseVertexIndex = 2;
  EXPECT_EQ(renderer.draw(state, src, ib, call), 0);
  renderer.finish();
  EXPECT_EQ(target.countPixels(0xFFFFFFFF), 0);
  // An index range beyond the index buffer is refused.
  call = {D3DPT_TRIANGLELIST, 5, true, 0, 0, 0, 4, 0};
  EXPECT_NE(renderer.draw(state, src, ib, call), 0);
  // Non-indexed draws beyond the vertex buffer draw what exists only.
  swr::DrawCall plain{D3DPT_TRIANGLEFAN, 4, false, 0, 0, 0, 0, 0};
  EXPECT_EQ(renderer.draw(state, src, swr::IndexSource{}, plain), 0);
  renderer.finish();
}

TEST_F(VertexPipeline, ProcessVerticesRefusesRangesOutsideEitherBuffer) {
  std::vector<LitVertex> in(4);
  std::vector<ScreenVertex> out(4);
  state.fvf = kLitFvf;
  swr::VertexSource src{reinterpret_cast<const uint8_t*>(in.data()), in.size() * sizeof(LitVertex), sizeof(LitVertex)};
  auto* dest = reinterpret_cast<uint8_t*>(out.data());
  size_t destBytes = out.size() * sizeof(ScreenVertex);
  EXPECT_EQ(renderer.processVertices(state, src, 0, 0, 4, dest, destBytes, kScreenFvf), 0);
  EXPECT_NE(renderer.processVertices(state, src, 1, 0, 4, dest, destBytes, kScreenFvf), 0);
  EXPECT_NE(renderer.processVertices(state, src, 0, 1, 4, dest, destBytes, kScreenFvf), 0);
  EXPECT_NE(renderer.processVertices(state, src, 0, 0, 4, dest, destBytes, D3DFVF_XYZ | D3DFVF_DIFFUSE), 0);
}

}  // namespace
}  // namespace swr_test

// A change of state between two draws reaches the pixels of the second draw, and only of it:
// draws are recorded one after the other (no finish between them), as a frame records them, so
// the renderer's reuse of decoded state is what is under test.
#include <squish.h>

#include "d3d8.h"
#include "renderer_fixture.h"

namespace {

using namespace swr_test;

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// Records a pretransformed quad without waiting for it.
void record(swr::Renderer& r, swr::PipelineState s, float x0, float y0, float x1, float y1) {
  s.fvf = kScreenFvf;
  std::vector<ScreenVertex> v = quad(x0, y0, x1, y1, kBlue);
  swr::VertexSource src{reinterpret_cast<const uint8_t*>(v.data()), v.size() * sizeof(ScreenVertex),
                        sizeof(ScreenVertex)};
  swr::DrawCall call{D3DPT_TRIANGLELIST, 2, false, 0, 0, 0, 0, 0};
  ASSERT_EQ(r.draw(s, src, swr::IndexSource{}, call), D3D_OK);
}

TestTexture solidTexture(uint32_t texel) {
  TestTexture t;
  t.addArgb(1, 1, {texel});
  return t;
}

// Quads at x = 0, 4, 8, ... with the states `change` gives them, in one recording; the colour
// of each quad's centre.
template <typename Change>
std::vector<uint32_t> drawQuads(int count, swr::PipelineState base, Change change) {
  Target target(4 * count, 4);
  target.attach(base);
  swr::Renderer renderer(2);
  for (int i = 0; i < count; ++i) {
    swr::PipelineState s = base;
    change(i, s);
    record(renderer, s, 4.0f * i, 0, 4.0f * i + 4, 4);
  }
  renderer.finish();
  std::vector<uint32_t> centres;
  for (int i = 0; i < count; ++i) centres.push_back(target.pixel(4 * i + 2, 2));
  return centres;
}

swr::PipelineState selecting(DWORD argument) {
  swr::PipelineState s = defaultState();
  s.renderState[D3DRS_CULLMODE] = D3DCULL_NONE;
  s.stageState[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
  s.stageState[0][D3DTSS_COLORARG1] = argument;
  return s;
}

TEST(StateChanges, TextureFactorAloneReachesEachDraw) {
  const uint32_t factors[] = {kRed, kGreen, kRed, kBlue, kGreen};
  auto centres = drawQuads(5, selecting(D3DTA_TFACTOR),
                           [&](int i, swr::PipelineState& s) { s.renderState[D3DRS_TEXTUREFACTOR] = factors[i]; });
  EXPECT_EQ(centres, std::vector<uint32_t>(std::begin(factors), std::end(factors)));
}

TEST(StateChanges, AlternatingTexturesReachEachDraw) {
  TestTexture red = solidTexture(kRed), green = solidTexture(kGreen);
  auto centres = drawQuads(4, selecting(D3DTA_TEXTURE), [&](int i, swr::PipelineState& s) {
    s.textures[0] = i % 2 ? &green.texture : &red.texture;
  });
  EXPECT_EQ(centres, (std::vector<uint32_t>{kRed, kGreen, kRed, kGreen}));
}

// A texture bound after an untextured draw (the stage passes its input through without one):
// the textured draws need coordinates, which read the right texel of a 2x1 texture (red, green).
TEST(StateChanges, TextureBoundAfterAnUntexturedDrawGetsItsCoordinates) {
  TestTexture t;
  t.addArgb(2, 1, {kRed, kGreen});
  auto centres = drawQuads(4, selecting(D3DTA_TEXTURE),
                           [&](int i, swr::PipelineState& s) { s.textures[0] = i % 2 ? &t.texture : nullptr; });
  EXPECT_EQ(centres, (std::vector<uint32_t>{kBlue, kGreen, kBlue, kGreen}));
}

// More texture-state combinations than the renderer keeps decoded, twice over with the
// textures shifted by one between the rounds: every draw still shows its own texture.
TEST(StateChanges, ManyTexturesCycledTwiceEachReachTheirDraws) {
  constexpr int kTextures = 300;
  std::vector<TestTexture> textures;
  std::vector<uint32_t> colors;
  for (int i = 0; i < kTextures; ++i) {
    colors.push_back(0xFF000000u | ((static_cast<uint32_t>(i) * 2654435761u) >> 8));
    textures.push_back(solidTexture(colors.back()));
  }
  swr::PipelineState base = selecting(D3DTA_TEXTURE);
  Target target(4 * kTextures, 4);
  target.attach(base);
  swr::Renderer renderer(2);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kTextures; ++i) {
      swr::PipelineState s = base;
      s.textures[0] = &textures[(i + round) % kTextures].texture;
      record(renderer, s, 4.0f * i, 0, 4.0f * i + 4, 4);
    }
    renderer.finish();
    for (int i = 0; i < kTextures; ++i)
      ASSERT_EQ(target.pixel(4 * i + 2, 2), colors[(i + round) % kTextures]) << "round " << round << " quad " << i;
  }
}

// Stage 0 first selects the diffuse colour (no coordinates needed), then the texture: the
// second draw needs coordinates the first did not produce.
TEST(StateChanges, StageStateAloneReachesEachDraw) {
  TestTexture green = solidTexture(kGreen);
  swr::PipelineState base = selecting(D3DTA_DIFFUSE);
  base.textures[0] = &green.texture;
  const DWORD arguments[] = {D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TEXTURE};
  auto centres =
      drawQuads(4, base, [&](int i, swr::PipelineState& s) { s.stageState[0][D3DTSS_COLORARG1] = arguments[i]; });
  EXPECT_EQ(centres, (std::vector<uint32_t>{kBlue, kGreen, kBlue, kGreen}));
}

// A sampler state alone: clamping a 2x1 texture (red, green) read at u = 1.25 gives its right
// texel, wrapping gives its left one.
TEST(StateChanges, SamplerStateAloneReachesEachDraw) {
  TestTexture t;
  t.addArgb(2, 1, {kRed, kGreen});
  swr::PipelineState base = selecting(D3DTA_TEXTURE);
  base.textures[0] = &t.texture;
  base.stageState[0][D3DTSS_MAGFILTER] = D3DTEXF_POINT;
  Target target(8, 4);
  target.attach(base);
  swr::Renderer renderer(2);
  for (int i = 0; i < 2; ++i) {
    swr::PipelineState s = base;
    s.fvf = kScreenFvf;
    s.stageState[0][D3DTSS_ADDRESSU] = i == 0 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
    float x0 = 4.0f * i;
    std::vector<ScreenVertex> v = quad(x0, 0, x0 + 4, 4, kBlue, 0.5f, 1.25f, 0, 1.25f, 1);
    swr::VertexSource src{reinterpret_cast<const uint8_t*>(v.data()), v.size() * sizeof(ScreenVertex),
                          sizeof(ScreenVertex)};
    swr::DrawCall call{D3DPT_TRIANGLELIST, 2, false, 0, 0, 0, 0, 0};
    ASSERT_EQ(renderer.draw(s, src, swr::IndexSource{}, call), D3D_OK);
  }
  renderer.finish();
  EXPECT_EQ(target.pixel(2, 2), kGreen);
  EXPECT_EQ(target.pixel(6, 2), kRed);
}

// Only the world matrix moves an untransformed quad between two draws.
TEST(StateChanges, WorldMatrixAloneReachesEachDraw) {
  Target target(8, 4);
  swr::PipelineState s = defaultState();
  target.attach(s);
  s.renderState[D3DRS_LIGHTING] = FALSE;
  s.renderState[D3DRS_CULLMODE] = D3DCULL_NONE;
  s.stageState[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
  s.stageState[0][D3DTSS_COLORARG1] = D3DTA_DIFFUSE;
  s.fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
  struct Vertex {
    float x, y, z;
    D3DCOLOR c;
  };
  // The left half of clip space: x in -1..0, y in -1..1.
  std::vector<Vertex> v = {{-1, 1, 0.5f, kRed}, {0, 1, 0.5f, kRed},  {0, -1, 0.5f, kRed},
                           {-1, 1, 0.5f, kRed}, {0, -1, 0.5f, kRed}, {-1, -1, 0.5f, kRed}};
  swr::VertexSource src{reinterpret_cast<const uint8_t*>(v.data()), v.size() * sizeof(Vertex), sizeof(Vertex)};
  swr::DrawCall call{D3DPT_TRIANGLELIST, 2, false, 0, 0, 0, 0, 0};
  swr::Renderer renderer(2);
  ASSERT_EQ(renderer.draw(s, src, swr::IndexSource{}, call), D3D_OK);
  s.world._41 = 1.0f;  // moved to the right half
  for (auto& vertex : v) vertex.c = kGreen;
  ASSERT_EQ(renderer.draw(s, src, swr::IndexSource{}, call), D3D_OK);
  renderer.finish();
  EXPECT_EQ(target.pixel(2, 2), kRed);
  EXPECT_EQ(target.pixel(6, 2), kGreen);
}

// The same Texture object (as a released texture's successor at the same address would be)
// describing other memory of another format between two draws.
TEST(StateChanges, TextureDescriptionChangedInPlaceReachesTheNextDraw) {
  TestTexture t = solidTexture(kRed);
  const uint16_t green565 = 0x07E0;
  std::vector<uint8_t> other(reinterpret_cast<const uint8_t*>(&green565),
                             reinterpret_cast<const uint8_t*>(&green565) + 2);
  swr::PipelineState base = selecting(D3DTA_TEXTURE);
  base.textures[0] = &t.texture;
  Target target(8, 4);
  target.attach(base);
  swr::Renderer renderer(2);
  record(renderer, base, 0, 0, 4, 4);
  t.texture.levels[0] = {other.data(), 1, 1, 2, D3DFMT_R5G6B5};
  record(renderer, base, 4, 0, 8, 4);
  renderer.finish();
  EXPECT_EQ(target.pixel(2, 2), kRed);
  EXPECT_EQ(target.pixel(6, 2), kGreen);
}

// Compressed levels are decoded once; texels rewritten in place once the renderer has finished
// (as a lock of the texture does) are decoded afresh for the next draw.
TEST(StateChanges, RewrittenCompressedTexelsReachTheNextDraw) {
  auto block = [](uint32_t color) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 16; ++i)
      for (int shift : {16, 8, 0, 24}) rgba.push_back(static_cast<uint8_t>(color >> shift));
    std::vector<uint8_t> bytes(8);
    squish::Compress(rgba.data(), bytes.data(), squish::kDxt1);
    return bytes;
  };
  TestTexture t;
  std::vector<uint8_t> red = block(kRed), green = block(kGreen);
  t.addLevel(4, 4, D3DFMT_DXT1, 8, red.data(), red.size());
  swr::PipelineState base = selecting(D3DTA_TEXTURE);
  base.textures[0] = &t.texture;
  Target target(8, 4);
  target.attach(base);
  swr::Renderer renderer(2);
  record(renderer, base, 0, 0, 4, 4);
  renderer.finish();
  std::memcpy(t.storage[0].data(), green.data(), green.size());
  record(renderer, base, 4, 0, 8, 4);
  renderer.finish();
  EXPECT_EQ(target.pixel(2, 2), kRed);
  EXPECT_EQ(target.pixel(6, 2), kGreen);
}

}  // namespace

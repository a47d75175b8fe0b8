// The wide one-stage span routine against the general path it stands in for: the same batch of
// pixels shaded both ways, over the same random planes, target and depth buffer, must leave the
// same bytes in both.
#include <cstdlib>
#include <random>

#include "pipeline.h"
#include "renderer_fixture.h"

namespace swr_test {
namespace {

constexpr int kWidth = 64, kHeight = 32;

struct RouteCase {
  const char* name;
  bool textured, mipmapped, linearMip, specular, flat, pretransformed;
  DWORD fogTableMode;  // D3DFOG_NONE with fog on: vertex fog
  bool fog;
  float fogStart, fogEnd;
  bool alphaTest;
  DWORD alphaFunc;
  D3DFORMAT depthFormat;  // D3DFMT_UNKNOWN: none
  DWORD depthFunc;
  bool depthWrite;
  bool blend;
  DWORD srcBlend, destBlend;
  D3DFORMAT targetFormat;
  DWORD writeMask;
  DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
};

// A 64x64 texture with every mip level, random texels.
TestTexture randomMipmappedTexture(std::mt19937& rng, bool mipmapped) {
  TestTexture t;
  for (int size = 64; size >= 1; size /= 2) {
    std::vector<uint32_t> texels(static_cast<size_t>(size) * size);
    for (uint32_t& texel : texels) texel = static_cast<uint32_t>(rng());
    t.addArgb(size, size, texels);
    if (!mipmapped) break;
  }
  return t;
}

// Pixels as the rasteriser batches them: a whole row, a partial row, and short rows of a small
// triangle stacked in one batch.
std::vector<swr::PixelBatch> batches() {
  std::vector<swr::PixelBatch> out(3);
  for (int x = 0; x < kWidth; ++x) out[0].x[x] = x, out[0].y[x] = 3;
  out[0].count = kWidth;
  for (int x = 0; x < 13; ++x) out[1].x[x] = 20 + x, out[1].y[x] = 8;
  out[1].count = 13;
  int n = 0;
  for (int y = 10; y < 18 && n < swr::kMaxSpan; ++y)
    for (int x = 30 - (y - 10); x <= 30 + (y - 10) && n < swr::kMaxSpan; ++x, ++n) out[2].x[n] = x, out[2].y[n] = y;
  out[2].count = n;
  return out;
}

// Planes whose varyings run well outside 0..1 (so saturation shows) under a perspective rhw.
std::vector<uint8_t> randomInterpolants(std::mt19937& rng, int varyingCount) {
  std::vector<uint8_t> memory(swr::interpolantsSize(varyingCount));
  auto& ip = *reinterpret_cast<swr::Interpolants*>(memory.data());
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), slope(-0.02f, 0.02f), coordinate(-2.0f, 2.0f);
  ip.refX = 31.5f;
  ip.refY = 15.5f;
  ip.z = {unit(rng), slope(rng), slope(rng)};
  ip.rhw = {0.5f + unit(rng), slope(rng) * 0.1f, slope(rng) * 0.1f};
  for (float& c : ip.flatColor) c = unit(rng);
  for (int k = 0; k < varyingCount; ++k) {
    float value = k >= swr::kVarTex ? coordinate(rng) : unit(rng) * 2.0f - 0.5f;
    float gradient = k >= swr::kVarTex ? slope(rng) * 3.0f : slope(rng);
    ip.var[k] = {value * ip.rhw.base, gradient, gradient * 0.5f};
  }
  return memory;
}

swr::PipelineState stateFor(const RouteCase& c, const TestTexture& texture) {
  swr::PipelineState s = defaultState();
  DWORD* rs = s.renderState;
  DWORD* ss = s.stageState[0];
  ss[D3DTSS_COLOROP] = c.colorOp;
  ss[D3DTSS_COLORARG1] = c.colorArg1;
  ss[D3DTSS_COLORARG2] = c.colorArg2;
  ss[D3DTSS_ALPHAOP] = c.alphaOp;
  ss[D3DTSS_ALPHAARG1] = c.alphaArg1;
  ss[D3DTSS_ALPHAARG2] = c.alphaArg2;
  ss[D3DTSS_MAGFILTER] = ss[D3DTSS_MINFILTER] = D3DTEXF_LINEAR;
  ss[D3DTSS_MIPFILTER] = !c.mipmapped ? D3DTEXF_NONE : c.linearMip ? D3DTEXF_LINEAR : D3DTEXF_POINT;
  ss[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
  ss[D3DTSS_ADDRESSV] = D3DTADDRESS_CLAMP;
  if (c.textured) s.textures[0] = &texture.texture;
  rs[D3DRS_SHADEMODE] = c.flat ? D3DSHADE_FLAT : D3DSHADE_GOURAUD;
  rs[D3DRS_SPECULARENABLE] = c.specular;
  rs[D3DRS_FOGENABLE] = c.fog;
  rs[D3DRS_FOGTABLEMODE] = c.fogTableMode;
  rs[D3DRS_FOGSTART] = floatBits(c.fogStart);
  rs[D3DRS_FOGEND] = floatBits(c.fogEnd);
  rs[D3DRS_FOGCOLOR] = 0xFF6080A0;
  s.projection._34 = 1.0f;
  rs[D3DRS_ALPHATESTENABLE] = c.alphaTest;
  rs[D3DRS_ALPHAFUNC] = c.alphaFunc;
  rs[D3DRS_ALPHAREF] = 0x60;
  rs[D3DRS_ZENABLE] = c.depthFormat != D3DFMT_UNKNOWN;
  rs[D3DRS_ZFUNC] = c.depthFunc;
  rs[D3DRS_ZWRITEENABLE] = c.depthWrite;
  rs[D3DRS_ZBIAS] = 1;
  rs[D3DRS_ALPHABLENDENABLE] = c.blend;
  rs[D3DRS_SRCBLEND] = c.srcBlend;
  rs[D3DRS_DESTBLEND] = c.destBlend;
  rs[D3DRS_COLORWRITEENABLE] = c.writeMask;
  rs[D3DRS_TEXTUREFACTOR] = 0x9040C0E0;
  return s;
}

void randomise(std::vector<uint8_t>& bytes, std::mt19937& rng) {
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
}

TEST(SpanRoutes, WideStageRoutineMatchesTheGeneralPath) {
  constexpr DWORD kTex = D3DTA_TEXTURE, kDif = D3DTA_DIFFUSE, kCur = D3DTA_CURRENT, kFac = D3DTA_TFACTOR;
  const RouteCase cases[] = {
      {"lit, fogged, opaque (the demo's meshes)",
       true,
       true,
       false,
       true,
       false,
       false,
       D3DFOG_LINEAR,
       true,
       0.9f,
       2.5f,
       false,
       D3DCMP_ALWAYS,
       D3DFMT_D16,
       D3DCMP_LESSEQUAL,
       true,
       false,
       D3DBLEND_ONE,
       D3DBLEND_ZERO,
       D3DFMT_X8R8G8B8,
       0xF,
       D3DTOP_MODULATE,
       kTex,
       kDif,
       D3DTOP_MODULATE,
       kTex,
       kDif},
      {"alpha-tested additive sprites",
       true,
       true,
       false,
       false,
       false,
       false,
       D3DFOG_LINEAR,
       true,
       0.9f,
       2.5f,
       true,
       D3DCMP_GREATEREQUAL,
       D3DFMT_D16,
       D3DCMP_LESSEQUAL,
       false,
       true,
       D3DBLEND_SRCALPHA,
       D3DBLEND_ONE,
       D3DFMT_X8R8G8B8,
       0xF,
       D3DTOP_MODULATE,
       kTex,
       kDif,
       D3DTOP_MODULATE,
       kTex,
       kDif},
      {"stage without its texture, vertex fog, D24",
       false,
       false,
       false,
       false,
       false,
       false,
       D3DFOG_NONE,
       true,
       0,
       1,
       true,
       D3DCMP_LESS,
       D3DFMT_D24S8,
       D3DCMP_GREATEREQUAL,
       true,
       true,
       D3DBLEND_BOTHINVSRCALPHA,
       D3DBLEND_ZERO,
       D3DFMT_A8R8G8B8,
       0xF,
       D3DTOP_MODULATE,
       kTex,
       kDif,
       D3DTOP_SELECTARG1,
       kTex,
       kDif},
      {"flat, factor alpha, blended levels, masked channels, z fog",
       true,
       true,
       true,
       true,
       true,
       true,
       D3DFOG_LINEAR,
       true,
       0.2f,
       0.8f,
       false,
       D3DCMP_ALWAYS,
       D3DFMT_D24X8,
       D3DCMP_LESS,
       true,
       true,
       D3DBLEND_SRCALPHA,
       D3DBLEND_INVSRCALPHA,
       D3DFMT_A8R8G8B8,
       0x5,
       D3DTOP_SELECTARG1,
       kTex,
       kCur,
       D3DTOP_SELECTARG2,
       kTex,
       kFac},
      {"one level, empty fog range, no stage alpha",
       true,
       false,
       false,
       false,
       false,
       false,
       D3DFOG_LINEAR,
       true,
       0.5f,
       0.5f,
       true,
       D3DCMP_NOTEQUAL,
       D3DFMT_D16,
       D3DCMP_GREATER,
       true,
       false,
       D3DBLEND_ONE,
       D3DBLEND_ZERO,
       D3DFMT_A8R8G8B8,
       0xF,
       D3DTOP_SELECTARG2,
       kFac,
       kTex,
       D3DTOP_DISABLE,
       kTex,
       kDif},
  };
  // The environment may ask for the four-pixel routines or the general path everywhere.
  auto set = [](const char* name) { return std::getenv(name) && std::getenv(name)[0] == '1'; };
  const bool routeForced = set("KW_SWR_NARROW_SPANS") || set("KW_SWR_GENERIC");
  std::mt19937 rng(1234);
  for (const RouteCase& c : cases) {
    TestTexture texture = randomMipmappedTexture(rng, c.mipmapped);
    bool drew = false;
    for (int round = 0; round < 8; ++round)
      for (const swr::PixelBatch& batch : batches()) {
        Target routine(kWidth, kHeight, c.targetFormat, c.depthFormat),
            general(kWidth, kHeight, c.targetFormat, c.depthFormat);
        randomise(routine.color, rng);
        randomise(routine.depth, rng);
        general.color = routine.color;
        general.depth = routine.depth;
        const std::vector<uint8_t> before = routine.color;
        general.colorSurface.bits = general.color.data();
        general.depthSurface.bits = general.depth.empty() ? nullptr : general.depth.data();

        swr::PipelineState state = stateFor(c, texture);
        routine.attach(state);
        swr::DecodeCache cache;
        swr::PixelState pixels;
        swr::buildPixelState(state, c.pretransformed, cache, pixels);
        if (!routeForced) {
          ASSERT_NE(pixels.fused, nullptr) << c.name;
        }
        swr::PixelState generalPixels = pixels;
        generalPixels.fused = nullptr;
        generalPixels.color = general.colorSurface;
        generalPixels.depth = pixels.depth.bits ? general.depthSurface : swr::Surface{};

        std::vector<uint8_t> planes = randomInterpolants(rng, pixels.varyingCount);
        const auto& ip = *reinterpret_cast<const swr::Interpolants*>(planes.data());
        swr::shadePixels(pixels, ip, batch);
        swr::shadePixels(generalPixels, ip, batch);
        EXPECT_TRUE(routine.color == general.color) << c.name << ", batch of " << batch.count;
        EXPECT_TRUE(routine.depth == general.depth) << c.name << ", batch of " << batch.count;
        drew = drew || routine.color != before;
      }
    EXPECT_TRUE(drew) << c.name;
  }
}

}  // namespace
}  // namespace swr_test

// The fast route's routines against the general path they stand in for: the same batch of pixels
// shaded both ways, over the same random planes, target and depth buffer, must leave the same bytes
// in both, and a wide sampler must give the general sampler's texels.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "pipeline.h"
#include "renderer_fixture.h"
#include "span_routines.h"

namespace swr_test {
namespace {

// The middle of this area, (31.5, 15.5), is where randomInterpolants anchors its planes, and
// batches() writes fixed columns and rows that must stay inside it. A wider value also needs more
// slots in one PixelBatch, because the first batch covers a whole row.
constexpr int kWidth = 64, kHeight = 32;

// The case tables fill this by position, so inserting or reordering a field shifts the values
// after it, often without a compile error, since many neighbours share a type.
struct RouteCase {
  const char* name;
  // linearMip counts only when mipmapped is set. pretransformed is not part of the pipeline state:
  // the test hands it to buildPixelState separately.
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
  // Halving from 64 gives seven levels: 64, 32, 16, 8, 4, 2 and 1. Without mipmaps the loop stops
  // after the first, so the generator also advances less and later cases see different random
  // data.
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
  // Thirteen pixels, columns 20 to 32, is not a multiple of any vector width above one, so a
  // routine working in groups has a remainder to handle.
  for (int x = 0; x < 13; ++x) out[1].x[x] = 20 + x, out[1].y[x] = 8;
  out[1].count = 13;
  int n = 0;
  // Row y holds 2 * (y - 10) + 1 pixels centred on column 30: 1, 3, 5 and so on up to 15, which is
  // 64 pixels over eight rows. The checks on n in both loops cut the triangle short if a batch
  // holds fewer.
  for (int y = 10; y < 18 && n < swr::kMaxSpan; ++y)
    for (int x = 30 - (y - 10); x <= 30 + (y - 10) && n < swr::kMaxSpan; ++x, ++n) out[2].x[n] = x, out[2].y[n] = y;
  out[2].count = n;
  return out;
}

// Planes whose varyings run well outside 0..1 (so saturation shows) under a perspective rhw.
std::vector<uint8_t> randomInterpolants(std::mt19937& rng, int varyingCount) {
  // The size depends on the number of varyings, so the structure lives in a byte buffer and is
  // reached by a cast. Callers must keep the returned vector alive for as long as they use the
  // Interpolants reference into it.
  std::vector<uint8_t> memory(swr::interpolantsSize(varyingCount));
  auto& ip = *reinterpret_cast<swr::Interpolants*>(memory.data());
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), slope(-0.02f, 0.02f), coordinate(-2.0f, 2.0f);
  ip.refX = 31.5f;
  ip.refY = 15.5f;
  ip.z = {unit(rng), slope(rng), slope(rng)};
  // The base lies in 0.5 to 1.5 and the slopes within 0.002 a pixel, so across the target rhw
  // moves by only about 0.1 and stays positive. A plane crossing zero would make the perspective
  // division blow up.
  ip.rhw = {0.5f + unit(rng), slope(rng) * 0.1f, slope(rng) * 0.1f};
  for (float& c : ip.flatColor) c = unit(rng);
  for (int k = 0; k < varyingCount; ++k) {
    // Colours start between -0.5 and 1.5, texture coordinates between -2 and 2. Texture gradients
    // reach 0.06 a pixel, which at rhw 1 is nearly four texels of a 64 texel level, enough to
    // reach the smaller mip levels.
    float value = k >= swr::kVarTex ? coordinate(rng) : unit(rng) * 2.0f - 0.5f;
    float gradient = k >= swr::kVarTex ? slope(rng) * 3.0f : slope(rng);
    // Varyings are stored already multiplied by rhw, so that dividing by the interpolated rhw
    // gives the value back: 1.5 at a base of 0.8 is stored as 1.2, and 1.2 / 0.8 is 1.5 again.
    ip.var[k] = {value * ip.rhw.base, gradient, gradient * 0.5f};
  }
  return memory;
}

// Turns one table row into a full pipeline state on top of the fixture's defaults. The state keeps
// a plain pointer to the texture, so the texture must outlive it, and the render target is not set
// here: the caller attaches it afterwards.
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
  // A case may name the texture in its stage arguments and still leave it unbound; the third case
  // does this to cover a stage whose texture is missing.
  if (c.textured) s.textures[0] = &texture.texture;
  rs[D3DRS_SHADEMODE] = c.flat ? D3DSHADE_FLAT : D3DSHADE_GOURAUD;
  rs[D3DRS_SPECULARENABLE] = c.specular;
  rs[D3DRS_FOGENABLE] = c.fog;
  rs[D3DRS_FOGTABLEMODE] = c.fogTableMode;
  // Direct3D 8 render states are DWORDs, so the fog distances are passed as the bit patterns of
  // the floats. A plain conversion would turn 0.9 into 0.
  rs[D3DRS_FOGSTART] = floatBits(c.fogStart);
  rs[D3DRS_FOGEND] = floatBits(c.fogEnd);
  rs[D3DRS_FOGCOLOR] = 0xFF6080A0;
  // With this element set, the last column of the projection is no longer (0, 0, 0, 1), which is
  // how Direct3D tells a perspective projection, fogged by w, from an affine one, fogged by z.
  s.projection._34 = 1.0f;
  rs[D3DRS_ALPHATESTENABLE] = c.alphaTest;
  rs[D3DRS_ALPHAFUNC] = c.alphaFunc;
  // 0x60 is 96 of 255, well inside the range of the random alphas, so an alpha test can both pass
  // and reject pixels.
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

// Keeps the low byte of one generator draw per element. An empty buffer, as for a target without
// depth, stays empty and uses no draws.
void randomise(std::vector<uint8_t>& bytes, std::mt19937& rng) {
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
}

// Builds one decoded state per batch, copies it, routes the copies to the fast and the general
// path, and shades the same planes into two targets that start with equal bytes. Since only the
// routines and the surfaces differ, a differing byte comes from the routine.
TEST(SpanRoutes, WideStageRoutineMatchesTheGeneralPath) {
  constexpr DWORD kTex = D3DTA_TEXTURE, kDif = D3DTA_DIFFUSE, kCur = D3DTA_CURRENT, kFac = D3DTA_TFACTOR;
  // A row added here must be a state that the fast route gives to the stage routine, because the
  // assertion below stops the whole test on any other choice.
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
  // The fixed seed makes a failure repeatable. All cases draw from this one generator, so adding,
  // removing or reordering cases changes the random data of those that follow.
  std::mt19937 rng(1234);
  for (const RouteCase& c : cases) {
    TestTexture texture = randomMipmappedTexture(rng, c.mipmapped);
    // Two paths that both reject every pixel would agree trivially. This records whether any of
    // the case's 24 batches changed the colour buffer; a single batch may legitimately change
    // nothing.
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
        // The surfaces hold raw pointers, and assigning the vectors may replace their storage, so
        // the pointers are taken again after the copy. Without a depth buffer the pointer is null.
        general.colorSurface.bits = general.color.data();
        general.depthSurface.bits = general.depth.empty() ? nullptr : general.depth.data();

        swr::PipelineState state = stateFor(c, texture);
        // The target has to be attached before buildPixelState, which takes the surfaces for the
        // decoded state from this one.
        routine.attach(state);
        swr::DecodeCache cache;
        swr::PixelState pixels;
        swr::buildPixelState(state, c.pretransformed, cache, pixels);
        swr::routePixelState(pixels, swr::PixelRoute::Fast);
        // Without this check a state that fell back to another routine could still pass, and the
        // stage routine would go untested.
        ASSERT_EQ(pixels.routines.span, swr::wideRoutines().stage) << c.name;
        swr::PixelState generalPixels = pixels;
        swr::routePixelState(generalPixels, swr::PixelRoute::General);
        generalPixels.color = general.colorSurface;
        // The copied state still points at the first target, so both surfaces are redirected.
        // Where the decoded state has no depth surface, the general side gets an empty one too, so
        // that both sides agree on whether there is depth.
        generalPixels.depth = pixels.depth.bits ? general.depthSurface : swr::Surface{};

        // This comes after buildPixelState because the number of varyings is known only from the
        // decoded state.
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

// A texture of random texels, one level per size given.
TestTexture randomTexture(std::mt19937& rng, const std::vector<std::pair<int, int>>& sizes) {
  TestTexture t;
  for (auto [width, height] : sizes) {
    std::vector<uint32_t> texels(static_cast<size_t>(width) * height);
    for (uint32_t& texel : texels) texel = static_cast<uint32_t>(rng());
    t.addArgb(width, height, texels);
  }
  return t;
}

// Coordinates where addressing goes wrong first: near the texture, on and beside texel and mirror
// lines, far away (beyond int range once scaled to fixed point on a large texture), at the limit,
// and not numbers at all.
std::vector<float> awkwardCoordinates(std::mt19937& rng, int size, int count) {
  std::vector<float> out;
  const float inf = std::numeric_limits<float>::infinity();
  // These thirteen values come first whatever the count, so a count below thirteen still returns
  // thirteen.
  for (float c : {0.0f, -0.0f, 1.0f, -1.0f, 2.0f, 0.5f, -1e-10f, 65536.0f, -65536.0f, 70000.0f, inf, -inf,
                  std::numeric_limits<float>::quiet_NaN()})
    out.push_back(c);
  std::uniform_real_distribution<float> near(-4.0f, 4.0f), far(-70000.0f, 70000.0f);
  // Dividing by twice the size puts these on half-texel steps from -3 to 3. For size 16, 24 / 32
  // is 0.75, the edge of texel 12, and 25 / 32 is 0.78125, its centre.
  std::uniform_int_distribution<int> line(-6 * size, 6 * size);
  while (static_cast<int>(out.size()) < count) {
    // The list's own length picks the kind: a quarter near, a quarter far, and the remaining half
    // on or beside a line.
    switch (out.size() % 4) {
      case 0:
        out.push_back(near(rng));
        break;
      case 1:
        out.push_back(far(rng));
        break;
      default: {  // on a texel or half-texel line, or one step beside it
        float c = static_cast<float>(line(rng)) / (2.0f * static_cast<float>(size));
        // Gives -1, 0 or 1. The cast to int comes before the subtraction, which would otherwise
        // wrap round in unsigned arithmetic instead of reaching -1.
        int step = static_cast<int>(rng() % 3) - 1;
        out.push_back(step == 0 ? c : std::nextafter(c, step > 0 ? inf : -inf));
      }
    }
  }
  return out;
}

// The sampler the fast route gives a stage against the general one, on every address mode but
// BORDER, for both filters and with level selection, on sizes that are powers of two and sizes
// that are not (WRAP and MIRROR divide there), down to one texel.
TEST(SpanRoutes, WideSamplerGivesTheGeneralSamplersTexels) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> levels;
  };
  const Case cases[] = {
      {"16x16", {{16, 16}}},
      {"13x7", {{13, 7}}},
      {"1000x3 (far coordinates leave int range)", {{1000, 3}}},
      {"1x5", {{1, 5}}},
      {"24x12 chain", {{24, 12}, {12, 6}, {6, 3}, {3, 1}, {1, 1}}},
      {"32x8 chain", {{32, 8}, {16, 4}, {8, 2}, {4, 1}}},
  };
  struct Filtering {
    DWORD mag, min, mip;
  };
  // The last two rows use different filters for magnification and minification, so choosing the
  // wrong side of the switch between them shows in the texels.
  const Filtering filterings[] = {{D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE},
                                  {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_NONE},
                                  {D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_LINEAR},
                                  {D3DTEXF_LINEAR, D3DTEXF_POINT, D3DTEXF_POINT}};
  const DWORD modes[] = {D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP, D3DTADDRESS_MIRRORONCE};
  std::mt19937 rng(77);
  // Negative levels ask for magnification, and 6 lies past the last level of the longest chain
  // here, whose five levels end at index 4, so clamping at both ends is covered.
  std::uniform_real_distribution<float> lodDistribution(-1.0f, 6.0f);
  for (const Case& c : cases) {
    TestTexture texture = randomTexture(rng, c.levels);
    const int size = std::max(c.levels[0].first, c.levels[0].second);
    // A whole multiple of kMaxSpan, since the loop below reads full spans and would run past the
    // end on a partial one.
    std::vector<float> us = awkwardCoordinates(rng, size, 61 * swr::kMaxSpan);
    std::vector<float> vs = awkwardCoordinates(rng, size, 61 * swr::kMaxSpan);
    // Both lists follow the same pattern by index, so unshuffled they would pair infinity with
    // infinity and near with near. Shuffling one mixes the kinds within a pair.
    std::shuffle(vs.begin(), vs.end(), rng);
    for (DWORD addressU : modes)
      for (DWORD addressV : modes)
        for (const Filtering& f : filterings) {
          swr::PipelineState state = defaultState();
          state.textures[0] = &texture.texture;
          DWORD* ss = state.stageState[0];
          ss[D3DTSS_ADDRESSU] = addressU;
          ss[D3DTSS_ADDRESSV] = addressV;
          ss[D3DTSS_MAGFILTER] = f.mag;
          ss[D3DTSS_MINFILTER] = f.min;
          ss[D3DTSS_MIPFILTER] = f.mip;
          swr::DecodeCache cache;
          swr::PixelState fast;
          swr::buildPixelState(state, true, cache, fast);
          swr::routePixelState(fast, swr::PixelRoute::Fast);
          swr::PixelState general = fast;
          swr::routePixelState(general, swr::PixelRoute::General);
          ASSERT_EQ(fast.samplerCount, 1);
          const swr::SamplerState& sampler = fast.samplers[0];
          const std::string what = std::string(c.name) + " address " + std::to_string(addressU) + "/" +
                                   std::to_string(addressV) + " filters " + std::to_string(f.mag) + "/" +
                                   std::to_string(f.min) + "/" + std::to_string(f.mip);
          ASSERT_NE(sampler.sampleSpan, general.samplers[0].sampleSpan) << what << ": not a wide sampler";
          for (size_t first = 0; first < us.size(); first += swr::kMaxSpan) {
            float lod[swr::kMaxSpan];
            for (float& l : lod) l = lodDistribution(rng);
            float wide[4][swr::kMaxSpan], reference[4][swr::kMaxSpan];
            sampler.sampleSpan(sampler, &us[first], &vs[first], lod, swr::kMaxSpan, wide[0], wide[1], wide[2], wide[3]);
            // The general function gets the fast state's sampler on purpose: with identical
            // inputs, only the sampling function can account for a difference.
            general.samplers[0].sampleSpan(sampler, &us[first], &vs[first], lod, swr::kMaxSpan, reference[0],
                                           reference[1], reference[2], reference[3]);
            // The comparison is exact, with no tolerance. As NaN is unequal to itself, it also
            // demands that neither sampler returns NaN, even for coordinates that are NaN or
            // infinite.
            for (int i = 0; i < swr::kMaxSpan; ++i)
              for (int channel = 0; channel < 4; ++channel)
                ASSERT_EQ(wide[channel][i], reference[channel][i])
                    << what << " at u " << us[first + i] << " v " << vs[first + i] << " lod " << lod[i];
          }
        }
  }
}

// States of the quad routines on the textures they used to leave to the general path (POINT with
// MIRROR, WRAP and MIRROR on sizes that are not powers of two): routed to a quad routine of any
// addressing, with the general path's pixels; levels addressed by masks keep the quicker form.
TEST(SpanRoutes, QuadRoutinesTakeEveryAddressModeWithTheGeneralPathsPixels) {
  struct Case {
    int width, height;
    DWORD addressU, addressV, filter;
    // Multiplies the texture planes. At 40000, a base of up to 2 becomes 80000 repeats, which on
    // the 1000 texel wide texture is 80 million texels from the origin.
    float coordinateScale;
    // Which form of quad routine the route must pick: true for the plain one, false for the one
    // that takes any addressing. It depends on the filter too: 16x8 with MIRROR and WRAP is false
    // for POINT but true for LINEAR.
    bool masked;
  };
  const Case cases[] = {
      {16, 16, D3DTADDRESS_MIRROR, D3DTADDRESS_MIRROR, D3DTEXF_POINT, 3, false},
      {16, 8, D3DTADDRESS_MIRROR, D3DTADDRESS_WRAP, D3DTEXF_POINT, 300, false},
      {13, 7, D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTEXF_POINT, 3, false},
      {13, 7, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, 3, false},
      {13, 7, D3DTADDRESS_MIRROR, D3DTADDRESS_MIRRORONCE, D3DTEXF_LINEAR, 3, false},
      {1000, 3, D3DTADDRESS_MIRROR, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, 40000, false},
      {6, 1, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP, D3DTEXF_POINT, 40000, false},
      {16, 8, D3DTADDRESS_MIRROR, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, 300, true},
      {13, 7, D3DTADDRESS_CLAMP, D3DTADDRESS_MIRRORONCE, D3DTEXF_POINT, 3, true},
  };
  std::mt19937 rng(4321);
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " address " +
                             std::to_string(c.addressU) + "/" + std::to_string(c.addressV) + " filter " +
                             std::to_string(c.filter);
    TestTexture texture = randomTexture(rng, {{c.width, c.height}});
    for (int round = 0; round < 8; ++round)
      for (const swr::PixelBatch& batch : batches()) {
        Target fast(kWidth, kHeight), general(kWidth, kHeight);
        randomise(fast.color, rng);
        general.color = fast.color;
        swr::PipelineState state = defaultState();
        fast.attach(state);
        state.textures[0] = &texture.texture;
        DWORD* ss = state.stageState[0];
        ss[D3DTSS_ADDRESSU] = c.addressU;
        ss[D3DTSS_ADDRESSV] = c.addressV;
        ss[D3DTSS_MAGFILTER] = ss[D3DTSS_MINFILTER] = c.filter;
        ss[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        // Odd rounds blend and even rounds overwrite, so both ways of writing a pixel get four
        // rounds per case.
        state.renderState[D3DRS_ALPHABLENDENABLE] = round % 2;
        state.renderState[D3DRS_SRCBLEND] = D3DBLEND_SRCALPHA;
        state.renderState[D3DRS_DESTBLEND] = D3DBLEND_INVSRCALPHA;
        swr::DecodeCache cache;
        swr::PixelState pixels;
        swr::buildPixelState(state, true, cache, pixels);
        swr::routePixelState(pixels, swr::PixelRoute::Fast);
        const swr::WideRoutines& wide = swr::wideRoutines();
        const bool linear = c.filter == D3DTEXF_LINEAR;
        const swr::SpanFn expected = c.masked ? (linear ? wide.linearQuads : wide.pointQuads)
                                              : (linear ? wide.anyLinearQuads : wide.anyPointQuads);
        // Checked before drawing, because matching pixels alone would not show which routine
        // produced them.
        ASSERT_EQ(pixels.routines.span, expected) << what;
        swr::PixelState generalPixels = pixels;
        swr::routePixelState(generalPixels, swr::PixelRoute::General);
        generalPixels.color.bits = general.color.data();

        // Diffuse inside 0..1, as a primitive's interpolated vertex colours are: the quad routines
        // saturate the stage's colour before blending, which changes nothing there.
        std::vector<uint8_t> planes = randomInterpolants(rng, pixels.varyingCount);
        auto& ip = *reinterpret_cast<swr::Interpolants*>(planes.data());
        std::uniform_real_distribution<float> channel(0.1f, 0.9f);
        for (int k = swr::kVarDiffuse; k < swr::kVarDiffuse + 4; ++k) {
          const float value = channel(rng);
          // Scaling the whole rhw plane by one value makes the division by rhw return that value
          // at all pixels. The diffuse colour is therefore constant over the batch and cannot
          // drift out of 0..1 as a plane with its own gradient could.
          ip.var[k] = {value * ip.rhw.base, value * ip.rhw.dx, value * ip.rhw.dy};
        }
        for (int k = swr::kVarTex; k < swr::kVarTex + 2; ++k) {
          // Base and both gradients are scaled together, which multiplies the coordinate by the
          // same factor at all pixels. The buffer was sized from varyingCount, so these writes
          // rely on the textured stage having its two coordinates counted there.
          ip.var[k].base *= c.coordinateScale;
          ip.var[k].dx *= c.coordinateScale;
          ip.var[k].dy *= c.coordinateScale;
        }
        swr::shadePixels(pixels, ip, batch);
        swr::shadePixels(generalPixels, ip, batch);
        ASSERT_TRUE(fast.color == general.color) << what << ", batch of " << batch.count;
      }
  }
}

}  // namespace
}  // namespace swr_test

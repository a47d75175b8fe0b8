// The pixel stage: texture-stage operations and arguments, sampling, alpha test, depth test,
// blending, fog and 16-bit targets, each read back from a small scene.
#include <squish.h>

#include "renderer_fixture.h"

namespace swr_test {
namespace {

// These serve both as A8R8G8B8 texels and as expected pixels. Their alpha is 0xFF, so an exact
// comparison also catches a lost or altered alpha.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// Shared scene for the pixel tests. Helpers and tests all edit the one state object, and a change
// stays in force for later draws of the same test. Googletest builds a new fixture for each
// TEST_F, so nothing carries over between tests. Depth testing starts off, so a test that needs it
// must enable it and attach a target with a depth buffer.
class PixelPipeline : public ::testing::Test {
 protected:
  PixelPipeline() : target(32, 32) {
    state = defaultState();
    state.renderState[D3DRS_ZENABLE] = FALSE;
    state.renderState[D3DRS_CULLMODE] = D3DCULL_NONE;
    target.attach(state);
  }
  // A 16x16 quad with one colour and uv 0..1; returns its centre pixel.
  uint32_t drawQuad(D3DCOLOR diffuse, D3DCOLOR specular = 0) {
    // The target is not cleared first. A pixel rejected by the alpha test, or a channel masked
    // off, therefore keeps what an earlier draw or fill left there, and callers that expect a
    // rejection fill the target beforehand.
    EXPECT_EQ(drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2,
                     quad(0, 0, 16, 16, diffuse, 0.5f, 0, 0, 1, 1, specular)),
              0);
    // Pixel (8, 8) is the middle of the quad, where uv is (0.5, 0.5), well away from the edges and
    // their fill rule.
    return target.pixel(8, 8);
  }
  // Replaces the operations and arguments of stage k but leaves its addressing, filter, LOD and
  // coordinate-index states as they were. Callers pass 0, which equals D3DTA_DIFFUSE, for an
  // argument that the chosen operation does not read.
  void setStage(int k, DWORD colorOp, DWORD c1, DWORD c2, DWORD alphaOp, DWORD a1, DWORD a2) {
    DWORD* ss = state.stageState[k];
    ss[D3DTSS_COLOROP] = colorOp;
    ss[D3DTSS_COLORARG1] = c1;
    ss[D3DTSS_COLORARG2] = c2;
    ss[D3DTSS_ALPHAOP] = alphaOp;
    ss[D3DTSS_ALPHAARG1] = a1;
    ss[D3DTSS_ALPHAARG2] = a2;
  }
  void bindSolidTexture(uint32_t texel) {
    // addArgb appends a mip level, as the mip tests rely on. Starting from an empty TestTexture
    // keeps the new texel at level 0 instead of adding it below the old levels.
    texture = TestTexture{};
    texture.addArgb(1, 1, {texel});
    state.textures[0] = &texture.texture;
  }
  swr::Renderer renderer{1};
  swr::PipelineState state;
  Target target;
  // The state holds a raw pointer to the texture inside this member, so it has to live as long as
  // the draws that use it. Assigning a new TestTexture keeps the address and changes the contents.
  TestTexture texture;
};

// One row of the stage 0 table. Colour and alpha have separate operations, and expected is the
// whole ARGB pixel, so both results are checked at once.
struct StageCase {
  const char* name;
  DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
  uint32_t expected;
};

// Texture 0x80402010 (alpha 0x80), diffuse 0xC0C08040, TFACTOR 0x40FF8000, specular 0x00102030.
TEST_F(PixelPipeline, TextureStageOperationsAndArgumentModifiers) {
  // Results are rounded after scaling: MODULATE4X red is 4 * 64 * 192 / 255 = 192.75, giving 0xC1.
  // ADDSIGNED2X subtracts half of 255, not 128: green is (32 + 128 - 127.5) * 2 = 65 = 0x41.
  // BLENDDIFFUSEALPHA weighs by 192/255, so red is 64 * 0.753 + 255 * 0.247 = 111 = 0x6F.
  // DOTPRODUCT3 writes its scalar to all four channels, so alpha is 0x5F even though the alpha
  // operation selects the texture's 0x80.
  const StageCase cases[] = {
      {"select texture", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0,
       0x80402010},
      {"select diffuse", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, 0, D3DTA_DIFFUSE,
       0xC0C08040},
      {"modulate rounds", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
       0x60301004},
      {"modulate2x", D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, 0x80602008},
      {"modulate4x saturates", D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0,
       0x80C14010},
      {"add saturates", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFFFFA050},
      {"addsigned2x", D3DTOP_ADDSIGNED2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0,
       0x80FF4100},
      {"subtract", D3DTOP_SUBTRACT, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, 0x80806030},
      {"blend diffuse alpha", D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
       0, 0x806F380C},
      {"blend texture alpha", D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
       0, 0x80805028},
      {"blend factor alpha", D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0,
       0x80A06834},
      {"modulatecolor addalpha", D3DTOP_MODULATECOLOR_ADDALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1,
       D3DTA_TEXTURE, 0, 0x80B09084},
      {"complement", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, 0, D3DTOP_SELECTARG1,
       D3DTA_TEXTURE | D3DTA_COMPLEMENT, 0, 0x7FBFDFEF},
      {"alpha replicate", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
       0, 0x80808080},
      {"both modifiers", D3DTOP_SELECTARG1, D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE | D3DTA_COMPLEMENT, 0,
       D3DTOP_SELECTARG1, D3DTA_TFACTOR, 0, 0x40BFBFBF},
      {"tfactor", D3DTOP_SELECTARG1, D3DTA_TFACTOR, 0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, 0, 0x40FF8000},
      {"specular argument", D3DTOP_ADD, D3DTA_SPECULAR, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, 0x80504040},
      {"dot product", D3DTOP_DOTPRODUCT3, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0,
       0x5F5F5F5F},
      {"alpha disabled keeps diffuse alpha", D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_DISABLE, D3DTA_TEXTURE, 0,
       0xC0402010},
  };
  bindSolidTexture(0x80402010);
  state.renderState[D3DRS_TEXTUREFACTOR] = 0x40FF8000;
  for (const StageCase& c : cases) {
    setStage(0, c.colorOp, c.colorArg1, c.colorArg2, c.alphaOp, c.alphaArg1, c.alphaArg2);
    // The specular colour should show up in the D3DTA_SPECULAR row alone. SPECULARENABLE is off in
    // the default state, so nothing is added after the stages in the other rows.
    EXPECT_EQ(drawQuad(0xC0C08040, 0x00102030), c.expected) << c.name << std::hex << " got " << target.pixel(8, 8);
  }
}

TEST_F(PixelPipeline, StageWithoutItsTextureOutputsItsInput) {
  // Stage 0 reads a texture that is not bound: the diffuse colour comes through, alpha included.
  EXPECT_EQ(drawQuad(0x80C08040), 0x80C08040u);
  // A later stage that reads a missing texture passes CURRENT through too.
  setStage(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, 0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, 0);
  // This factor differs from the diffuse colour 0x80C08040 in all four channels, so the pixel
  // tells whether stage 0's output or the diffuse colour came through.
  state.renderState[D3DRS_TEXTUREFACTOR] = 0x6000FF00;
  // The three operations together rule out a substitute texel. White would pass MODULATE and
  // transparent black would pass ADD, but neither passes all three; the stage has to hand CURRENT
  // on unchanged.
  for (DWORD op : {D3DTOP_SELECTARG1, D3DTOP_MODULATE, D3DTOP_ADD}) {
    setStage(1, op, D3DTA_TEXTURE, D3DTA_CURRENT, op, D3DTA_TEXTURE, D3DTA_CURRENT);
    EXPECT_EQ(drawQuad(0x80C08040), 0x6000FF00u) << op;
  }
  // With no texture argument the stage is live although no texture is bound, so it replaces stage
  // 0's factor with the diffuse colour.
  setStage(1, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0);
  EXPECT_EQ(drawQuad(0x80C08040), 0x80C08040u);
  // COLOROP DISABLE ends the cascade: stage 2 is never reached.
  setStage(1, D3DTOP_DISABLE, D3DTA_DIFFUSE, 0, D3DTOP_DISABLE, D3DTA_DIFFUSE, 0);
  // Stage 2 would bring the diffuse colour back if it ran, so getting stage 0's factor proves that
  // the cascade stopped at stage 1.
  setStage(2, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0);
  EXPECT_EQ(drawQuad(0x80C08040), 0x6000FF00u);
}

TEST_F(PixelPipeline, SpecularIsAddedAfterTheStagesOnlyWhenEnabled) {
  EXPECT_EQ(drawQuad(0xFF404040, 0xFF302010), 0xFF404040u);
  // No texture is bound, so stage 0 passes the diffuse colour and the sum is easy to follow: 0x40
  // + 0x30 = 0x70, 0x40 + 0x20 = 0x60, 0x40 + 0x10 = 0x50.
  state.renderState[D3DRS_SPECULARENABLE] = TRUE;
  EXPECT_EQ(drawQuad(0xFF404040, 0xFF302010), 0xFF706050u);
}

// 2x2 texture: red, green / blue, white; quad (0,0)-(16,16) with uv 0..2: pixel x samples texel
// coordinate x/4, so texel centres fall on x = 2, 6, 10, 14. Row 2 samples texel row 0.
TEST_F(PixelPipeline, AddressingAndFilteringOnATwoByTwoTexture) {
  texture.addArgb(2, 2, {kRed, kGreen, kBlue, kWhite});
  state.textures[0] = &texture.texture;
  setStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
  struct Case {
    DWORD address, filter;
    uint32_t row[16];
  };
  const uint32_t R = kRed, G = kGreen;
  // Point sampling takes the floor of x/4, so x = 4 is the first green pixel. MIRROR turns x = 12
  // (coordinate 3.0) into 1.0, still green, and x = 13 (3.25) into 0.75, red. LINEAR subtracts
  // half a texel first: x = 1 gives 0.25 - 0.5 = -0.25, which is a quarter of texel -1 and three
  // quarters of texel 0. WRAP finds green at texel -1, hence 0xFFBF4000; CLAMP finds red again.
  const Case cases[] = {
      {D3DTADDRESS_WRAP, D3DTEXF_POINT, {R, R, R, R, G, G, G, G, R, R, R, R, G, G, G, G}},
      {D3DTADDRESS_CLAMP, D3DTEXF_POINT, {R, R, R, R, G, G, G, G, G, G, G, G, G, G, G, G}},
      {D3DTADDRESS_MIRROR, D3DTEXF_POINT, {R, R, R, R, G, G, G, G, G, G, G, G, G, R, R, R}},
      {D3DTADDRESS_WRAP,
       D3DTEXF_LINEAR,
       {0xFF808000, 0xFFBF4000, R, 0xFFBF4000, 0xFF808000, 0xFF40BF00, G, 0xFF40BF00, 0xFF808000, 0xFFBF4000, R,
        0xFFBF4000, 0xFF808000, 0xFF40BF00, G, 0xFF40BF00}},
      {D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, {R, R, R, 0xFFBF4000, 0xFF808000, 0xFF40BF00, G, G, G, G, G, G, G, G, G, G}},
  };
  for (const Case& c : cases) {
    state.stageState[0][D3DTSS_ADDRESSU] = state.stageState[0][D3DTSS_ADDRESSV] = c.address;
    // Both filters are set so that the result does not hang on whether the sampler counts this
    // draw as magnified or minified.
    state.stageState[0][D3DTSS_MAGFILTER] = state.stageState[0][D3DTSS_MINFILTER] = c.filter;
    drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2, quad(0, 0, 16, 16, kWhite, 0.5f, 0, 0, 2, 2));
    // Row 2 lies at texel coordinate 0.5, the centre of texel row 0. LINEAR gives the row below no
    // weight there, so blue and white never enter the expected values.
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(target.pixel(x, 2), c.row[x])
          << c.address << "/" << c.filter << " x=" << x << std::hex << " got " << target.pixel(x, 2);
  }
  // BORDER: outside 0..1 the border colour.
  state.stageState[0][D3DTSS_ADDRESSU] = state.stageState[0][D3DTSS_ADDRESSV] = D3DTADDRESS_BORDER;
  // A quarter texel per pixel is magnification, so changing MAGFILTER is enough; MINFILTER still
  // holds LINEAR from the last case. With POINT, x = 2 (texel 0.5) reads pure red and x = 10
  // (texel 2.5) reads the pure border colour, with no blend of the two.
  state.stageState[0][D3DTSS_MAGFILTER] = D3DTEXF_POINT;
  state.stageState[0][D3DTSS_BORDERCOLOR] = 0xFF123456;
  drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2, quad(0, 0, 16, 16, kWhite, 0.5f, 0, 0, 2, 2));
  EXPECT_EQ(target.pixel(2, 2), kRed);
  EXPECT_EQ(target.pixel(10, 2), 0xFF123456u);
  // Half-pixel mapping: one texel per pixel with LINEAR.
  state.stageState[0][D3DTSS_ADDRESSU] = state.stageState[0][D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
  // Pixel centres sit at whole coordinates. The quad from -0.5 to 1.5 puts pixel 0 at u = 0.25,
  // which is texel coordinate 0.5, the exact centre of texel 0. LINEAR then gives that texel full
  // weight, and the four texels come out unblended.
  state.stageState[0][D3DTSS_MAGFILTER] = D3DTEXF_LINEAR;
  target.fill(0);
  drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2, quad(-0.5f, -0.5f, 1.5f, 1.5f, kWhite));
  EXPECT_EQ(target.pixel(0, 0), kRed);
  EXPECT_EQ(target.pixel(1, 0), kGreen);
  EXPECT_EQ(target.pixel(0, 1), kBlue);
  EXPECT_EQ(target.pixel(1, 1), kWhite);
}

// A coordinate far outside a large texture (-40000 or +40000 on 256 texels, beyond int range once
// in LINEAR's fixed point) samples the edge on its own side under CLAMP, and the border colour
// under BORDER, in 32-bit texels (the vector sampler) and 16-bit ones (the general sampler alike).
TEST_F(PixelPipeline, FarCoordinatesOnALargeTextureKeepToTheirSide) {
  // 40000 * 256 is 10,240,000 texels. With 256 fractional steps per texel that would be
  // 2,621,440,000, more than a signed 32-bit int can hold, so a clamp applied after the conversion
  // could land on the wrong side.
  constexpr int kSize = 256;
  std::vector<uint32_t> argb(kSize, kBlue);
  std::vector<uint16_t> rgb565(kSize, 0x001F);
  // Red and green mark the two ends and blue fills everything between, so a sample from the wrong
  // edge or from the interior is told apart by colour.
  argb.front() = kRed;
  argb.back() = kGreen;
  // The same red and green in 5-6-5 bits. Full and empty fields widen to 0xFF and 0, so both
  // formats share one set of expected pixels.
  rgb565.front() = 0xF800;
  rgb565.back() = 0x07E0;
  setStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
  state.stageState[0][D3DTSS_MAGFILTER] = state.stageState[0][D3DTSS_MINFILTER] = D3DTEXF_LINEAR;
  state.stageState[0][D3DTSS_BORDERCOLOR] = 0xFF123456;
  for (bool wide : {true, false}) {
    // The second pass needs an empty texture; otherwise the 16-bit image would be appended as a
    // further level under the 32-bit one.
    texture = TestTexture{};
    if (wide)
      texture.addArgb(kSize, 1, argb);
    else
      texture.addLevel(kSize, 1, D3DFMT_R5G6B5, kSize * 2, rgb565.data(), rgb565.size() * 2);
    state.textures[0] = &texture.texture;
    struct Case {
      DWORD address;
      float u;
      uint32_t expected;
    };
    const Case cases[] = {{D3DTADDRESS_CLAMP, -40000.0f, kRed},
                          {D3DTADDRESS_CLAMP, 40000.0f, kGreen},
                          {D3DTADDRESS_BORDER, -40000.0f, 0xFF123456}};
    for (const Case& c : cases) {
      state.stageState[0][D3DTSS_ADDRESSU] = state.stageState[0][D3DTSS_ADDRESSV] = c.address;
      // The same u goes to both ends of the quad, so the coordinate is constant over it and the
      // centre pixel samples exactly c.u.
      drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2,
             quad(0, 0, 16, 16, kWhite, 0.5f, c.u, 0.5f, c.u, 0.5f));
      EXPECT_EQ(target.pixel(8, 8), c.expected) << (wide ? "A8R8G8B8" : "R5G6B5") << " address " << c.address << " u "
                                                << c.u << std::hex << " got " << target.pixel(8, 8);
    }
  }
}

TEST_F(PixelPipeline, MissingCoordinateSetReadsTexelZero) {
  texture.addArgb(2, 2, {kRed, kGreen, kBlue, kWhite});
  state.textures[0] = &texture.texture;
  setStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
  // All corners carry uv (0.75, 0.75), which falls in texel (1, 1), white. The first draw confirms
  // that coordinate set 0 is being read.
  std::vector<ScreenVertex> q = quad(0, 0, 16, 16, kWhite, 0.5f, 0.75f, 0.75f, 0.75f, 0.75f);
  drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2, q);
  EXPECT_EQ(target.pixel(8, 8), kWhite);
  // ScreenVertex carries one coordinate pair, so set 1 does not exist in these vertices. The
  // coordinates then count as (0, 0) and select the red texel.
  state.stageState[0][D3DTSS_TEXCOORDINDEX] = 1;
  drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2, q);
  EXPECT_EQ(target.pixel(8, 8), kRed);
}

TEST_F(PixelPipeline, MipLevelFollowsTheTexelToPixelRatio) {
  // Levels 16x16 red, 8x8 green, 4x4 blue, 2x2 white, 1x1 black.
  const uint32_t colors[] = {kRed, kGreen, kBlue, kWhite, 0xFF000000};
  // Each pass appends the next smaller level. Sizes 16, 8, 4, 2 and 1 match the five colours, and
  // the integer halving of 1 to 0 ends the loop.
  for (int l = 0, size = 16; size >= 1; ++l, size /= 2)
    texture.addArgb(size, size, std::vector<uint32_t>(static_cast<size_t>(size) * size, colors[l]));
  state.textures[0] = &texture.texture;
  setStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
  // The quad is 16 pixels wide and level 0 is 16 texels wide, so running uv from 0 to t moves t
  // texels per pixel. Solid levels make the pixel's colour name the level that was sampled.
  auto drawWithTexels = [&](float texelsPerPixel) {
    drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2,
           quad(0, 0, 16, 16, kWhite, 0.5f, 0, 0, texelsPerPixel, texelsPerPixel));
    return target.pixel(8, 8);
  };
  // With MIPFILTER NONE the sampler stays on level 0 even at four texels per pixel, where POINT
  // picks level 2 below.
  state.stageState[0][D3DTSS_MIPFILTER] = D3DTEXF_NONE;
  EXPECT_EQ(drawWithTexels(4.0f), kRed);
  state.stageState[0][D3DTSS_MIPFILTER] = D3DTEXF_POINT;
  EXPECT_EQ(drawWithTexels(0.5f), kRed);  // magnified
  EXPECT_EQ(drawWithTexels(1.0f), kRed);
  EXPECT_EQ(drawWithTexels(2.0f), kGreen);  // one level down per doubling
  EXPECT_EQ(drawWithTexels(4.0f), kBlue);
  EXPECT_EQ(drawWithTexels(64.0f), 0xFF000000u);  // clamped to the last level
  // The bias state holds the bits of a float and is added to the level of detail: two texels per
  // pixel give level 1, plus 1 is level 2, blue. It must go back to 0 before the following checks.
  state.stageState[0][D3DTSS_MIPMAPLODBIAS] = floatBits(1.0f);
  EXPECT_EQ(drawWithTexels(2.0f), kBlue);
  state.stageState[0][D3DTSS_MIPMAPLODBIAS] = 0;
  state.stageState[0][D3DTSS_MAXMIPLEVEL] = 2;
  EXPECT_EQ(drawWithTexels(1.0f), kBlue);  // most detailed level allowed is 2
  state.stageState[0][D3DTSS_MAXMIPLEVEL] = 0;
  state.stageState[0][D3DTSS_MIPFILTER] = D3DTEXF_LINEAR;
  // 2^1.25 texels per pixel: rho^2 = 2^2.5, whose log2 taken piecewise linear (as the reference
  // takes it) is 2 + (2^0.5 - 1), a level of detail of 1.2071 (a quarter of the way on a smooth
  // log2). The fraction truncated to 1/256 weighs the next level 53/256: green 255 * 203 / 256
  // and blue 255 * 53 / 256, rounded.
  uint32_t blended = drawWithTexels(2.3784142f);
  // Red is absent from both blended levels, so green and blue show the two weights: 255 * 203 /
  // 256 = 202.2 and 255 * 53 / 256 = 52.8.
  EXPECT_EQ(static_cast<int>((blended >> 8) & 0xFF), 202);
  EXPECT_EQ(static_cast<int>(blended & 0xFF), 53);
}

// The level is chosen per 2x2 pixel quad. A 640x96 quad in perspective (rhw 1 on the left, 0.05
// on the right, u 0..8, v 0..3) over a 64x64 texture whose levels are solid colours: on row 0 the
// reference changes level at x = 198, 436, 556 and 616, always at a quad's left pixel (per pixel,
// the level changed at 555 and 615).
TEST(MipSelection, TheLevelIsChosenPerTwoByTwoQuad) {
  Target target(640, 96);
  swr::PipelineState state = defaultState();
  state.renderState[D3DRS_ZENABLE] = FALSE;
  // The triangles a, b, c and b, c, d below wind in opposite directions, so any culling would drop
  // one half of the quad.
  state.renderState[D3DRS_CULLMODE] = D3DCULL_NONE;
  TestTexture texture;
  // Each level stores its own number in the blue channel, so the low byte of a pixel is the level
  // it was read from.
  for (int level = 0, size = 64; size >= 1; ++level, size /= 2)
    texture.addArgb(size, size, std::vector<uint32_t>(static_cast<size_t>(size) * size, 0xFF000000u | level));
  state.textures[0] = &texture.texture;
  DWORD* ss = state.stageState[0];
  ss[D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
  ss[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
  // POINT in all three filters keeps neighbouring levels from mixing; a blended pixel would no
  // longer hold a whole level number.
  ss[D3DTSS_MINFILTER] = ss[D3DTSS_MAGFILTER] = ss[D3DTSS_MIPFILTER] = D3DTEXF_POINT;
  target.attach(state);
  swr::Renderer renderer(1);
  ScreenVertex a{0, 0, 0.5f, 1.0f, kWhite, 0, 0, 0}, b{640, 0, 0.5f, 0.05f, kWhite, 0, 8, 0};
  ScreenVertex c{0, 96, 0.5f, 1.0f, kWhite, 0, 0, 3}, d{640, 96, 0.5f, 0.05f, kWhite, 0, 8, 3};
  drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2, std::vector<ScreenVertex>{a, b, c, b, c, d});
  const struct {
    // Pairs of pixels on either side of each change. The right-hand one of each pair (198, 436,
    // 556, 616) is even, the left column of a 2x2 quad.
    int x;
    uint32_t level;
  } samples[] = {{197, 1}, {198, 2}, {435, 2}, {436, 3}, {555, 3}, {556, 4}, {615, 4}, {616, 5}};
  for (const auto& sample : samples) {
    EXPECT_EQ(target.pixel(sample.x, 0) & 0xFF, sample.level) << "x=" << sample.x;
    // Rows 0 and 1 belong to the same 2x2 quads, so the second row has to change level at the same
    // columns.
    EXPECT_EQ(target.pixel(sample.x, 1) & 0xFF, sample.level) << "x=" << sample.x << " second row";
  }
}

TEST_F(PixelPipeline, AlphaTestBoundaries) {
  state.renderState[D3DRS_ALPHATESTENABLE] = TRUE;
  state.renderState[D3DRS_ALPHAREF] = 0x80;
  setStage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0);
  struct Case {
    DWORD func;
    uint32_t alpha;
    bool drawn;
  };
  // The alphas lie at the reference and one step to either side, where a wrong comparison or an
  // off-by-one shows. NEVER and ALWAYS get the alphas that would mislead a test still looking at
  // the reference.
  const Case cases[] = {
      {D3DCMP_GREATEREQUAL, 0x80, true},  {D3DCMP_GREATEREQUAL, 0x7F, false}, {D3DCMP_GREATEREQUAL, 0x81, true},
      {D3DCMP_GREATEREQUAL, 0x00, false}, {D3DCMP_GREATER, 0x80, false},      {D3DCMP_GREATER, 0x81, true},
      {D3DCMP_LESS, 0x7F, true},          {D3DCMP_LESS, 0x80, false},         {D3DCMP_LESSEQUAL, 0x80, true},
      {D3DCMP_EQUAL, 0x80, true},         {D3DCMP_EQUAL, 0x81, false},        {D3DCMP_NOTEQUAL, 0x80, false},
      {D3DCMP_NEVER, 0xFF, false},        {D3DCMP_ALWAYS, 0x00, true},
  };
  for (const Case& c : cases) {
    state.renderState[D3DRS_ALPHAFUNC] = c.func;
    // A rejected pixel must read 0, so the last case's colour has to go. A drawn pixel with alpha
    // 0 still differs, because its colour bits are 0x336699.
    target.fill(0);
    uint32_t color = (c.alpha << 24) | 0x00336699;
    EXPECT_EQ(drawQuad(color), c.drawn ? color : 0u) << c.func << " alpha " << c.alpha;
  }
  // Only the low 8 bits of the reference count.
  state.renderState[D3DRS_ALPHAFUNC] = D3DCMP_GREATEREQUAL;
  // 0x180 & 0xFF is 0x80, which alpha 0x90 passes. Compared unmasked, 0x180 would be above any
  // 8-bit alpha and the quad would vanish.
  state.renderState[D3DRS_ALPHAREF] = 0x180;
  EXPECT_EQ(drawQuad(0x90336699), 0x90336699u);
}

// Alpha rising by 0.85 per pixel from 0 at x = 0 (pixel centres at whole coordinates): the test
// compares the unrounded alpha, so x = 150 (alpha 127.5) fails GREATEREQUAL 0x80 and x = 151
// (128.35) passes, as on the reference. Both the quad routine and the one-stage routine (taken for
// fog that changes no colour) are checked.
TEST(AlphaTest, ComparesTheUnroundedAlpha) {
  struct Case {
    DWORD func;
    int firstDrawn, lastDrawn;
  };
  // Rounding first would turn the 127.5 at x = 150 into 128, so GREATEREQUAL would start at 150
  // instead of 151 and LESS would end at 149.
  const Case cases[] = {
      {D3DCMP_GREATEREQUAL, 151, 299}, {D3DCMP_GREATER, 151, 299}, {D3DCMP_LESS, 0, 150}, {D3DCMP_LESSEQUAL, 0, 150}};
  for (bool fogged : {false, true}) {
    for (const Case& c : cases) {
      // A new target for each case relies on its pixels starting at 0, the value that the scan
      // below takes for undrawn.
      Target target(300, 4);
      swr::PipelineState state = defaultState();
      state.renderState[D3DRS_ZENABLE] = FALSE;
      state.renderState[D3DRS_CULLMODE] = D3DCULL_NONE;
      state.renderState[D3DRS_ALPHATESTENABLE] = TRUE;
      state.renderState[D3DRS_ALPHAREF] = 0x80;
      state.renderState[D3DRS_ALPHAFUNC] = c.func;
      state.stageState[0][D3DTSS_COLOROP] = state.stageState[0][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
      state.stageState[0][D3DTSS_COLORARG1] = state.stageState[0][D3DTSS_ALPHAARG1] = D3DTA_DIFFUSE;
      // The quad lies nearer than the fog start at 10, so the linear factor is clamped to 1 and
      // the colours stay the same. Fog is on just to take the other pixel routine.
      if (fogged) {
        state.renderState[D3DRS_FOGENABLE] = TRUE;
        state.renderState[D3DRS_FOGTABLEMODE] = D3DFOG_LINEAR;
        state.renderState[D3DRS_FOGSTART] = floatBits(10.0f);
        state.renderState[D3DRS_FOGEND] = floatBits(20.0f);
      }
      target.attach(state);
      swr::Renderer renderer(1);
      std::vector<ScreenVertex> strip = quad(0, 0, 300, 4, 0xFFFFFFFF);
      // The vertices at x = 0 keep white colour bits and lose their alpha. A drawn pixel with
      // alpha 0 is then 0x00FFFFFF, which the scan still counts as drawn.
      for (ScreenVertex& v : strip)
        if (v.x == 0) v.diffuse = 0x00FFFFFF;
      drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2, strip);
      int first = -1, last = -1;
      for (int x = 0; x < 300; ++x) {
        if (target.pixel(x, 2) == 0) continue;
        if (first < 0) first = x;
        last = x;
      }
      EXPECT_EQ(first, c.firstDrawn) << c.func << (fogged ? " one-stage" : " quads");
      EXPECT_EQ(last, c.lastDrawn) << c.func << (fogged ? " one-stage" : " quads");
    }
  }
}

TEST_F(PixelPipeline, DepthFunctionsAgainstAClearedBuffer) {
  // Attaching this target replaces the fixture's, which has no part in the test. The results must
  // therefore be read from deep, and drawQuad, which reads the fixture's target, cannot be used
  // here.
  Target deep(32, 32, D3DFMT_A8R8G8B8, D3DFMT_D16);
  deep.attach(state);
  state.renderState[D3DRS_ZENABLE] = TRUE;
  setStage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0);
  struct Case {
    DWORD func;
    float z;
    bool drawn;
  };
  // Depths at 0.5 and just off it. The EQUAL and LESSEQUAL rows at 0.5 hold only if the clear and
  // the draw convert 0.5 to the same 16-bit value.
  const Case cases[] = {
      {D3DCMP_LESS, 0.49f, true},        {D3DCMP_LESS, 0.5f, false},          {D3DCMP_LESSEQUAL, 0.5f, true},
      {D3DCMP_LESSEQUAL, 0.51f, false},  {D3DCMP_GREATER, 0.51f, true},       {D3DCMP_GREATER, 0.5f, false},
      {D3DCMP_GREATEREQUAL, 0.5f, true}, {D3DCMP_GREATEREQUAL, 0.49f, false}, {D3DCMP_EQUAL, 0.5f, true},
      {D3DCMP_EQUAL, 0.51f, false},      {D3DCMP_NOTEQUAL, 0.5f, false},      {D3DCMP_NOTEQUAL, 0.49f, true},
      {D3DCMP_NEVER, 0.0f, false},       {D3DCMP_ALWAYS, 1.0f, true},
  };
  for (const Case& c : cases) {
    // After the flags come colour, depth and stencil. Clearing for each case puts the depth back
    // to 0.5, which a drawn quad may have overwritten, and the colour back to 0, the value
    // expected for a rejected quad.
    renderer.clear(state, {0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0.5f, 0});
    state.renderState[D3DRS_ZFUNC] = c.func;
    drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2, quad(0, 0, 16, 16, kWhite, c.z));
    EXPECT_EQ(deep.pixel(8, 8), c.drawn ? kWhite : 0u) << c.func << " z " << c.z;
  }
  // Writing: the nearer quad wins whatever the order, and ZWRITEENABLE FALSE leaves depth alone.
  state.renderState[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  renderer.clear(state, {0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0});
  // The buffer is read straight after a clear here, with no draw in between, so the renderer is
  // told to finish first.
  renderer.finish();
  EXPECT_EQ(deep.depth16(8, 8), 0xFFFF);
  drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2, quad(0, 0, 16, 16, kRed, 0.25f));
  // Green at 0.75 fails LESSEQUAL against the stored 0.25 and must change neither colour nor
  // depth.
  drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2, quad(0, 0, 16, 16, kGreen, 0.75f));
  EXPECT_EQ(deep.pixel(8, 8), kRed);
  // 0.25 * 65535 = 16383.75 is stored as 16384, so depth is rounded; truncation would give 16383.
  EXPECT_EQ(deep.depth16(8, 8), 16384);
  state.renderState[D3DRS_ZWRITEENABLE] = FALSE;
  // Blue at 0.1 passes the test and reaches the colour buffer, while the stored depth stays that
  // of the red quad.
  drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2, quad(0, 0, 16, 16, kBlue, 0.1f));
  EXPECT_EQ(deep.pixel(8, 8), kBlue);
  EXPECT_EQ(deep.depth16(8, 8), 16384);
  // ZENABLE FALSE ignores the buffer.
  state.renderState[D3DRS_ZENABLE] = FALSE;
  // At 0.9 the quad would fail against the stored 0.25, so green shows that the comparison was
  // skipped.
  drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2, quad(0, 0, 16, 16, kGreen, 0.9f));
  EXPECT_EQ(deep.pixel(8, 8), kGreen);
}

TEST_F(PixelPipeline, DepthFormatsStoreDepthAboveStencil) {
  for (D3DFORMAT format : {D3DFMT_D24S8, D3DFMT_D32}) {
    Target deep(16, 16, D3DFMT_A8R8G8B8, format);
    deep.attach(state);
    state.renderState[D3DRS_ZENABLE] = TRUE;
    state.renderState[D3DRS_ZFUNC] = D3DCMP_LESS;
    // The stencil value 0x5A should still sit in the low byte of D24S8 after the draws, showing
    // that depth writes leave the stencil bits alone.
    renderer.clear(state, {0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0x5A});
    drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2, quad(0, 0, 8, 8, 0xFFFFFFFF, 0.5f));
    // Red at 0.75 has to lose to the stored 0.5, so the depth just written is also read back and
    // compared in this format.
    drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2, quad(0, 0, 8, 8, kRed, 0.75f));
    EXPECT_EQ(deep.pixel(4, 4), kWhite) << format;
    uint32_t stored;
    // Both formats take four bytes per pixel, so pixel (4, 4) of the 16-wide buffer starts at byte
    // (4 * 16 + 4) * 4 = 272. Depth 0.5 rounds up to 0x800000 in 24 bits and to 0x80000000 in 32.
    std::memcpy(&stored, deep.depth.data() + (4 * 16 + 4) * 4, 4);
    if (format == D3DFMT_D24S8)
      EXPECT_EQ(stored, (0x800000u << 8) | 0x5A);
    else
      EXPECT_EQ(stored, 0x80000000u);
  }
}

// One row of the blend table. The factors and the operation apply to colour and alpha alike, and
// expected covers all four channels.
struct BlendCase {
  const char* name;
  DWORD src, dest, op;
  uint32_t expected;
};

// Source 0x80FF8040 over destination 0x40204080 on an A8R8G8B8 target.
TEST_F(PixelPipeline, EveryBlendFactorAndOperation) {
  // SRCALPHA is 128/255, slightly over one half, so red is 255 * 0.502 + 32 * 0.498 = 144 = 0x90;
  // with the factors swapped it is 143 = 0x8F. SRCALPHASAT uses min(0x80, 0xFF - 0x40) = 0x80 for
  // colour and 1 for alpha. The BOTH factors replace the destination factor, so ZERO has no effect
  // there. MIN and MAX ignore both factors; otherwise the ZERO pairs would give 0.
  const BlendCase cases[] = {
      {"one zero", D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x80FF8040},
      {"zero one", D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLENDOP_ADD, 0x40204080},
      {"one one", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xC0FFC0C0},
      {"srcalpha invsrcalpha", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0x60906060},
      {"invsrcalpha srcalpha", D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, D3DBLENDOP_ADD, 0x608F6060},
      {"srccolor zero", D3DBLEND_SRCCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x40FF4010},
      {"invsrccolor one", D3DBLEND_INVSRCCOLOR, D3DBLEND_ONE, D3DBLENDOP_ADD, 0x802080B0},
      {"destalpha zero", D3DBLEND_DESTALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x20402010},
      {"invdestalpha zero", D3DBLEND_INVDESTALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x60BF6030},
      {"destcolor zero", D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x20202020},
      {"invdestcolor zero", D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x60DF6020},
      {"srcalphasat one", D3DBLEND_SRCALPHASAT, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x80804020},
      {"bothsrcalpha", D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x60906060},
      {"bothinvsrcalpha", D3DBLEND_BOTHINVSRCALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x608F6060},
      {"subtract", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT, 0x40DF4000},
      {"revsubtract", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0x00000040},
      {"min", D3DBLEND_ZERO, D3DBLEND_ZERO, D3DBLENDOP_MIN, 0x40204040},
      {"max", D3DBLEND_ZERO, D3DBLEND_ZERO, D3DBLENDOP_MAX, 0x80FF8080},
  };
  setStage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0);
  state.renderState[D3DRS_ALPHABLENDENABLE] = TRUE;
  for (const BlendCase& c : cases) {
    // Blending reads the destination, and the previous case has overwritten it, so it is restored
    // each time.
    target.fill(0x40204080);
    state.renderState[D3DRS_SRCBLEND] = c.src;
    state.renderState[D3DRS_DESTBLEND] = c.dest;
    state.renderState[D3DRS_BLENDOP] = c.op;
    EXPECT_EQ(drawQuad(0x80FF8040), c.expected) << c.name << std::hex << " got " << target.pixel(8, 8);
  }
}

TEST_F(PixelPipeline, ColorWriteEnableMasksChannels) {
  setStage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0);
  target.fill(0x11223344);
  // Alpha and red come from the draw (0xAA, 0xBB), while green and blue keep the 0x33 and 0x44
  // that were filled in.
  state.renderState[D3DRS_COLORWRITEENABLE] = D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_ALPHA;
  EXPECT_EQ(drawQuad(0xAABBCCDD), 0xAABB3344u);
}

// Lit untransformed quad at eye z = 5 (perspective zn 1, zf 100), fog colour blue, object white.
class Fog : public PixelPipeline {
 protected:
  // Runs after the PixelPipeline constructor and adds fog and a perspective projection to its
  // state. White objects under blue fog keep blue at 0xFF, so red and green show the fog factor
  // directly.
  Fog() {
    state.renderState[D3DRS_FOGENABLE] = TRUE;
    state.renderState[D3DRS_FOGCOLOR] = 0x000000FF;
    state.renderState[D3DRS_LIGHTING] = FALSE;
    setStage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0);
    D3DMATRIX& p = state.projection;
    p = D3DMATRIX{};
    p._11 = p._22 = 1.0f;
    // With these terms z' = (100 z - 100) / (99 z): 0 at z = 1, 1 at z = 100, and about 0.81 at z
    // = 5. _34 = 1 makes w the eye depth, which is the distance table fog uses under this
    // projection.
    p._33 = 100.0f / 99.0f;
    p._34 = 1.0f;
    p._43 = -100.0f / 99.0f;
  }
  uint32_t drawAtEyeDepth(float z) {
    struct V {
      float x, y, z;
      D3DCOLOR c;
    };
    // x and y reach from -z to z, so after division by w = z the quad spans -1 to 1 and covers the
    // centre pixel at any depth.
    std::vector<V> v{{-z, -z, z, kWhite}, {z, -z, z, kWhite}, {z, z, z, kWhite},
                     {-z, -z, z, kWhite}, {z, z, z, kWhite},  {-z, z, z, kWhite}};
    drawUP(renderer, state, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPT_TRIANGLELIST, 2, v);
    return target.pixel(16, 16);
  }
  // Sets both fog modes and the range together, so no mode is left over from an earlier call.
  // Start and end are stored as float bits. Tests also pass the exponential modes here, for which
  // the density is set separately.
  void linear(DWORD table, DWORD vertex, float start, float end) {
    state.renderState[D3DRS_FOGTABLEMODE] = table;
    state.renderState[D3DRS_FOGVERTEXMODE] = vertex;
    state.renderState[D3DRS_FOGSTART] = floatBits(start);
    state.renderState[D3DRS_FOGEND] = floatBits(end);
  }
};

TEST_F(Fog, LinearFogAtStartMiddleAndEnd) {
  for (DWORD table : {D3DFOG_LINEAR, D3DFOG_NONE}) {
    // Exactly one of the two modes is on in each pass, and both must give the same pixels: the
    // factor is (end - 5) / (end - start), so 0..20 gives 0.75 and 255 * 0.75 = 0xBF.
    DWORD vertex = table == D3DFOG_NONE ? D3DFOG_LINEAR : D3DFOG_NONE;
    linear(table, vertex, 5, 15);
    EXPECT_EQ(drawAtEyeDepth(5), 0xFFFFFFFFu) << table;  // at start: no fog
    linear(table, vertex, 0, 10);
    EXPECT_EQ(drawAtEyeDepth(5), 0xFF8080FFu) << table;  // middle
    linear(table, vertex, 0, 20);
    EXPECT_EQ(drawAtEyeDepth(5), 0xFFBFBFFFu) << table;
    linear(table, vertex, 0, 5);
    EXPECT_EQ(drawAtEyeDepth(5), 0xFF0000FFu) << table;  // at end: all fog
  }
  // No mode at all: the factor is the specular alpha, 0 for these vertices.
  linear(D3DFOG_NONE, D3DFOG_NONE, 0, 10);
  EXPECT_EQ(drawAtEyeDepth(5), 0xFF0000FFu);
}

TEST_F(Fog, TableFogIsDepthBasedWithoutAWFriendlyProjection) {
  // Identity leaves w at 1 for all vertices, so w no longer carries the eye depth and table fog
  // falls back to z' = 0.01 * 5 = 0.05. The factor is 0.95, and 255 * 0.95 = 242 = 0xF2.
  state.projection = identityMatrix();
  state.projection._33 = 0.01f;
  state.projection._44 = 1.0f;
  linear(D3DFOG_LINEAR, D3DFOG_NONE, 0, 1);
  EXPECT_EQ(drawAtEyeDepth(5), 0xFFF2F2FFu);  // z' = 0.05
  // Table fog gives (10 - 0.05) / 10 = 0.995, or 0xFE. Vertex fog at eye depth 5 would give one
  // half, 0x80, so the pixel shows which mode was applied.
  linear(D3DFOG_LINEAR, D3DFOG_LINEAR, 0, 10);
  EXPECT_EQ(drawAtEyeDepth(5), 0xFFFEFEFFu);  // table wins over vertex fog
}

TEST_F(Fog, PretransformedVerticesFogBySpecularAlphaOrDepth) {
  linear(D3DFOG_NONE, D3DFOG_LINEAR, 0, 10);
  std::vector<ScreenVertex> q = quad(0, 0, 32, 32, kWhite, 0.5f, 0, 0, 1, 1, 0x40000000);
  // rhw 0.2 means w = 5, far from the depth 0.5, so that fog by w and fog by z give different
  // pixels. The first draw must ignore both: its factor is the specular alpha, 0x40, where w over
  // 0..10 would give 0x80.
  for (auto& v : q) v.rhw = 0.2f;
  drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2, q);
  EXPECT_EQ(target.pixel(16, 16), 0xFF4040FFu);
  // Depth 0.5 over 0..1 gives half fog. Measured by w = 5 the quad would lie past the end and be
  // pure blue.
  linear(D3DFOG_LINEAR, D3DFOG_NONE, 0, 1);
  drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2, q);
  EXPECT_EQ(target.pixel(16, 16), 0xFF8080FFu);
  linear(D3DFOG_EXP, D3DFOG_NONE, 0, 1);
  // Density 2 times depth 0.5 is 1, so EXP and EXP2 agree: 255 * e^-1 = 93.8, which is 0x5E.
  state.renderState[D3DRS_FOGDENSITY] = floatBits(2.0f);
  drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2, q);
  EXPECT_EQ(target.pixel(16, 16), 0xFF5E5EFFu);  // e^-1
  linear(D3DFOG_EXP2, D3DFOG_NONE, 0, 1);
  drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2, q);
  EXPECT_EQ(target.pixel(16, 16), 0xFF5E5EFFu);  // e^-(1^2)
}

TEST(SixteenBitTarget, DrawnColoursTruncateAndClearsRound) {
  struct Case {
    D3DCOLOR color;
    uint16_t cleared, drawn;
  };
  // For 0x0D a clear rounds 13 * 31 / 255 = 1.58 to 2 and 13 * 63 / 255 = 3.2 to 3, giving 0x1062.
  // A draw drops the low bits, 13 >> 3 = 1 and 13 >> 2 = 3, giving 0x0861. Full and empty channels
  // agree both ways.
  const Case cases[] = {
      {0x00808080, 0x8410, 0x8410}, {0x007F7F7F, 0x7BEF, 0x7BEF}, {0x000D0D0D, 0x1062, 0x0861},
      {0x00050505, 0x0821, 0x0020}, {0x00030303, 0x0020, 0x0000}, {0x00FBFBFB, 0xFFDF, 0xFFDF},
      {0x00FF0000, 0xF800, 0xF800}, {0x0000FF00, 0x07E0, 0x07E0}, {0x000000FF, 0x001F, 0x001F},
  };
  Target target(8, 8, D3DFMT_R5G6B5);
  swr::PipelineState state = defaultState();
  state.renderState[D3DRS_ZENABLE] = FALSE;
  state.renderState[D3DRS_LIGHTING] = FALSE;
  target.attach(state);
  swr::Renderer renderer(1);
  for (const Case& c : cases) {
    renderer.clear(state, {0, nullptr, D3DCLEAR_TARGET, c.color, 1.0f, 0});
    // The cleared value is checked before the draw covers the same pixel, so the clear has to be
    // complete at this point.
    renderer.finish();
    EXPECT_EQ(target.pixel16(0, 0), c.cleared) << std::hex << c.color;
    drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2, quad(0, 0, 8, 8, c.color | 0xFF000000));
    EXPECT_EQ(target.pixel16(0, 0), c.drawn) << std::hex << c.color;
  }
  // Blending reads the 16-bit destination back widened.
  state.renderState[D3DRS_ALPHABLENDENABLE] = TRUE;
  // Factors ZERO and ONE keep the destination and discard the green source. Red has to survive
  // being widened to 8 bits per channel and packed again without a change.
  state.renderState[D3DRS_SRCBLEND] = D3DBLEND_ZERO;
  state.renderState[D3DRS_DESTBLEND] = D3DBLEND_ONE;
  renderer.clear(state, {0, nullptr, D3DCLEAR_TARGET, 0x00FF0000, 1.0f, 0});
  drawUP(renderer, state, kScreenFvf, D3DPT_TRIANGLELIST, 2, quad(0, 0, 8, 8, 0xFF00FF00));
  EXPECT_EQ(target.pixel16(3, 3), 0xF800);
}

TEST_F(PixelPipeline, TexelFormatsDecodeToTheirDocumentedColours) {
  struct Case {
    D3DFORMAT format;
    uint32_t raw;
    uint32_t expected;
  };
  // Narrow fields are stretched to 8 bits: the nibbles of 0x8F40 become 88, FF, 44, 00, and a
  // 5-bit 1 becomes 8. Formats without alpha read as opaque, A8 supplies black, and the L formats
  // copy the luminance to red, green and blue.
  const Case cases[] = {
      {D3DFMT_R5G6B5, 0xF81F, 0xFFFF00FF},   {D3DFMT_X1R5G5B5, 0x0421, 0xFF080808},
      {D3DFMT_A1R5G5B5, 0x7C00, 0x00FF0000}, {D3DFMT_A1R5G5B5, 0x83E0, 0xFF00FF00},
      {D3DFMT_A4R4G4B4, 0x8F40, 0x88FF4400}, {D3DFMT_X8R8G8B8, 0x00123456, 0xFF123456},
      {D3DFMT_A8, 0x7F, 0x7F000000},         {D3DFMT_L8, 0x40, 0xFF404040},
      {D3DFMT_A8L8, 0x80C0, 0x80C0C0C0},
  };
  setStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
  for (const Case& c : cases) {
    texture = TestTexture{};
    // Bytes per texel, which for a 1x1 image is also the pitch and the data size. The upload
    // starts at the first byte of raw, so the narrow formats depend on a little-endian host, where
    // the low bytes come first.
    int bytes = c.format == D3DFMT_X8R8G8B8 ? 4 : (c.format == D3DFMT_A8 || c.format == D3DFMT_L8) ? 1 : 2;
    texture.addLevel(1, 1, c.format, bytes, &c.raw, bytes);
    state.textures[0] = &texture.texture;
    EXPECT_EQ(drawQuad(kWhite), c.expected) << c.format;
  }
  // P8 through the palette, alpha from peFlags.
  std::vector<PALETTEENTRY> palette(256, PALETTEENTRY{0, 0, 0, 0});
  // The entry's order is red, green, blue, flags, so the flags value 0x80 ends up as the alpha of
  // the expected pixel.
  palette[7] = {0x10, 0x20, 0x30, 0x80};
  uint8_t index = 7;
  texture = TestTexture{};
  texture.addLevel(1, 1, D3DFMT_P8, 1, &index, 1);
  // The texture takes a raw pointer, so the palette vector must stay alive until the draw is done.
  // It is set after the reset above, which would otherwise discard it.
  texture.texture.palette = palette.data();
  state.textures[0] = &texture.texture;
  EXPECT_EQ(drawQuad(kWhite), 0x80102030u);
}

TEST_F(PixelPipeline, Dxt1PunchThroughAlphaAndDxt5) {
  // A 4x4 image: left half opaque red, right half transparent; compressed with libsquish.
  std::vector<uint8_t> rgba(4 * 4 * 4);
  for (int i = 0; i < 16; ++i) {
    // The columns split two and two, so the 16-pixel quad shows texels 0 and 1 on its left half
    // and 2 and 3 on its right.
    bool left = (i % 4) < 2;
    uint8_t* p = &rgba[i * 4];
    p[0] = left ? 255 : 0;
    p[1] = 0;
    p[2] = 0;
    p[3] = left ? 255 : 0;
  }
  uint8_t block[8];
  // Weighting by alpha keeps the transparent black texels from pulling the colour endpoints away
  // from red, so the opaque half can decode to exactly kRed.
  squish::Compress(rgba.data(), block, squish::kDxt1 | squish::kWeightColourByAlpha);
  texture.addLevel(4, 4, D3DFMT_DXT1, 8, block, 8);
  state.textures[0] = &texture.texture;
  setStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
  state.renderState[D3DRS_ALPHATESTENABLE] = TRUE;
  state.renderState[D3DRS_ALPHAFUNC] = D3DCMP_GREATEREQUAL;
  // With a reference of 1, alpha 0 alone is rejected. The green fill below then shows through
  // wherever the block decodes to transparent.
  state.renderState[D3DRS_ALPHAREF] = 1;
  target.fill(0xFF00FF00);
  drawQuad(kWhite);
  EXPECT_EQ(target.pixel(2, 8), kRed);
  EXPECT_EQ(target.pixel(13, 8), 0xFF00FF00u);  // transparent texels dropped

  uint8_t block5[16];
  // Only the alpha bytes change. Two distinct values, 255 and 0x40, fit the two alpha endpoints of
  // a DXT5 block, so 0x40 can come back exactly.
  for (int i = 0; i < 16; ++i) rgba[i * 4 + 3] = static_cast<uint8_t>(i % 4 < 2 ? 255 : 0x40);
  squish::Compress(rgba.data(), block5, squish::kDxt5);
  texture = TestTexture{};
  texture.addLevel(4, 4, D3DFMT_DXT5, 16, block5, 16);
  state.textures[0] = &texture.texture;
  // With the alpha test off, the translucent right half is written as well and its stored alpha
  // can be read from the target.
  state.renderState[D3DRS_ALPHATESTENABLE] = FALSE;
  drawQuad(kWhite);
  EXPECT_EQ(target.pixel(2, 8), kRed);
  EXPECT_EQ(target.pixel(13, 8) >> 24, 0x40u);
}

}  // namespace
}  // namespace swr_test

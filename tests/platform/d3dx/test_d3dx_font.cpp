// ID3DXFont and ID3DXRenderToSurface on the Direct3D 8 stand-in: measured rectangles, coverage
// left in the alpha of an A8R8G8B8 surface and grey on a 16-bit one, and no default-pool
// resource kept between scenes.
#include <windows.h>

#include "device_fixture.h"

namespace {

// Draws text with a 20-unit GDI font through ID3DXFont and checks both the measured rectangles and
// the pixels that land in a texture. The main path opens a render-to-surface scene on a managed
// texture, measures and draws inside it, ends the scene and then locks the texture to read the
// result. Further tests follow the render target through a scene, to see that contents are carried
// in and out and that the previous target comes back, and check that creation rejects bad
// arguments.
class D3DXFontTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    LOGFONTA logFont{};
    // A positive lfHeight asks GDI for the cell height rather than the character height, which is
    // why the measured line is later compared with 20.
    logFont.lfHeight = 20;
    logFont.lfQuality = PROOF_QUALITY;
    std::strcpy(logFont.lfFaceName, "Stencil");
    gdiFont = CreateFontIndirectA(&logFont);
    ASSERT_NE(gdiFont, nullptr);
    ASSERT_EQ(D3DXCreateFont(device_, gdiFont, &font), D3D_OK);
  }
  void TearDown() override {
    // The D3DX font goes first because it was built from gdiFont, and both go before the base
    // class releases the device.
    if (font) font->Release();
    DeleteObject(gdiFont);
    DeviceTest::TearDown();
  }

  // Starts from an empty rectangle at the given corner. DT_CALCRECT makes DrawTextA extend it to
  // fit the text without drawing, so right - left is the width and bottom - top the height.
  RECT measure(const char* text, LONG left = 0, LONG top = 0) {
    RECT rect{left, top, left, top};
    font->DrawTextA(text, -1, &rect, DT_CALCRECT | DT_SINGLELINE | DT_RTLREADING, 0xFFFFFFFF);
    return rect;
  }

  // Renders `text` into level 0 of a managed texture through a render-to-surface scene and
  // reads the texels back.
  std::vector<uint32_t> renderIntoTexture(D3DFORMAT format, const char* text, UINT edge = 64) {
    IDirect3DTexture8* t = texture(edge, edge, 1, format, D3DPOOL_MANAGED);
    IDirect3DSurface8* s = level(t, 0);
    ID3DXRenderToSurface* rts = nullptr;
    EXPECT_EQ(D3DXCreateRenderToSurface(device_, edge, edge, format, FALSE, D3DFMT_UNKNOWN, &rts), D3D_OK);
    const D3DVIEWPORT8 viewport = {0, 0, edge, edge, 0.0f, 1.0f};
    EXPECT_EQ(rts->BeginScene(s, &viewport), D3D_OK);
    // Nothing may be drawn into an open scene from outside it.
    EXPECT_EQ(rts->BeginScene(s, &viewport), D3DERR_INVALIDCALL);
    // The text is offset to (2, 3) so that a test can call measure with the same corner and get
    // the extent the ink must stay inside.
    RECT rect = measure(text, 2, 3);
    font->Begin();
    EXPECT_GT(font->DrawTextA(text, -1, &rect, DT_SINGLELINE | DT_RTLREADING, 0xFFFFFFFF), 0);
    font->End();
    EXPECT_EQ(rts->EndScene(), D3D_OK);
    rts->Release();
    // Read after EndScene and Release, so misuse of the device during the closing steps is caught
    // as well.
    EXPECT_TRUE(d3d8test::violations().empty());

    std::vector<uint32_t> texels;
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(s->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Any format other than A8R8G8B8 is read as two bytes per texel, so this helper suits 16-bit
    // formats only. Their words end up in the low half of each returned value.
    const UINT bytes = format == D3DFMT_A8R8G8B8 ? 4 : 2;
    for (UINT y = 0; y < edge; ++y)
      for (UINT x = 0; x < edge; ++x) {
        const uint8_t* p = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * bytes;
        texels.push_back(bytes == 4 ? *reinterpret_cast<const uint32_t*>(p) : *reinterpret_cast<const uint16_t*>(p));
      }
    s->UnlockRect();
    return texels;
  }

  HFONT gdiFont = nullptr;
  ID3DXFont* font = nullptr;
};

TEST_F(D3DXFontTest, CalcRectKeepsTheCornerAndGivesAdvanceAndLineHeight) {
  const RECT ww = measure("WW", 5, 7);
  const RECT ii = measure("ii", 5, 7);
  EXPECT_EQ(ww.left, 5);
  EXPECT_EQ(ww.top, 7);
  EXPECT_GT(ww.right - ww.left, ii.right - ii.left);
  EXPECT_GT(ii.right, ii.left);
  EXPECT_NEAR(ww.bottom - ww.top, 20, 1);
  // Empty text leaves the rectangle with no width, so right stays at the starting 0.
  EXPECT_EQ(measure("").right, 0);

  // The wide form measures alike, and lines stack without DT_SINGLELINE.
  const WCHAR wide[] = {u'W', u'W', 0};
  RECT rect{0, 0, 0, 0};
  const INT height = font->DrawTextW(wide, -1, &rect, DT_CALCRECT, 0xFFFFFFFF);
  // This rectangle starts at 0 and ww started at 5, so its right edge is compared with the width
  // of ww and not with ww.right.
  EXPECT_EQ(rect.right, ww.right - ww.left);
  EXPECT_EQ(height, rect.bottom);
  RECT twoLines{0, 0, 0, 0};
  font->DrawTextA("W\nW", -1, &twoLines, DT_CALCRECT, 0xFFFFFFFF);
  EXPECT_EQ(twoLines.bottom, 2 * rect.bottom);
}

TEST_F(D3DXFontTest, CoverageLandsInTheAlphaOfA8R8G8B8AsGreyAlpha) {
  const std::vector<uint32_t> texels = renderIntoTexture(D3DFMT_A8R8G8B8, "H");
  const RECT extent = measure("H", 2, 3);
  int inked = 0;
  for (UINT y = 0; y < 64; ++y)
    for (UINT x = 0; x < 64; ++x) {
      const uint32_t t = texels[y * 64 + x];
      const uint32_t a = t >> 24;
      // Multiplying by 0x01010101 repeats the alpha byte in all four channels: a = 0x80 gives
      // 0x80808080. The colour therefore has to equal the coverage, and uncovered texels must be
      // zero throughout.
      EXPECT_EQ(t, a * 0x01010101u) << x << "," << y;  // (c, c, c, c)
      if (a == 0) continue;
      ++inked;
      EXPECT_GE(static_cast<LONG>(x), extent.left);
      // Right and bottom are exclusive, as usual for a RECT.
      EXPECT_LT(static_cast<LONG>(x), extent.right);
      EXPECT_GE(static_cast<LONG>(y), extent.top);
      EXPECT_LT(static_cast<LONG>(y), extent.bottom);
    }
  EXPECT_GT(inked, 10);
  // Full coverage reaches opaque white.
  EXPECT_NE(std::find(texels.begin(), texels.end(), 0xFFFFFFFFu), texels.end());
}

TEST_F(D3DXFontTest, SixteenBitTargetsGetGreyCoverage) {
  const std::vector<uint32_t> texels = renderIntoTexture(D3DFMT_R5G6B5, "H");
  EXPECT_NE(std::find(texels.begin(), texels.end(), 0xFFFFu), texels.end());
  for (uint32_t t : texels) {
    // Splits the 5:6:5 word. Green has one bit more, so it is halved before the comparison: white
    // gives 31, 63, 31 and 63 / 2 = 31. The tolerance of 1 covers rounding between the two widths.
    const uint32_t red = t >> 11, green = (t >> 5) & 63, blue = t & 31;
    EXPECT_EQ(red, blue);
    EXPECT_NEAR(static_cast<int>(green) / 2, static_cast<int>(red), 1);
  }
}

TEST_F(D3DXFontTest, SceneContentsPersistAndNoDefaultPoolResourceOutlivesAScene) {
  IDirect3DTexture8* t = texture(32, 32, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  IDirect3DSurface8* s = level(t, 0);
  setTexels(s, std::vector<D3DCOLOR>(32 * 32, 0x12345678u));
  ID3DXRenderToSurface* rts = nullptr;
  ASSERT_EQ(D3DXCreateRenderToSurface(device_, 32, 32, D3DFMT_A8R8G8B8, FALSE, D3DFMT_UNKNOWN, &rts), D3D_OK);
  IDirect3DSurface8* before = nullptr;
  // GetRenderTarget adds a reference, so before, inside and after are each released by hand.
  device_->GetRenderTarget(&before);
  ASSERT_EQ(rts->BeginScene(s, nullptr), D3D_OK);
  IDirect3DSurface8* inside = nullptr;
  device_->GetRenderTarget(&inside);
  // The scene draws into a surface other than the old target, yet the first texel already shows
  // the texture's 0x12345678, so BeginScene has to carry the contents over.
  EXPECT_NE(inside, before);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(inside->LockRect(&locked, nullptr, 0), D3D_OK);
  EXPECT_EQ(*static_cast<uint32_t*>(locked.pBits), 0x12345678u);
  *static_cast<uint32_t*>(locked.pBits) = 0xCAFEF00Du;
  inside->UnlockRect();
  inside->Release();
  ASSERT_EQ(rts->EndScene(), D3D_OK);
  IDirect3DSurface8* after = nullptr;
  device_->GetRenderTarget(&after);
  EXPECT_EQ(after, before);
  after->Release();
  before->Release();
  ASSERT_EQ(s->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  // The texel changed during the scene has come back to the texture, and its untouched neighbour
  // kept the old value.
  EXPECT_EQ(static_cast<uint32_t*>(locked.pBits)[0], 0xCAFEF00Du);
  EXPECT_EQ(static_cast<uint32_t*>(locked.pBits)[1], 0x12345678u);
  s->UnlockRect();
  // Checked while rts is still alive, so the object itself may not hold on to a default-pool
  // resource between scenes.
  EXPECT_TRUE(d3d8test::liveDefaultPoolResources().empty());
  // A surface of another size is refused.
  EXPECT_EQ(rts->BeginScene(surface(D3DFMT_A8R8G8B8, 16, 16), nullptr), D3DERR_INVALIDCALL);
  rts->Release();
}

TEST_F(D3DXFontTest, CreationRefusesMissingArguments) {
  ID3DXFont* other = nullptr;
  EXPECT_EQ(D3DXCreateFont(device_, nullptr, &other), D3DERR_INVALIDCALL);
  EXPECT_EQ(other, nullptr);
  ID3DXRenderToSurface* rts = nullptr;
  // A width of zero is refused, and the output pointer must stay null.
  EXPECT_EQ(D3DXCreateRenderToSurface(device_, 0, 16, D3DFMT_A8R8G8B8, FALSE, D3DFMT_UNKNOWN, &rts),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(rts, nullptr);
}

}  // namespace

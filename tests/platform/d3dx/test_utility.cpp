// Result-code names and vertex sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "d3dx8.h"

namespace {

// The text is copied into the returned string before the local buffer goes away. The check is an
// EXPECT because ASSERT cannot be used in a function that returns a value.
std::string errorString(HRESULT hr) {
  char buffer[128];
  EXPECT_EQ(D3DXGetErrorStringA(hr, buffer, sizeof buffer), D3D_OK);
  return buffer;
}

TEST(ErrorString, NamesEachCode) {
  struct Case {
    HRESULT code;
    const char* name;
  };
  const Case cases[] = {
      {D3D_OK, "D3D_OK"},
      {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
      {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
      {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
      {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
      {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
      {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR"},
      {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT"},
      {D3DERR_UNSUPPORTEDCOLOROPERATION, "D3DERR_UNSUPPORTEDCOLOROPERATION"},
      {D3DERR_TOOMANYOPERATIONS, "D3DERR_TOOMANYOPERATIONS"},
      {D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA"},
      {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorString(c.code), c.name);
  // Comparing names alone would not notice a wrong constant, so two values are pinned as numbers;
  // the low words are 2156 and 380.
  EXPECT_EQ(D3DERR_INVALIDCALL, HRESULT(0x8876086C));
  EXPECT_EQ(D3DERR_OUTOFVIDEOMEMORY, HRESULT(0x8876017C));
}

TEST(ErrorString, UnknownCodesShareOneText) {
  EXPECT_EQ(errorString(HRESULT(0x80041234)), "Unknown error");
  EXPECT_EQ(errorString(HRESULT(0x88760001)), "Unknown error");
}

TEST(ErrorString, StaysTerminatedWithinTheBuffer) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  // A size of 5 leaves room for four characters and the terminator. The filler at index 5 shows
  // that nothing is written past the stated size, even though the array is longer.
  EXPECT_EQ(D3DXGetErrorStringA(D3DERR_INVALIDCALL, buffer, 5), D3D_OK);
  EXPECT_STREQ(buffer, "D3DE");
  EXPECT_EQ(buffer[5], 'x');

  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(D3DXGetErrorStringA(D3DERR_INVALIDCALL, buffer, 1), D3D_OK);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], 'x');

  std::memset(buffer, 'x', sizeof buffer);
  // With size 0 there is no room even for the terminator, so the call succeeds and writes nothing.
  EXPECT_EQ(D3DXGetErrorStringA(D3DERR_INVALIDCALL, buffer, 0), D3D_OK);
  EXPECT_EQ(buffer[0], 'x');

  EXPECT_EQ(D3DXGetErrorStringA(D3DERR_INVALIDCALL, nullptr, 16), D3DERR_INVALIDCALL);
}

TEST(VertexSize, DecodesEveryPartOfTheFormat) {
  struct Case {
    DWORD fvf;
    UINT bytes;
  };
  // Sizes add up by part: 0x152 is 12 + 12 + 4 + 8 = 36. XYZB5 is 12 bytes of position and 5 * 4
  // of blend data, and a packed last beta still takes 4. Texture coordinates default to two
  // floats, so TEX8 is 12 + 8 * 8 = 76, while sizes 1 and 4 give 12 + 4 + 16 = 32.
  const Case cases[] = {
      {0x152, 36},  // XYZ | NORMAL | DIFFUSE | TEX1
      {0x1C4, 32},  // XYZRHW | DIFFUSE | SPECULAR | TEX1
      {0x3C4, 48},  // XYZRHW | DIFFUSE | SPECULAR | TEX3
      {0, 0},
      {D3DFVF_XYZB3 | D3DFVF_NORMAL, 36},
      {D3DFVF_XYZB5 | D3DFVF_LASTBETA_UBYTE4, 32},
      {D3DFVF_XYZ | D3DFVF_PSIZE, 16},
      {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE1(0) | D3DFVF_TEXCOORDSIZE4(1), 32},
      {D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0), 24},
      {D3DFVF_XYZ | D3DFVF_TEX8, 76},
  };
  for (const Case& c : cases) EXPECT_EQ(D3DXGetFVFVertexSize(c.fvf), c.bytes) << std::hex << c.fvf;
}

TEST(Constants, HaveTheDocumentedValues) {
  EXPECT_EQ(D3DX_DEFAULT, 0xFFFFFFFFu);
  EXPECT_EQ(D3DX_FILTER_NONE, 1);
  EXPECT_EQ(D3DX_FILTER_POINT, 2);
  EXPECT_EQ(D3DX_FILTER_LINEAR, 3);
  EXPECT_EQ(D3DX_FILTER_TRIANGLE, 4);
  EXPECT_EQ(D3DX_FILTER_BOX, 5);
  // The mirror and dither flags are single bits above the low word, so they can be combined with a
  // filter, whose values 1 to 5 are plain numbers and not bits.
  EXPECT_EQ(D3DX_FILTER_MIRROR_U, 0x10000);
  EXPECT_EQ(D3DX_FILTER_MIRROR_V, 0x20000);
  EXPECT_EQ(D3DX_FILTER_MIRROR_W, 0x40000);
  EXPECT_EQ(D3DX_FILTER_DITHER, 0x80000);
}

}  // namespace

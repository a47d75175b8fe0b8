// The driver's device texture: formats, loading, creation, compression,
// mip-maps, palettes and render targets, observed in the Direct3D textures
// and in drawn pixels.
#include <d3dx8.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kwD3D8Device.h"
#include "kwD3D8Image.h"
#include "kwD3D8Texture.h"
#include "kwD3D8Window.h"
#include "kwImageFile.h"
#include "kwTexture.h"
#include "test_display_fixture.h"

namespace {

const kwCColour kRed(255, 0, 0, 255);
const kwCColour kGreen(0, 255, 0, 255);
const kwCColour kBlue(0, 0, 255, 255);
const kwCColour kWhite(255, 255, 255, 255);

struct TexturedVertex {
  // The order of the fields is fixed by the vertex format below: position with rhw, then diffuse,
  // then one pair of texture coordinates.
  float x, y, z, rhw;
  D3DCOLOR diffuse;
  float u, v;
};
// D3DFVF_XYZRHW marks the positions as already transformed, so x and y are screen pixels and no
// matrices have to be set.
constexpr DWORD kTexturedFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class TextureTest : public DriverDeviceTest {
 protected:
  void SetUp() override {
    DriverDeviceTest::SetUp();
    initialiseWindowed();
  }

  void TearDown() override {
    // These switches are shared by all tests, so each goes back to its usual value here, also when
    // a test stopped early at a failed assertion.
    kwCTexture::useCompressed = false;
    kwCTexture::maxPallete = 256;
    adapters[0].textureDepth = 32;
    // The engine destroys its textures; the driver leaves them alone.
    while (context && context->getTextureCount() > 0) context->destroyTexture(context->getTexture(0));
    // Comes after the loop, which still needs the context to destroy the textures.
    DriverDeviceTest::TearDown();
  }

  kwCD3D8Texture* makeTexture(bool mipmappable = false, const char* name = "texture") {
    return static_cast<kwCD3D8Texture*>(context->createTexture(kwCName(name), mipmappable));
  }

  // The texels of the staging texture's level 0, rows tight.
  static std::vector<uint8_t> stagingBytes(kwCD3D8Texture* texture) {
    IDirect3DSurface8* staging = nullptr;
    // Slot 1 holds the staging texture and may be null, so a test asserts it before calling this.
    // GetSurfaceLevel adds a reference, which the Release below gives back.
    if (FAILED(texture->d3dTextures[1]->GetSurfaceLevel(0, &staging))) return {};
    const std::vector<uint8_t> bytes = d3d8test::surfaceBytes(staging);
    staging->Release();
    return bytes;
  }

  kwCD3D8Image* makeImage(kwImagePixelFormat format, int32_t width, int32_t height, const kwCColour& colour) {
    kwCD3D8Image* image = static_cast<kwCD3D8Image*>(context->createImage(kwCName("source")));
    image->setSize(0, 0);
    // The format is set while the image measures 0 x 0 and the real size follows, so the pixels
    // that fill writes are laid out in the wanted format from the start.
    image->setPixelFormat(format, nullptr);
    image->setSize(width, height);
    image->fill(colour);
    return image;
  }

  // Level `level` of the texture in use, read back as A8R8G8B8 (DXT levels
  // are decoded through a D3DX copy).
  d3d8test::Image level(kwCD3D8Texture* texture, UINT level = 0) {
    // Slot 0 is the texture used for drawing. It exists once select has made it, so call this
    // after select; a load of another size takes it away again.
    IDirect3DSurface8* surface = nullptr;
    if (FAILED(texture->d3dTextures[0]->GetSurfaceLevel(level, &surface))) return {};
    D3DSURFACE_DESC desc = {};
    surface->GetDesc(&desc);
    d3d8test::Image result;
    // DXT data comes in blocks of 4 x 4 texels and cannot be compared texel by texel, so it is
    // first decoded into a plain surface.
    if (desc.Format == D3DFMT_DXT1 || desc.Format == D3DFMT_DXT5) {
      IDirect3DSurface8* decoded = nullptr;
      device()->CreateImageSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, &decoded);
      // No filter and a colour key of 0, which means none, so D3DX changes nothing except the
      // format.
      D3DXLoadSurfaceFromSurface(decoded, nullptr, nullptr, surface, nullptr, nullptr, D3DX_FILTER_NONE, 0);
      result = d3d8test::readSurface(decoded);
      decoded->Release();
    } else {
      result = d3d8test::readSurface(surface);
    }
    surface->Release();
    return result;
  }

  D3DSURFACE_DESC levelDesc(kwCD3D8Texture* texture) {
    D3DSURFACE_DESC desc = {};
    texture->d3dTextures[0]->GetLevelDesc(0, &desc);
    return desc;
  }

  IDirect3DBaseTexture8* stageZero() {
    IDirect3DBaseTexture8* bound = nullptr;
    device()->GetTexture(0, &bound);
    // GetTexture adds a reference, which is given back at once. The returned pointer is meant for
    // comparison and is not owned by the caller.
    if (bound) bound->Release();
    return bound;
  }

  // Replaces the device's texture-format table by the given formats.
  static void acceptOnly(const std::vector<int32_t>& formats) {
    static const std::pair<int32_t, D3DFORMAT> kPairs[] = {
        {kwPixelFormatX8R8G8B8, D3DFMT_X8R8G8B8}, {kwPixelFormatA8R8G8B8, D3DFMT_A8R8G8B8},
        {kwPixelFormatX1R5G5B5, D3DFMT_X1R5G5B5}, {kwPixelFormatR5G6B5, D3DFMT_R5G6B5},
        {kwPixelFormatA1R5G5B5, D3DFMT_A1R5G5B5}, {kwPixelFormatA4R4G4B4, D3DFMT_A4R4G4B4}};
    // Starting the count at 0 makes the new entries overwrite the old table. Its entries follow
    // the order of kPairs, not the caller's order, and a format missing from kPairs is passed
    // over.
    deviceGlobals.textureFormatCount = 0;
    for (const auto& [format, d3dFormat] : kPairs)
      for (int32_t wanted : formats)
        if (wanted == format)
          deviceGlobals.textureFormats[deviceGlobals.textureFormatCount++] = {format, uint32_t(d3dFormat), 1};
  }
};

// Turns a missing entry into kwPixelFormatNone, so the table below can expect it like any other
// number.
int32_t formatOf(const TextureFormatEntry* entry) { return entry ? entry->pixelFormat : kwPixelFormatNone; }

TEST_F(TextureTest, FormatsFollowTheirFallbackChains) {
  struct Case {
    std::vector<int32_t> accepted;
    uint16_t depth;
    // found is the answer of the texture's findFormatEntry, lookedUp that of the free function
    // lookupTextureFormat. They can differ: format 13 at depth 16 gives 15 from the first and 9
    // from the second.
    int32_t format, found, lookedUp;
  };
  const std::vector<int32_t> all = {11, 15, 8, 6, 7, 9};
  // Three rows to read as examples: format 3 finds 9 when everything is accepted, falls to 7 when
  // 9 and 15 are gone, and ends at 20, none, when just 11 and 8 are left.
  const Case cases[] = {
      {all, 32, 0, 11, 7},          {all, 32, 1, 11, 7},
      {all, 32, 2, 7, 7},           {all, 32, 3, 9, 9},
      {all, 32, 4, 6, 6},           {all, 32, 5, 15, 15},
      {all, 32, 8, 8, 8},           {all, 32, 10, 15, 15},
      {all, 32, 12, 15, 15},        {all, 32, 13, 15, 15},
      {all, 32, 14, 15, 15},        {all, 32, 16, 20, 20},
      {all, 32, 17, 20, 20},        {all, 32, 18, 20, 20},
      {all, 32, 19, 15, 15},        {all, 32, 20, 20, 20},
      {all, 32, 99, 20, 20},        {all, 16, 5, 9, 9},
      {all, 16, 10, 6, 6},          {all, 16, 13, 15, 9},
      {all, 16, 19, 6, 6},          {{11, 8, 6, 7}, 32, 15, 7, 7},
      {{11, 8, 6, 7}, 32, 3, 7, 7}, {{11, 8, 6, 7}, 32, 12, 7, 7},
      {{11, 8}, 32, 3, 20, 20},     {{11, 8}, 32, 6, 20, 20},
      {{11, 8}, 32, 0, 11, 20},     {{11, 8}, 32, 11, 11, 11},
  };
  kwCD3D8Texture* texture = makeTexture();
  context->backBufferFormat = kwPixelFormatX8R8G8B8;
  for (const Case& c : cases) {
    acceptOnly(c.accepted);
    // The depth steers the choice: with all formats accepted, format 10 gives 15 at depth 32 but 6
    // at depth 16.
    adapters[0].textureDepth = c.depth;
    SCOPED_TRACE("format " + std::to_string(c.format) + " depth " + std::to_string(c.depth) + " with " +
                 std::to_string(c.accepted.size()) + " formats");
    EXPECT_EQ(formatOf(texture->findFormatEntry(c.format)), c.found);
    EXPECT_EQ(formatOf(lookupTextureFormat(c.format)), c.lookedUp);
    // Format 0 is the one case in which getSupportedFormat does not follow findFormatEntry: it
    // answers R5G6B5 even where the entry found is another one.
    EXPECT_EQ(texture->getSupportedFormat(static_cast<kwImagePixelFormat>(c.format)),
              c.format == 0 ? kwPixelFormatR5G6B5 : c.found);
  }
}

TEST_F(TextureTest, LoadPadsTheImageIntoTheTopLeftOfAPowerOfTwoSquare) {
  struct Case {
    // The edge is the smallest power of two that holds the longer side: 3 x 5 needs 8, 8 x 3 stays
    // at 8, and 5 x 16 needs 16.
    int32_t width, height, edge;
  };
  for (const Case& c : {Case{3, 5, 8}, Case{1, 1, 1}, Case{64, 64, 64}, Case{8, 3, 8}, Case{5, 16, 16}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    kwCD3D8Texture* texture = makeTexture();
    // White is the key of a texture that was never loaded. A successful load changes it to
    // magenta, so it also tells whether a load took place.
    EXPECT_EQ(texture->getColourKey().getValue(), 0xFFFFFFFFu);
    ASSERT_TRUE(texture->load(makeImage(kwPixelFormatA8R8G8B8, c.width, c.height, kWhite), false));
    EXPECT_EQ(texture->getSize(), c.edge);
    EXPECT_EQ(texture->getColourKey().getValue(), kwCColour(255, 0, 255, 255).getValue());
    // The padding counts as well: a 3 x 5 image in a square of 8 takes 8 * 8 * 4 = 256 bytes.
    EXPECT_EQ(texture->byteSize, uint32_t(c.edge * c.edge * 4));
    // load prepares the texels in system memory, and the Direct3D texture is made by this first
    // select. Afterwards the system copy is gone, as the check of systemPixels shows.
    texture->select();
    ASSERT_NE(texture->getD3DTexture(), nullptr);
    EXPECT_EQ(texture->systemPixels, nullptr);
    const d3d8test::Image texels = level(texture);
    ASSERT_EQ(texels.width, c.edge);
    int white = 0;
    for (int y = 0; y < c.edge; ++y)
      for (int x = 0; x < c.edge; ++x) {
        const bool inside = x < c.width && y < c.height;
        white += texels.at(x, y) == 0xFFFFFFFFu;
        if (!inside) {
          EXPECT_EQ(texels.at(x, y), 0u) << x << "," << y;
        }
      }
    // The count must equal the image's area. Together with the zeros outside, this shows the image
    // unscaled in the corner, with no texel missing.
    EXPECT_EQ(white, c.width * c.height);
  }
}

// An image whose pixels live in its own surface is read at the surface's
// pitch, here padded past the row: directly, and through the conversion of
// a device without 32-bit textures.
TEST_F(TextureTest, ASurfaceBackedImageLoadsRowByRowAtItsPitch) {
  for (const bool converted : {false, true}) {
    SCOPED_TRACE(converted ? "converted" : "direct");
    // This pass comes second because the shortened format table stays in force for the rest of the
    // test.
    if (converted) acceptOnly({kwPixelFormatR5G6B5, kwPixelFormatA1R5G5B5, kwPixelFormatA4R4G4B4});
    // Has to be set before upload creates the surface. A loader that took the rows as tight would
    // then drift further with each row.
    d3d8test::setPitchPadding(12);
    kwCD3D8Image* image = makeImage(kwPixelFormatX8R8G8B8, 8, 8, kRed);
    image->upload();
    ASSERT_NE(image->testing().surface, nullptr);
    // The last row gets a colour of its own, since a wrong pitch has added up the most by then.
    for (int x = 0; x < 8; ++x) image->setColour(x, 7, kBlue);
    kwCD3D8Texture* texture = makeTexture();
    ASSERT_TRUE(texture->load(image, false));
    EXPECT_EQ(texture->getPixelFormat(), converted ? kwPixelFormatR5G6B5 : kwPixelFormatX8R8G8B8);
    texture->select();
    d3d8test::setPitchPadding(0);
    const d3d8test::Image texels = level(texture);
    ASSERT_EQ(texels.width, 8);
    // Both passes can expect the same values: full red and full blue keep all their bits set in
    // R5G6B5 and widen back to 255.
    int wrong = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) wrong += texels.at(x, y) != (y == 7 ? 0xFF0000FFu : 0xFFFF0000u);
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(TextureTest, LoadRefusesMissingAndEmptyImages) {
  kwCD3D8Texture* texture = makeTexture();
  EXPECT_FALSE(texture->load(nullptr, false));
  kwCD3D8Image* empty = static_cast<kwCD3D8Image*>(context->createImage(kwCName("empty")));
  // This image was created but never given a size, so it has no pixels to load.
  EXPECT_FALSE(texture->load(empty, false));
  // The key is still the white of an unloaded texture: a refused load leaves the object as it was.
  EXPECT_EQ(texture->getColourKey().getValue(), 0xFFFFFFFFu);
  EXPECT_EQ(texture->getSize(), 0);
}

TEST_F(TextureTest, UnacceptedFormatsAreConvertedThroughATemporaryImage) {
  acceptOnly({11, 8, 6, 7, 9});  // no A8R8G8B8 textures
  // Counted before the source is made, so the sum checked below allows for the source and would
  // show a temporary image left behind.
  const int32_t imagesBefore = context->getImageCount();
  kwCD3D8Texture* texture = makeTexture();
  ASSERT_TRUE(texture->load(makeImage(kwPixelFormatA8R8G8B8, 4, 4, kwCColour(255, 255, 255, 0)), false));
  // The source has alpha, so the replacement must keep it: A4R4G4B4 is taken although X8R8G8B8 has
  // more bits for the colour.
  EXPECT_EQ(texture->getPixelFormat(), kwPixelFormatA4R4G4B4);
  EXPECT_EQ(texture->getBytesPerPixel(), 2);
  EXPECT_EQ(context->getImageCount(), imagesBefore + 1);  // only the source remains
  texture->select();
  EXPECT_EQ(levelDesc(texture).Format, D3DFMT_A4R4G4B4);
  // Alpha 0 with white is stored as 0x0FFF and widens to 0x00FFFFFF, so neither alpha nor colour
  // was lost on the way.
  EXPECT_EQ(level(texture).at(3, 3), 0x00FFFFFFu);
}

TEST_F(TextureTest, ATextureFileIsLoadedMadeAndDrawn) {
  const std::string path = testing::TempDir() + "texture_checker.tga";
  kwCImageFile file;
  file.setSize(2, 2, kwImageFileColour32);
  file.setPixel(0, 0, kRed);
  file.setPixel(1, 0, kGreen);
  file.setPixel(0, 1, kBlue);
  file.setPixel(1, 1, kWhite);
  ASSERT_TRUE(file.save(path.c_str()));

  kwCD3D8Texture* texture = makeTexture();
  kwCTexture engineTexture(false);
  engineTexture.setFilename(path.c_str());
  // With no change flagged, update must not touch the file, even though it exists and could be
  // read.
  engineTexture.setStateChanges(0);
  texture->update(&engineTexture);
  EXPECT_EQ(texture->getSize(), 0);  // no reload asked for
  engineTexture.setStateChanges(kwTextureChangeReload);
  texture->update(&engineTexture);
  ASSERT_NE(texture->getD3DTexture(), nullptr);  // made at once and set on stage 0
  EXPECT_EQ(context->currentTexture, texture);
  EXPECT_EQ(stageZero(), texture->d3dTextures[0]);
  // The file can go before drawing, as the texels are already in the texture.
  std::remove(path.c_str());

  IDirect3DDevice8* d = device();
  // The states below remove whatever could alter a texel on its way to the screen: lighting,
  // culling, depth test, blending and alpha test.
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_ZENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  // Takes the texture colour alone and ignores the white diffuse colour of the vertices.
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  // Point sampling keeps the borders between the four texels sharp; a linear filter would mix
  // neighbouring colours at the points read below.
  d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
  d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
  d->SetVertexShader(kTexturedFvf);
  // The 2 x 2 texture covers 16 x 16 pixels, so each texel fills a block of 8 x 8. Pixels 3 and 12
  // lie well inside the blocks, away from rounding at the edges.
  const TexturedVertex quad[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                  {16, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                                  {16, 16, 0.5f, 1, 0xFFFFFFFF, 1, 1},
                                  {0, 16, 0.5f, 1, 0xFFFFFFFF, 0, 1}};
  d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  d->BeginScene();
  ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(TexturedVertex)), D3D_OK);
  d->EndScene();
  const d3d8test::Image screen = d3d8test::readBackBuffer(d);
  // The mask drops the top byte, since the test makes no claim about alpha in the back buffer.
  EXPECT_EQ(screen.at(3, 3) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(screen.at(12, 3) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(screen.at(3, 12) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(screen.at(12, 12) & 0xFFFFFF, 0xFFFFFFu);
  // Outside the quad the black of Clear must remain, which shows that the quad has the expected
  // size.
  EXPECT_EQ(screen.at(20, 20) & 0xFFFFFF, 0u);
}

TEST_F(TextureTest, AFileThatCannotBeReadGivesABlackAndWhiteStandIn) {
  kwCD3D8Texture* texture = makeTexture();
  kwCTexture engineTexture(false);
  engineTexture.setFilename((testing::TempDir() + "no_such_texture.tga").c_str());
  engineTexture.setStateChanges(kwTextureChangeReload);
  texture->update(&engineTexture);
  ASSERT_NE(texture->getD3DTexture(), nullptr);
  EXPECT_EQ(texture->getSize(), 2);
  const d3d8test::Image texels = level(texture);
  EXPECT_EQ(texels.at(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(texels.at(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(texels.at(1, 0), 0xFF000000u);
  EXPECT_EQ(texels.at(0, 1), 0xFF000000u);
}

TEST_F(TextureTest, CompressionIsChosenForMipMappableTexturesOfEdgeFourOrMore) {
  struct Case {
    kwImagePixelFormat format;
    int32_t edge;
    bool mipmappable, compressed;
    // Formats with several alpha bits expect DXT5; one alpha bit or none fits DXT1. An edge of 2
    // is smaller than a DXT block of 4 x 4 and stays uncompressed.
    D3DFORMAT expected;
  };
  const Case cases[] = {
      {kwPixelFormatA8R8G8B8, 8, true, true, D3DFMT_DXT5},
      {kwPixelFormatA4R4G4B4, 8, true, true, D3DFMT_DXT5},
      {kwPixelFormatA1R5G5B5, 8, true, true, D3DFMT_DXT1},
      {kwPixelFormatR5G6B5, 4, true, true, D3DFMT_DXT1},
      {kwPixelFormatX8R8G8B8, 8, true, true, D3DFMT_DXT1},
      {kwPixelFormatA8R8G8B8, 2, true, true, D3DFMT_A8R8G8B8},
      {kwPixelFormatA8R8G8B8, 8, false, true, D3DFMT_A8R8G8B8},
      {kwPixelFormatA8R8G8B8, 8, true, false, D3DFMT_A8R8G8B8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.format) + " edge " + std::to_string(c.edge));
    // Set on both kinds of case, because the flag is shared and would otherwise keep the value of
    // the case before.
    kwCTexture::useCompressed = c.compressed;
    kwCD3D8Texture* texture = makeTexture(c.mipmappable);
    ASSERT_TRUE(texture->load(makeImage(c.format, c.edge, c.edge, kRed), false));
    texture->select();
    ASSERT_NE(texture->getD3DTexture(), nullptr);
    EXPECT_EQ(texture->d3dFormat, uint32_t(c.expected));
    EXPECT_EQ(levelDesc(texture).Format, c.expected);
    // Pure red survives DXT and the 16-bit formats without loss, so one exact value serves all the
    // cases.
    EXPECT_EQ(level(texture).at(c.edge - 1, c.edge - 1), 0xFFFF0000u);
    // A compressed texture has no plain texels to hand out, so lock must answer null exactly for
    // the two DXT formats. unlock is called in either case and has to bear a refused lock.
    EXPECT_EQ(texture->lock(0, 0, 0, 0) == nullptr, c.expected == D3DFMT_DXT1 || c.expected == D3DFMT_DXT5);
    texture->unlock();
  }
}

TEST_F(TextureTest, KeyedTexelsStayTransparentInDxt1) {
  kwCTexture::useCompressed = true;
  kwCD3D8Image* image = makeImage(kwPixelFormatA1R5G5B5, 8, 8, kRed);
  image->setColourKey(true, kwCColour(255, 0, 255, 255));
  // Columns 4 to 7 are whole DXT blocks, so each block is either all red or all keyed, and no
  // block has to hold both.
  for (int y = 0; y < 8; ++y)
    for (int x = 4; x < 8; ++x) image->setColour(x, y, kwCColour(255, 0, 255, 255));
  kwCD3D8Texture* texture = makeTexture(true);
  ASSERT_TRUE(texture->load(image, false));
  texture->select();
  ASSERT_EQ(levelDesc(texture).Format, D3DFMT_DXT1);
  const d3d8test::Image texels = level(texture);
  EXPECT_EQ(texels.at(1, 1), 0xFFFF0000u);
  // Alpha alone is compared, as the colour of a fully transparent texel is of no interest.
  EXPECT_EQ(texels.at(6, 1) >> 24, 0u);
  EXPECT_EQ(texels.at(7, 7) >> 24, 0u);
  // Lower levels are built from the compressed level 0.
  EXPECT_EQ(texture->d3dTextures[0]->GetLevelCount(), 4u);
}

TEST_F(TextureTest, MipLevelsFollowEveryReload) {
  kwCD3D8Texture* texture = makeTexture(true);
  ASSERT_TRUE(texture->load(makeImage(kwPixelFormatA8R8G8B8, 8, 8, kRed), false));
  texture->select();
  ASSERT_EQ(texture->d3dTextures[0]->GetLevelCount(), 4u);
  // Level 3 is the single texel at the end of the chain. It is red only if each level was built
  // from the one above.
  EXPECT_EQ(level(texture, 3).at(0, 0), 0xFFFF0000u);

  // Another size: the texture is made again, with its chain.
  ASSERT_TRUE(texture->load(makeImage(kwPixelFormatA8R8G8B8, 16, 16, kGreen), false));
  // Another edge cannot be written into the old texture, so load drops it and a new one appears
  // with the next select.
  EXPECT_EQ(texture->d3dTextures[0], nullptr);
  texture->select();
  ASSERT_EQ(texture->d3dTextures[0]->GetLevelCount(), 5u);
  EXPECT_EQ(level(texture, 4).at(0, 0), 0xFF00FF00u);
  EXPECT_EQ(level(texture, 1).at(7, 7), 0xFF00FF00u);

  // The same size and format: written in place, the chain built again.
  IDirect3DTexture8* made = texture->d3dTextures[0];
  ASSERT_TRUE(texture->load(makeImage(kwPixelFormatA8R8G8B8, 16, 16, kBlue), false));
  EXPECT_EQ(texture->d3dTextures[0], made);
  // No select lies between the load and these checks: writing in place updates level 0 and the
  // lower levels at once.
  EXPECT_EQ(level(texture, 0).at(15, 15), 0xFF0000FFu);
  EXPECT_EQ(level(texture, 4).at(0, 0), 0xFF0000FFu);

  // The same byte size in another layout is made again rather than garbled.
  ASSERT_TRUE(texture->load(makeImage(kwPixelFormatR5G6B5, 16, 16, kRed), false));
  EXPECT_EQ(texture->d3dTextures[0], nullptr);
}

TEST_F(TextureTest, RenderTargetTexturesComeBackEmptyAfterADeviceLoss) {
  kwCD3D8Texture* target = makeTexture(true, "target");
  // Set before load and select, because the flag decides the pool when the texture is made.
  target->setRenderTarget(true);
  ASSERT_TRUE(target->load(makeImage(kwPixelFormatA8R8G8B8, 4, 4, kWhite), false));
  target->select();
  ASSERT_NE(target->getD3DTexture(), nullptr);
  EXPECT_EQ(levelDesc(target).Pool, D3DPOOL_DEFAULT);
  // The texture was created as mip-mappable, yet as a render target it gets a single level.
  EXPECT_EQ(target->d3dTextures[0]->GetLevelCount(), 1u);
  EXPECT_EQ(level(target).at(3, 3), 0xFFFFFFFFu);

  // A second one whose flag was cleared after it was made still lives in
  // the default pool and must go before the Reset as well.
  kwCD3D8Texture* former = makeTexture(false, "former");
  former->setRenderTarget(true);
  ASSERT_TRUE(former->load(makeImage(kwPixelFormatA8R8G8B8, 4, 4, kWhite), false));
  former->select();
  // Clearing the flag does not move the texture that already exists; it takes effect when the
  // texture is made again.
  former->setRenderTarget(false);

  kwCD3D8Texture* managed = makeTexture(false, "managed");
  ASSERT_TRUE(managed->load(makeImage(kwPixelFormatA8R8G8B8, 4, 4, kGreen), false));
  managed->select();

  // Recovery happens in beginFrame, and a Reset in Direct3D 8 fails while a resource in the
  // default pool still exists.
  d3d8test::loseDevice(device(), 2);
  context->beginFrame();
  EXPECT_EQ(device()->TestCooperativeLevel(), D3D_OK);
  // Closes the scene that beginFrame has opened.
  device()->EndScene();
  EXPECT_EQ(target->d3dTextures[0], nullptr);
  EXPECT_EQ(former->d3dTextures[0], nullptr);
  // Direct3D restores managed textures itself, so this one still holds its green without being
  // selected again.
  EXPECT_EQ(level(managed).at(0, 0), 0xFF00FF00u);

  target->select();
  ASSERT_NE(target->getD3DTexture(), nullptr);
  EXPECT_EQ(levelDesc(target).Pool, D3DPOOL_DEFAULT);
  // The white loaded at first is not restored: after a recovery a render target starts with zero
  // texels until something draws into it.
  EXPECT_EQ(level(target).at(3, 3), 0u);
  former->select();
  // Now the cleared flag counts, and the new texture goes to the managed pool, out of reach of
  // later resets.
  EXPECT_EQ(levelDesc(former).Pool, D3DPOOL_MANAGED);
}

// The engine may hold a lock of a render-target texture across a frame
// start that recovers the device: the memory behind its pointer must live
// until it unlocks.
TEST_F(TextureTest, ALockHeldAcrossADeviceRecoveryKeepsItsMemoryUntilTheUnlock) {
  kwCD3D8Texture* target = makeTexture(false, "target");
  target->setRenderTarget(true);
  ASSERT_TRUE(target->load(makeImage(kwPixelFormatA8R8G8B8, 4, 4, kWhite), false));
  target->select();
  // A plain default-pool texture cannot be locked, so the pointer leads into the staging texture
  // in slot 1. That is the object that must outlive the recovery.
  auto* bits = static_cast<uint8_t*>(target->lock(0, 0, 0, 0));
  ASSERT_NE(bits, nullptr);

  d3d8test::loseDevice(device(), 2);
  context->beginFrame();
  EXPECT_EQ(device()->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(target->d3dTextures[0], nullptr);  // the default-pool texture went before the Reset
  ASSERT_NE(target->d3dTextures[1], nullptr) << "the locked memory was freed";
  std::memset(bits, 0x5A, 4);  // the engine writes through its pointer
  // Read back through Direct3D and not through the pointer, to show that the memory still belongs
  // to the staging texture.
  const std::vector<uint8_t> written = stagingBytes(target);
  ASSERT_GE(written.size(), 4u);
  EXPECT_EQ(written[0], 0x5A);
  EXPECT_EQ(written[3], 0x5A);

  target->unlock();
  // The texture to upload into went with the Reset, so unlock releases the staging texture and the
  // bytes written are dropped.
  EXPECT_EQ(target->d3dTextures[1], nullptr);
  target->select();  // made again, empty, as after any recovery
  ASSERT_NE(target->getD3DTexture(), nullptr);
  EXPECT_EQ(level(target).at(0, 0), 0u);
  device()->EndScene();
  // The message after << is evaluated only when the check fails, so front is not called on an
  // empty list.
  EXPECT_TRUE(violations().empty()) << violations().front();
}

// The same lock, when the texture cannot be made again after the recovery:
// the failed making must not free the memory the engine still writes through.
TEST_F(TextureTest, ALockHeldAcrossARecoveryWhoseRemakingFailsKeepsItsMemoryUntilTheUnlock) {
  kwCD3D8Texture* target = makeTexture(false, "target");
  target->setRenderTarget(true);
  ASSERT_TRUE(target->load(makeImage(kwPixelFormatA8R8G8B8, 4, 4, kWhite), false));
  target->select();
  auto* bits = static_cast<uint8_t*>(target->lock(0, 0, 0, 0));
  ASSERT_NE(bits, nullptr);
  d3d8test::loseDevice(device(), 2);
  context->beginFrame();

  // Must come after beginFrame, so that the failure hits the remaking in select and not the
  // recovery before it.
  d3d8test::injectFailure({"CreateTexture", D3DERR_OUTOFVIDEOMEMORY});
  target->select();
  EXPECT_EQ(target->getD3DTexture(), nullptr);
  ASSERT_NE(target->d3dTextures[1], nullptr) << "the locked memory was freed";
  // 4 x 4 texels of 4 bytes are 64 bytes, the full size of the locked level, so freed or shortened
  // memory would show at either end.
  std::memset(bits, 0x5A, 4 * 4 * 4);  // the engine writes the whole texture through its pointer
  const std::vector<uint8_t> written = stagingBytes(target);
  ASSERT_EQ(written.size(), 64u);
  EXPECT_EQ(written.front(), 0x5A);
  EXPECT_EQ(written.back(), 0x5A);

  // The lock has to end cleanly even though select failed in between; skipping the unlock would
  // keep the staging texture alive.
  target->unlock();  // nothing is left to upload into: the staging texture goes
  EXPECT_EQ(target->d3dTextures[1], nullptr);
  device()->EndScene();
  EXPECT_TRUE(violations().empty()) << violations().front();
}

TEST_F(TextureTest, PaletteImagesAreKeptAndConvertedWhenTheTextureIsMade) {
  kwCPalette variant(256);
  // One object is added three times, which still counts as three variants. With the image's own
  // palette that makes the four registrations checked below.
  for (int i = 0; i < 3; ++i) context->addPalette(&variant);
  kwCD3D8Image* image = makeImage(kwPixelFormatPalette8, 4, 4, kwCColour(0, 0, 0, 255));
  image->getPalette()->setColour(1, kRed);
  image->getPalette()->setColour(2, kwCColour(255, 0, 255, 255));
  image->setIndex(0, 0, 1);
  image->setIndex(1, 0, 2);
  image->setIndex(3, 3, 1);

  kwCD3D8Texture* texture = makeTexture();
  ASSERT_TRUE(texture->load(image, false));
  EXPECT_EQ(texture->getPixelFormat(), kwPixelFormatPalette8);
  EXPECT_EQ(texture->getBytesPerPixel(), 1);
  // The name is matched letter by letter, so its spelling here has to be the one under which the
  // texture keeps its source image.
  EXPECT_NE(context->findImage(kwCName("orginal_image")), nullptr);
  // Drops the calls made so far, so the palette calls counted below come from select alone.
  d3d8test::clearCalls();
  texture->select();
  ASSERT_NE(texture->d3dTextures[0], nullptr);
  // A palette texture hides its Direct3D texture: getD3DTexture and lock both answer null although
  // slot 0 is filled. Callers must not take that null as a failed creation.
  EXPECT_EQ(texture->getD3DTexture(), nullptr);
  EXPECT_EQ(texture->lock(0, 0, 0, 0), nullptr);
  EXPECT_EQ(levelDesc(texture).Format, D3DFMT_A1R5G5B5);
  EXPECT_EQ(context->findImage(kwCName("tmpimg")), nullptr);

  const d3d8test::Image texels = level(texture);
  EXPECT_EQ(texels.at(0, 0), 0xFFFF0000u);
  EXPECT_EQ(texels.at(3, 3), 0xFFFF0000u);
  // The one alpha bit of A1R5G5B5 is enough for this: keyed texels are wholly transparent and the
  // others wholly opaque.
  EXPECT_EQ(texels.at(1, 0), 0u);  // magenta is transparent black
  EXPECT_EQ(texels.at(2, 2), 0xFF000000u);

  // The own palette and the three variants, numbered in a row.
  const auto registered = d3d8test::calls("SetPaletteEntries");
  ASSERT_EQ(registered.size(), 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(texture->paletteNumbers[i], texture->paletteNumbers[0] + i);
  // The palettes are registered but never made current, as the texels were already turned into
  // colours.
  EXPECT_EQ(d3d8test::callCount("SetCurrentTexturePalette"), 0);
}

TEST_F(TextureTest, UpdatingAPaletteTextureSelectsItOnceForEachVariant) {
  // An uncompressed palettised TGA, 2 x 1, with a two-entry 24-bit colour map.
  const uint8_t tga[] = {0, 1, 1, 0, 0, 2,    0, 24, 0,   0,   0, 0,
                         2, 0, 1, 0, 8, 0x20, 0, 0,  255, 255, 0, 0,  // red, blue (stored blue, green, red)
                         1, 0};
  const std::string path = testing::TempDir() + "texture_palette.tga";
  // Binary mode matters, since text mode could change bytes that happen to look like line ends.
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(tga, 1, sizeof(tga), out);
  std::fclose(out);

  kwCPalette variant(256);
  for (int i = 0; i < 3; ++i) context->addPalette(&variant);
  // Lowered from the usual 256 to keep the variants few; TearDown restores it.
  kwCTexture::maxPallete = 3;
  kwCD3D8Texture* texture = makeTexture();
  kwCTexture engineTexture(false);
  engineTexture.setFilename(path.c_str());
  // Keeps the format of the file, so the texture stays palettised instead of being converted on
  // load.
  engineTexture.setPixelFormat(kwPixelFormatFromSource);
  engineTexture.setStateChanges(kwTextureChangeReload);
  texture->update(&engineTexture);
  std::remove(path.c_str());

  ASSERT_NE(texture->paletteSource, nullptr);
  ASSERT_NE(texture->d3dTextures[0], nullptr);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(texture->paletteNumbers[i], texture->paletteNumbers[0] + i);
  // update leaves the context at the last variant it selected, not at the index it began with.
  EXPECT_EQ(context->getPaletteIndex(), 2);
  EXPECT_EQ(context->currentTexture, texture);
  const d3d8test::Image texels = level(texture);
  // The pixel bytes are 1 and 0: the first texel takes map entry 1, blue, and the second entry 0,
  // red.
  EXPECT_EQ(texels.at(0, 0), 0xFF0000FFu);
  EXPECT_EQ(texels.at(1, 0), 0xFFFF0000u);
}

TEST_F(TextureTest, NoMoreThanNinePaletteVariantsAreRegistered) {
  kwCPalette variant(256);
  for (int i = 0; i < 12; ++i) context->addPalette(&variant);
  kwCD3D8Texture* texture = makeTexture();
  ASSERT_TRUE(texture->load(makeImage(kwPixelFormatPalette8, 2, 2, kRed), false));
  d3d8test::clearCalls();
  texture->select();
  // Ten calls are the texture's own palette and nine variants; the other three of the twelve are
  // left out.
  EXPECT_EQ(d3d8test::callCount("SetPaletteEntries"), 10);
  EXPECT_EQ(texture->testing().registeredVariants, 9);
}

TEST_F(TextureTest, AFailedCreationIsFinalAndLeavesStageZeroAlone) {
  // Two places where making can fail: when the texture is created, and later when its texels are
  // to be written.
  for (const char* failing : {"CreateTexture", "LockRect"}) {
    SCOPED_TRACE(failing);
    kwCD3D8Texture* good = makeTexture(false, "good");
    ASSERT_TRUE(good->load(makeImage(kwPixelFormatA8R8G8B8, 4, 4, kRed), false));
    // Puts a known texture on stage 0, so that a failed selection which disturbed the stage can be
    // noticed.
    ASSERT_TRUE(context->selectTexture(good));

    kwCD3D8Texture* bad = makeTexture(false, "bad");
    ASSERT_TRUE(bad->load(makeImage(kwPixelFormatA8R8G8B8, 4, 4, kRed), false));
    d3d8test::injectFailure({failing});
    context->selectTexture(bad);
    // From here on the device would work again, so what follows shows that the texture itself
    // refuses a second attempt.
    d3d8test::clearFailures();
    EXPECT_TRUE(bad->creationFailed);
    EXPECT_EQ(bad->getD3DTexture(), nullptr);
    EXPECT_EQ(bad->lock(0, 0, 0, 0), nullptr);
    EXPECT_EQ(stageZero(), good->d3dTextures[0]);

    d3d8test::clearCalls();
    bad->select();
    // Without the creationFailed mark, each select of a broken texture would try the device again.
    EXPECT_EQ(d3d8test::callCount("CreateTexture"), 0);
    // A load of the same size cannot write into it.
    EXPECT_FALSE(bad->load(makeImage(kwPixelFormatA8R8G8B8, 4, 4, kRed), false));
    // Both are removed so that the second round starts with fresh textures and not with the marked
    // one.
    context->destroyTexture(bad);
    context->destroyTexture(good);
  }
}

TEST_F(TextureTest, ANeverLoadedTextureIsMadeFromZeroTexels) {
  kwCD3D8Texture* plain = makeTexture();
  plain->select();
  ASSERT_NE(plain->getD3DTexture(), nullptr);
  // Without a load there is no size to go by: the plain texture gets an edge of 256, the
  // compressed one further down an edge of 1.
  EXPECT_EQ(levelDesc(plain).Width, 256u);
  EXPECT_EQ(level(plain).at(100, 100), 0u);

  kwCTexture::useCompressed = true;
  kwCD3D8Texture* compressed = makeTexture(true);
  compressed->select();
  ASSERT_NE(compressed->getD3DTexture(), nullptr);
  EXPECT_EQ(levelDesc(compressed).Width, 1u);
  EXPECT_EQ(compressed->getSize(), 1);
}

class HalfScaleTextureTest : public TextureTest {
 protected:
  // A virtual screen twice the window's size: scale 0.5.
  void SetUp() override {
    TextureTest::SetUp();
    ASSERT_NE(context->defaultWindow, nullptr);
    context->fixedResolution = true;
    context->virtualWidth = 2 * context->defaultWindow->getWidth();
    context->virtualHeight = 2 * context->defaultWindow->getHeight();
    // The scale is worked out from the sizes set above, window width over virtual width, so the
    // fields alone would not be enough.
    ASSERT_TRUE(context->selectWindow(nullptr));
    ASSERT_FLOAT_EQ(context->scaleX, 0.5f);
  }
};

// A plain surface shrinks with the screen when it is uploaded; a texture
// loaded from the image takes the texels the surface really holds, directly
// or through the conversion of a device without 32-bit textures.
TEST_F(HalfScaleTextureTest, AnImageOfAShrunkSurfaceLoadsWhatTheSurfaceHolds) {
  for (const bool converted : {false, true}) {
    SCOPED_TRACE(converted ? "converted" : "direct");
    if (converted) acceptOnly({kwPixelFormatR5G6B5, kwPixelFormatA1R5G5B5, kwPixelFormatA4R4G4B4});
    kwCD3D8Image* image = makeImage(kwPixelFormatX8R8G8B8, 64, 64, kGreen);
    // With textures refused, upload falls back to a plain surface, the kind that shrinks with the
    // screen. The assertion on texture below makes sure of it.
    d3d8test::injectFailure({"CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 0, 2});
    image->upload();
    d3d8test::clearFailures();
    ASSERT_EQ(image->testing().texture, nullptr);
    // 64 texels at scale 0.5 leave 32, while the image itself still reports 64.
    ASSERT_EQ(image->testing().surfaceDesc.Width, 32u);

    kwCD3D8Texture* texture = makeTexture();
    ASSERT_TRUE(texture->load(image, false));
    texture->select();
    const d3d8test::Image texels = level(texture);
    ASSERT_EQ(texels.width, 64);
    int green = 0, empty = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        // Alpha is forced to 255 because the filled part and the empty part may differ in it, and
        // the test is about the colours.
        const uint32_t texel = texels.at(x, y) | 0xFF000000u;
        if (x < 32 && y < 32)
          green += texel == 0xFF00FF00u;
        else
          empty += texel == 0xFF000000u;
      }
    // The surface's 32 x 32 texels fill the top left unscaled, and the other 4096 - 1024 = 3072
    // are black. Reading 64 texels per row would run past the surface.
    EXPECT_EQ(green, 32 * 32);
    EXPECT_EQ(empty, 64 * 64 - 32 * 32);
  }
}

TEST_F(TextureTest, RegionLocksOfAManagedTextureReachIt) {
  kwCD3D8Texture* texture = makeTexture();
  ASSERT_TRUE(texture->load(makeImage(kwPixelFormatA8R8G8B8, 16, 16, kRed), false));
  texture->select();
  // The pointer leads to the first texel of the region, so the four bytes copied below land on (8,
  // 8) and not on (0, 0).
  uint8_t* bits = static_cast<uint8_t*>(texture->lock(8, 8, 4, 4));
  ASSERT_NE(bits, nullptr);
  const uint32_t green = kGreen.getValue();
  std::memcpy(bits, &green, 4);
  // The texture changes here, when the staging copy is written back. Reading the level before the
  // unlock would still show red.
  texture->unlock();
  EXPECT_EQ(level(texture).at(8, 8), 0xFF00FF00u);
  // Only what was written changes: the rest of the region keeps its texels.
  EXPECT_EQ(level(texture).at(9, 8), 0xFFFF0000u);
  // The far corner of the 4 x 4 region. It turns zero if the copy was not filled from the texture
  // before it was handed out.
  EXPECT_EQ(level(texture).at(11, 11), 0xFFFF0000u);
  EXPECT_EQ(level(texture).at(0, 0), 0xFFFF0000u);
  // Rectangles are clipped to the texture.
  EXPECT_EQ(texture->lock(20, 20, 4, 4), nullptr);
}

// Once a region was locked every lock goes through the staging copy; a lock
// that only reads leaves the texture as it was.
TEST_F(TextureTest, ALockAfterARegionLockChangesOnlyWhatIsWritten) {
  kwCD3D8Texture* texture = makeTexture();
  ASSERT_TRUE(texture->load(makeImage(kwPixelFormatA8R8G8B8, 16, 16, kRed), false));
  texture->select();
  ASSERT_NE(texture->lock(2, 2, 2, 2), nullptr);
  // The coordinates count from the texture's corner, not from the locked region's, so (2, 2) is
  // the region's first texel.
  texture->setColour(2, 2, kGreen);
  texture->unlock();

  const uint8_t* whole = static_cast<const uint8_t*>(texture->lock(0, 0, 0, 0));
  ASSERT_NE(whole, nullptr);
  // The staging copy must be brought up to date before it is handed out; otherwise this unlock
  // would write stale texels over the green one.
  EXPECT_EQ(texture->getColour(2, 2).getValue(), kGreen.getValue()) << "the lock shows the texture's texels";
  EXPECT_EQ(texture->getColour(15, 15).getValue(), kRed.getValue());
  texture->unlock();

  const d3d8test::Image texels = level(texture);
  // All 256 texels are compared, since a stale or partly filled copy could spoil any of them.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(texels.at(x, y), x == 2 && y == 2 ? 0xFF00FF00u : 0xFFFF0000u) << x << "," << y;
}

}  // namespace

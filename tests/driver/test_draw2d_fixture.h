// Shared set-up of the 2D drawing, image drawing and cursor tests: an
// initialised windowed device with the driver as the engine's active
// context, and read-back helpers for the pixels a frame leaves.
#pragma once

#include <d3d8.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kwD3D8Image.h"
#include "kwD3D8Texture.h"
#include "kwD3D8Window.h"
#include "kwMaterial.h"
#include "kwRenderDevice.h"
#include "kwTexture.h"
#include "test_display_fixture.h"

class Draw2dTest : public DriverDeviceTest {
 protected:
  static constexpr uint32_t kRed = 0xFFFF0000u;
  static constexpr uint32_t kBlue = 0xFF0000FFu;
  static constexpr uint32_t kBlack = 0xFF000000u;
  static constexpr uint32_t kWhite = 0xFFFFFFFFu;

  void SetUp() override {
    DriverDeviceTest::SetUp();
    initialiseWindowed();
    kwCRenderDevice::setActiveContext(context);
  }

  void TearDown() override {
    materials.clear();
    textures.clear();
    kwCRenderDevice::setActiveContext(nullptr);
    DriverDeviceTest::TearDown();
  }

  // Starts a frame cleared to opaque black and sets the draw colour.
  void beginFrame(uint32_t drawColour = kRed) {
    context->setBackgroundColour(kwCColour::fromValue(kBlack));
    context->beginFrame();
    context->setColour(kwCColour::fromValue(drawColour));
  }

  d3d8test::Image backBuffer() const { return d3d8test::readBackBuffer(device()); }

  // The pixels of a rectangle of the back buffer that hold `colour`.
  static int countPixels(const d3d8test::Image& image, uint32_t colour) {
    int count = 0;
    for (D3DCOLOR pixel : image.pixels) count += (pixel | 0xFF000000u) == colour ? 1 : 0;
    return count;
  }

  // The ScreenVertex records of the ring buffer, as last written.
  std::vector<ScreenVertex> ringVertices() const {
    const std::vector<uint8_t> bytes = d3d8test::bufferBytes(context->ringBuffer);
    std::vector<ScreenVertex> vertices(bytes.size() / sizeof(ScreenVertex));
    std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(ScreenVertex));
    return vertices;
  }

  kwCD3D8Image* makeImage(const char* name, int width, int height, uint32_t argb) {
    auto* image = static_cast<kwCD3D8Image*>(context->createImage(kwCName(name)));
    image->setSize(width, height);
    image->fill(kwCColour::fromValue(argb));
    return image;
  }

  // An engine texture of width x height texels, given by a colour function.
  template <typename Colour>
  kwCTexture* makeTexture(int width, int height, Colour colourAt, bool mipmappable = false) {
    auto* image = static_cast<kwCD3D8Image*>(context->createImage(kwCName("texels")));
    image->setSize(0, 0);
    image->setPixelFormat(kwPixelFormatA8R8G8B8, nullptr);
    image->setSize(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) image->setColour(x, y, kwCColour::fromValue(colourAt(x, y)));
    textures.push_back(std::make_unique<kwCTexture>(false, kwCName("texture"), mipmappable));
    textures.back()->load(image, false);
    context->destroyImage(image);
    return textures.back().get();
  }

  kwCD3D8Texture* deviceTexture(kwCTexture* texture) const {
    return static_cast<kwCD3D8Texture*>(texture->getDeviceTexture());
  }

  // An unlit, textured material that shows its texture as it is.
  kwCMaterial* makeTexturedMaterial(kwCTexture* texture) {
    materials.push_back(std::make_unique<kwCMaterial>());
    kwCMaterial* material = materials.back().get();
    material->setTexturingMode(kwTexturing1);
    material->setTexture(texture);
    material->setShadingMode(kwShadingGouraudUnlit);
    material->setCullingMode(kwCullNone);
    return material;
  }

  std::vector<std::unique_ptr<kwCMaterial>> materials;
  std::vector<std::unique_ptr<kwCTexture>> textures;
};

/*
 * Converts six A8R8G8B8 pixels into A4R4G4B4 through a packer that works on a Direct3D 8 device,
 * and compares the resulting words with one fixed table. The fixture makes a fresh device for each
 * test and releases it afterwards. The tests change only what the packer has to work with: the
 * pitch of its surface, the device itself, or the creation of the surface.
 */
#include <gtest/gtest.h>

#include <vector>

#include "d3d8_testing.h"
#include "kwPixelFormatDevice.h"

namespace {

// Conversions into A4R4G4B4 on a device of the Direct3D 8 stand-in.
class A4R4G4B4ThroughDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d8test::reset();
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window();
    pp.Windowed = TRUE;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window(),
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
              D3D_OK);
  }
  void TearDown() override {
    // A failed assertion in SetUp still leads here, so either pointer may be null.
    if (device) device->Release();
    if (d3d) d3d->Release();
    d3d8test::reset();
  }
  static HWND window() { return reinterpret_cast<HWND>(uintptr_t(0x1000)); }

  // A 3 × 2 A8R8G8B8 picture converted into A4R4G4B4 with the given packer.
  std::vector<uint16_t> convert(kwA4R4G4B4Packer* packer) {
    const uint32_t colours[6] = {0x12345678, 0xFEDCBA98, 0xFFFFFFFF, 0x0F0F0F0F, 0x80FF8000, 0x00000000};
    std::vector<uint8_t> source(6 * 4);
    for (int i = 0; i < 6; ++i) kwWriteStoredPixel(source.data() + i * 4, 4, colours[i]);
    std::vector<uint8_t> destination(6 * 2, 0);
    kwPixelStore from{source.data(), source.size(), 3, 2, kwPixelFormatA8R8G8B8, nullptr};
    kwPixelStore to{destination.data(), destination.size(), 3, 2, kwPixelFormatA4R4G4B4, nullptr};
    EXPECT_TRUE(kwConvertPixels(from, kwColourKey{}, to, packer));
    std::vector<uint16_t> words;
    for (int i = 0; i < 6; ++i) words.push_back(uint16_t(kwReadStoredPixel(destination.data() + i * 2, 2)));
    return words;
  }

  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* device = nullptr;
};

// Each channel keeps its high four bits: 0x12345678 becomes 0x1357. The fourth colour tells
// cutting from rounding, since 0x0F gives 0 where rounding would give 1.
const std::vector<uint16_t> kPacked = {0x1357, 0xFDB9, 0xFFFF, 0x0000, 0x8F80, 0x0000};

TEST_F(A4R4G4B4ThroughDevice, PacksEveryPixelWhateverTheSurfacePitch) {
  kwD3D8A4R4G4B4Packer packer(device);
  EXPECT_EQ(convert(&packer), kPacked);
  d3d8test::setPitchPadding(6);  // rows of the temporary surface no longer packed
  EXPECT_EQ(convert(&packer), kPacked);
}

TEST_F(A4R4G4B4ThroughDevice, WithoutASurfaceTheDestinationKeepsItsClearedPixels) {
  kwD3D8A4R4G4B4Packer noDevice(nullptr);
  // convert expects kwConvertPixels to answer true here too, so a missing surface shows only in
  // the words, still the zeros the destination began with.
  EXPECT_EQ(convert(&noDevice), std::vector<uint16_t>(6, 0));

  d3d8test::Failure failure;
  failure.method = "CreateImageSurface";
  d3d8test::injectFailure(failure);
  kwD3D8A4R4G4B4Packer packer(device);
  EXPECT_EQ(convert(&packer), std::vector<uint16_t>(6, 0));
}

}  // namespace

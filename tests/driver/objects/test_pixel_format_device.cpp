/*
 * Packs a small A8R8G8B8 picture into A4R4G4B4 through kwD3D8A4R4G4B4Packer on a test device.
 * convert builds both pixel stores, runs kwConvertPixels and returns the stored words, which the
 * tests compare with values cut to four bits by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "d3d8_testing.h"
#include "device_fixture.h"
#include "kwPixelFormatDevice.h"

namespace {

// Conversions into A4R4G4B4 on a device of the Direct3D 8 stand-in.
class A4R4G4B4ThroughDevice : public DeviceTest {
 protected:
  void TearDown() override {
    DeviceTest::TearDown();
    // Pitch padding and injected failures are settings outside the fixture and would carry over
    // into later tests.
    d3d8test::reset();
  }

  // A 3 × 2 A8R8G8B8 picture converted into A4R4G4B4 with the given packer.
  std::vector<uint16_t> convert(kwA4R4G4B4Packer* packer) {
    const uint32_t colours[6] = {0x12345678, 0xFEDCBA98, 0xFFFFFFFF, 0x0F0F0F0F, 0x80FF8000, 0x00000000};
    std::vector<uint8_t> source(6 * 4);
    for (int i = 0; i < 6; ++i) kwWriteStoredPixel(source.data() + i * 4, 4, colours[i]);
    std::vector<uint8_t> destination(6 * 2, 0);
    kwPixelStore from{source.data(), source.size(), 3, 2, kwPixelFormatA8R8G8B8, nullptr};
    kwPixelStore to{destination.data(), destination.size(), 3, 2, kwPixelFormatA4R4G4B4, nullptr};
    // Expected to succeed in the failure tests too: a packer without a surface leaves zeros but
    // does not fail the conversion.
    EXPECT_TRUE(kwConvertPixels(from, kwColourKey{}, to, packer));
    std::vector<uint16_t> words;
    for (int i = 0; i < 6; ++i) words.push_back(uint16_t(kwReadStoredPixel(destination.data() + i * 2, 2)));
    return words;
  }
};

// The upper nibbles of each channel: 0x80FF8000 gives 0x8F80, and 0x0F0F0F0F gives 0.
const std::vector<uint16_t> kPacked = {0x1357, 0xFDB9, 0xFFFF, 0x0000, 0x8F80, 0x0000};

TEST_F(A4R4G4B4ThroughDevice, PacksEveryPixelWhateverTheSurfacePitch) {
  kwD3D8A4R4G4B4Packer packer(device_);
  EXPECT_EQ(convert(&packer), kPacked);
  d3d8test::setPitchPadding(6);  // rows of the temporary surface no longer packed
  EXPECT_EQ(convert(&packer), kPacked);
}

TEST_F(A4R4G4B4ThroughDevice, WithoutASurfaceTheDestinationKeepsItsClearedPixels) {
  kwD3D8A4R4G4B4Packer noDevice(nullptr);
  EXPECT_EQ(convert(&noDevice), std::vector<uint16_t>(6, 0));

  d3d8test::Failure failure;
  failure.method = "CreateImageSurface";
  d3d8test::injectFailure(failure);
  kwD3D8A4R4G4B4Packer packer(device_);
  EXPECT_EQ(convert(&packer), std::vector<uint16_t>(6, 0));
}

}  // namespace

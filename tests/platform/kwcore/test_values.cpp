// Names, colours and palettes: the value classes the driver compares and
// copies.
#include <gtest/gtest.h>

#include <cstring>

#include "kwColour.h"
#include "kwCoreTesting.h"
#include "kwName.h"
#include "kwPalette.h"

namespace {

class ValueClasses : public ::testing::Test {
 protected:
  void TearDown() override { kwCoreTesting::reset(); }
};

TEST_F(ValueClasses, EqualTextsShareTheIdentifier) {
  const kwCName a("_DEFAULTWINDOW");
  // Built at run time so that the characters lie at another address than the literal. The
  // identifier must therefore depend on the text, not on the pointer.
  const kwCName b(std::string("_DEFAULT").append("WINDOW").c_str());
  EXPECT_EQ(a.getId(), b.getId());
  EXPECT_TRUE(a == b);
  EXPECT_STREQ(b.getString(), "_DEFAULTWINDOW");

  const kwCName other("_defaultwindow");
  EXPECT_NE(a.getId(), other.getId()) << "case matters";
  EXPECT_FALSE(a == other);
  EXPECT_EQ(kwCName().getId(), kwCName("").getId());
  // The default name, the empty text and a null pointer all count as the same name.
  EXPECT_EQ(kwCName(nullptr), kwCName(""));
}

TEST_F(ValueClasses, CollidingIdentifiersAreStillToldApartByText) {
  kwCoreTesting::forceNameCollision("poo", "tmpimg");
  const kwCName forced("poo");
  const kwCName original("tmpimg");
  EXPECT_EQ(forced.getId(), original.getId());
  // Equal identifiers alone do not make names equal, because the text is compared as well.
  EXPECT_FALSE(forced == original);

  kwCoreTesting::reset();
  // The reset ends the forced collision, so a newly built name gets an identifier different from
  // the one that original still holds.
  EXPECT_NE(kwCName("poo").getId(), original.getId());
}

TEST_F(ValueClasses, ColourIsOneArgbWordWithBlueFirstInMemory) {
  const kwCColour colour(0x11, 0x22, 0x33, 0x44);
  // The arguments come as red, green, blue, alpha, while the word holds alpha in its top byte,
  // then red, green and blue. On a little-endian machine blue is therefore byte 0 and alpha byte
  // 3.
  EXPECT_EQ(colour.getValue(), 0x44112233u);
  unsigned char bytes[4];
  std::memcpy(bytes, &colour, 4);
  EXPECT_EQ(bytes[0], 0x33);
  EXPECT_EQ(bytes[3], 0x44);
  EXPECT_EQ(colour.getRed(), 0x11);
  EXPECT_EQ(colour.getAlpha(), 0x44);
  // 300 is 0x12C and keeps 0x2C, and -1 keeps 0xFF. Nothing is clamped to 0 or 255.
  EXPECT_EQ(kwCColour(300, -1, 0, 255).getValue(), 0xFF2CFF00u) << "channels keep their low byte";
  EXPECT_EQ(kwCColour(200, 200, 200).getIntensity(), 200);
}

TEST_F(ValueClasses, PaletteNearestColourAndGreyscale) {
  kwCPalette palette;
  EXPECT_EQ(palette.getColour(17), kwCColour(0, 0, 0, 255));
  palette.fillGreyscale();
  EXPECT_EQ(palette.getColour(200), kwCColour(200, 200, 200, 255));
  // Entry 100 differs by 1, 1 and 0, less than its neighbours 99 and 101. The alpha of 0 in the
  // request does not prevent the match with an opaque entry.
  EXPECT_EQ(palette.findColourNearest(kwCColour(101, 99, 100, 0)), 100);

  palette.setColour(5, kwCColour(10, 10, 10, 255));  // now equal to entry 10
  EXPECT_EQ(palette.findColourNearest(kwCColour(10, 10, 10, 255)), 5) << "lowest index wins a tie";

  const kwCPalette copy(palette);
  EXPECT_EQ(copy.getColour(5), palette.getColour(5));
  // The last index is 255. One past it reads as opaque black, the same as an entry of a new
  // palette.
  EXPECT_EQ(palette.getColour(256), kwCColour(0, 0, 0, 255)) << "outside the palette";
}

}  // namespace

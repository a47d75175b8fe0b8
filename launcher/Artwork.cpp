/*
 * Paints the launcher's pictures pixel by pixel. Each picture starts as a filled Blank image and
 * is built back to front, later colours replacing earlier ones. Shapes and text all end in Plot,
 * which drops pixels outside the image, so drawing may run over the edges. Coordinates are pixels,
 * with y growing downwards.
 */
#include "Artwork.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The banner's scenery uses fixed pixel positions, such as the sun at x = 380, so another size
// here would crop or extend it, not scale it.
const int kBannerWidth = 520;
const int kBannerHeight = 315;
const int kLogoWidth = 121;
const int kLogoHeight = 52;

struct Colour {
  int r, g, b;
};

uint32_t Argb(Colour c, int alpha = 255) {
  auto clamp = [](int v) { return uint32_t(std::min(255, std::max(0, v))); };
  return clamp(alpha) << 24 | clamp(c.r) << 16 | clamp(c.g) << 8 | clamp(c.b);
}

Colour Mix(Colour a, Colour b, double t) {
  // t is not limited here; Argb clamps a channel that leaves 0 to 255.
  return {int(a.r + (b.r - a.r) * t), int(a.g + (b.g - a.g) * t), int(a.b + (b.b - a.b) * t)};
}

afxres::Image Blank(int width, int height, uint32_t fill) {
  afxres::Image image;
  image.width = width;
  image.height = height;
  image.argb.assign(size_t(width * height), fill);
  return image;
}

void Plot(afxres::Image& image, int x, int y, uint32_t colour) {
  if (x >= 0 && y >= 0 && x < image.width && y < image.height) image.argb[size_t(y * image.width + x)] = colour;
}

void FillRect(afxres::Image& image, int x0, int y0, int w, int h, uint32_t colour) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) Plot(image, x, y, colour);
}

// A 5 x 7 capital font, enough for the titles drawn here; each row is five bits, left first.
const char kGlyphLetters[] = "ABCDEGIKLNORST ";
// Row order must match kGlyphLetters: a letter's position there is its index here.
const unsigned char kGlyphs[][7] = {
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},  // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // C
    {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E},  // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // E
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},  // G
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // I
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // L
    {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11},  // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // O
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},  // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // T
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // space
};

// A letter takes 6 columns, the sixth a gap, and the gap after the last is taken off: "ARCADE" at
// scale 3 is 6 * 6 * 3 - 3 = 105 pixels.
int TextWidth(const char* text, int scale) { return int(std::strlen(text)) * 6 * scale - scale; }

void DrawText(afxres::Image& image, const char* text, int x, int y, int scale, uint32_t colour) {
  for (const char* c = text; *c; ++c, x += 6 * scale) {
    const char* found = std::strchr(kGlyphLetters, *c);
    // A character without a glyph still leaves a blank of normal width, because the loop advances
    // x.
    if (!found) continue;
    const unsigned char* glyph = kGlyphs[found - kGlyphLetters];
    for (int row = 0; row < 7; ++row)
      for (int column = 0; column < 5; ++column)
        if (glyph[row] & (0x10 >> column)) FillRect(image, x + column * scale, y + row * scale, scale, scale, colour);
  }
}

void DrawShadowedText(afxres::Image& image, const char* text, int centreX, int y, int scale, Colour colour) {
  int x = centreX - TextWidth(text, scale) / 2;
  // The shadow goes first so that the letters cover it; at scale 7 it lies 4 pixels right and
  // down.
  DrawText(image, text, x + scale / 2 + 1, y + scale / 2 + 1, scale, Argb({20, 16, 12}));
  DrawText(image, text, x, y, scale, Argb(colour));
}

// The far hills: a sum of slow waves above the river.
int HillHeight(int x) {
  // The waves add up to at most 31 either way, so the height stays between 9 and 71 pixels.
  return int(40 + 18 * std::sin(x * 0.013) + 9 * std::sin(x * 0.041 + 1.3) + 4 * std::sin(x * 0.11));
}

// A stone bridge of three arches across the banner, its deck at `deckY`.
bool InBridge(int x, int y, int deckY, int waterY) {
  if (y < deckY || y >= waterY) return false;
  const int spans[][2] = {{60, 190}, {195, 325}, {330, 460}};
  if (x < 40 || x > 480) return false;
  for (const auto& span : spans) {
    double centre = (span[0] + span[1]) / 2.0;
    double radius = (span[1] - span[0]) / 2.0;
    double dx = (x - centre) / radius;
    if (std::fabs(dx) < 1.0) {
      // Each opening is half an ellipse standing on the water line, with 18 pixels of stone above
      // its crown. With deckY 168 and waterY 250, the crown at x = 125 is at 250 - 64 = 186.
      double archTop = waterY - std::sqrt(1.0 - dx * dx) * (waterY - deckY - 18);
      if (y > archTop) return false;
    }
  }
  return true;
}

}  // namespace

afxres::Image MakeBanner() {
  afxres::Image image = Blank(kBannerWidth, kBannerHeight, Argb({0, 0, 0}));
  const int horizon = 190;
  const int waterY = 250;
  const int deckY = 168;
  const Colour skyTop{38, 58, 110}, skyLow{236, 168, 96};
  const Colour hill{62, 70, 86}, water{40, 64, 92}, stone{132, 118, 100}, mortar{96, 84, 70};
  for (int y = 0; y < kBannerHeight; ++y) {
    for (int x = 0; x < kBannerWidth; ++x) {
      // The steps run in order of depth: sky, sun, hills, water, bridge, each overriding those
      // before it.
      Colour c = Mix(skyTop, skyLow, std::min(1.0, double(y) / horizon));
      double sunDistance = std::hypot(x - 380.0, y - 150.0);
      if (sunDistance < 34) c = Mix({255, 226, 150}, c, sunDistance / 34 * 0.3);
      if (y > horizon - HillHeight(x)) c = Mix(hill, skyLow, 0.15);
      if (y >= waterY) {
        double ripple = std::sin(x * 0.09 + y * 0.7) * 0.08;
        c = Mix(water, skyLow, 0.2 + ripple + (y - waterY) * 0.002);
      }
      if (InBridge(x, y, deckY, waterY)) {
        // Courses are 12 rows high with upright joints every 26 pixels, moved 9 to the left per
        // course: x = 52 in the first, 43 in the second.
        bool joint = (y - deckY) % 12 == 0 || ((x + ((y - deckY) / 12) * 9) % 26) == 0;
        c = joint ? mortar : Mix(stone, skyLow, 0.1);
      }
      Plot(image, x, y, Argb(c));
    }
  }
  DrawShadowedText(image, "STONEBRIDGE", kBannerWidth / 2, 28, 7, {240, 214, 150});
  DrawShadowedText(image, "TACTICS", kBannerWidth / 2, 92, 5, {240, 214, 150});
  return image;
}

afxres::Image MakeArcadeLogo() {
  afxres::Image image = Blank(kLogoWidth, kLogoHeight, Argb({212, 208, 200}));
  for (int y = 2; y < kLogoHeight - 2; ++y)
    for (int x = 2; x < kLogoWidth - 2; ++x)
      Plot(image, x, y, Argb(Mix({200, 40, 30}, {120, 10, 20}, double(y) / kLogoHeight)));
  FillRect(image, 2, 2, kLogoWidth - 4, 2, Argb({255, 200, 80}));
  FillRect(image, 2, kLogoHeight - 4, kLogoWidth - 4, 2, Argb({255, 200, 80}));
  DrawShadowedText(image, "ARCADE", kLogoWidth / 2, 12, 3, {255, 236, 160});
  return image;
}

namespace {

// The icon: an arch in a stone-coloured shield on transparent ground, at any size.
afxres::Image MakeIcon(int size) {
  afxres::Image image = Blank(size, size, 0);
  double half = size / 2.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Pixel centres map to u from -1 to 1 and v from 0 to 1, so the same proportions serve every
      // size.
      double u = (x + 0.5 - half) / half, v = (y + 0.5) / size;
      // The sides are straight down to v = 0.55, then close in: at v = 0.95 the half width is 0.9
      // - 0.64 = 0.26.
      bool inShield = std::fabs(u) < 0.9 - std::max(0.0, v - 0.55) * 1.6 && v > 0.06 && v < 0.96;
      if (!inShield) continue;
      bool inArch = v > 0.45 && std::hypot(u, (v - 0.95) * 1.3) < 0.55;
      bool edge = std::fabs(u) > 0.78 - std::max(0.0, v - 0.55) * 1.6 || v < 0.12;
      // The arch is tested before the border, so its opening cuts through the border at the
      // shield's foot.
      Colour c = inArch ? Colour{40, 64, 120} : edge ? Colour{90, 70, 40} : Colour{200, 170, 110};
      Plot(image, x, y, Argb(c));
    }
  }
  return image;
}

}  // namespace

afxres::Image MakeIcon32() { return MakeIcon(32); }
afxres::Image MakeIcon16() { return MakeIcon(16); }

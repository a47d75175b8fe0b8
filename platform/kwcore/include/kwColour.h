#ifndef KW_COLOUR_H
#define KW_COLOUR_H

#include <cstdint>

// The engine's colour: red, green, blue and alpha 0-255 held as one 32-bit
// value 0xAARRGGBB, the order of a Direct3D colour (in memory: blue, green,
// red, alpha).
class kwCColour {
 public:
  // Opaque black.
  kwCColour() : value(0xFF000000u) {}
  kwCColour(int red, int green, int blue, int alpha = 255)
      : value((static_cast<uint32_t>(alpha & 0xFF) << 24) | (static_cast<uint32_t>(red & 0xFF) << 16) |
              (static_cast<uint32_t>(green & 0xFF) << 8) | static_cast<uint32_t>(blue & 0xFF)) {}
  static kwCColour fromValue(uint32_t argb) {
    kwCColour c;
    c.value = argb;
    return c;
  }

  int getRed() const { return static_cast<int>((value >> 16) & 0xFF); }
  int getGreen() const { return static_cast<int>((value >> 8) & 0xFF); }
  int getBlue() const { return static_cast<int>(value & 0xFF); }
  int getAlpha() const { return static_cast<int>(value >> 24); }
  uint32_t getValue() const { return value; }

  void setRed(int v) { setChannel(16, v); }
  void setGreen(int v) { setChannel(8, v); }
  void setBlue(int v) { setChannel(0, v); }
  void setAlpha(int v) { setChannel(24, v); }
  void setValue(uint32_t argb) { value = argb; }

  // Perceived brightness 0-255: (30 R + 59 G + 11 B) / 100.
  int getIntensity() const { return (30 * getRed() + 59 * getGreen() + 11 * getBlue()) / 100; }

  bool operator==(const kwCColour& o) const { return value == o.value; }
  bool operator!=(const kwCColour& o) const { return value != o.value; }

 private:
  void setChannel(int shift, int v) {
    value = (value & ~(0xFFu << shift)) | (static_cast<uint32_t>(v & 0xFF) << shift);
  }

  uint32_t value;
};

static_assert(sizeof(kwCColour) == 4, "kwCColour is one 32-bit value");

#endif

#ifndef KW_DEVICE_FONT_H
#define KW_DEVICE_FONT_H

#include <cstdint>

#include "kwColour.h"

// The engine's font interface. x and y give the top-left corner of a text in
// pixels. drawTextW takes the font's wide text: 16-bit characters for a
// glyph-sheet font, multibyte bytes for a TrueType font, hence the neutral
// pointer. No virtual destructor.
class kwCDeviceFont {
 public:
  // The slots, aligned by hand.
  // clang-format off
  virtual bool create(const char* name, int32_t width, int32_t height, bool proportional) = 0;  // 0
  virtual void setColour(bool enabled, kwCColour colour) = 0;                                 // 1
  virtual void setShadow(bool enabled, kwCColour colour) = 0;                                 // 2
  virtual void setExtraColour(bool enabled, kwCColour colour) = 0;                            // 3
  virtual void drawTextW(int32_t x, int32_t y, const void* text, bool scaled, bool showAmpersand) = 0;  // 4
  virtual void drawText(int32_t x, int32_t y, const char* text, bool scaled, bool showAmpersand) = 0;  // 5
  virtual void getTextSizeW(const uint16_t* text, int32_t* width, int32_t* height) = 0;       // 6
  virtual void getTextSize(const char* text, int32_t* width, int32_t* height) = 0;            // 7
  virtual void getCharSizeW(uint16_t character, int32_t* width, int32_t* height) = 0;         // 8
  virtual void getCharSize(char character, int32_t* width, int32_t* height) = 0;              // 9
  virtual void select() = 0;                                                                  // 10
  virtual void setTranslation(bool enabled) = 0;                                              // 11
  // clang-format on

 protected:
  kwCDeviceFont() = default;
  ~kwCDeviceFont() = default;
};

#endif

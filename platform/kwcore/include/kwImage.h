/*
 * Declares an image that engine code can size, fill, load, convert, copy from another image and
 * put on the screen. Pixels are reached one at a time by coordinates, or in bulk through the
 * getPixels pointer, whose meaning depends on the current format and width. Code that walks the
 * raw bytes should therefore read the format, size and pointer again after a call that may change
 * them.
 */
#ifndef KW_IMAGE_H
#define KW_IMAGE_H

#include <cstdint>

#include "kwColour.h"
#include "kwImagePixelFormat.h"

class kwCPalette;

// The engine's image interface: a block of pixels in one kwImagePixelFormat
// that can be loaded, converted, drawn to the screen and captured from it.
// Rows are packed, top row first. No virtual destructor.
class kwCImage {
 public:
  // The slots, aligned by hand.
  // clang-format off
  virtual void setSize(int32_t width, int32_t height) = 0;                            // 0
  virtual void fill(const kwCColour& colour) = 0;                                     // 1
  virtual int32_t getWidth() = 0;                                                     // 2
  virtual int32_t getHeight() = 0;                                                    // 3
  // With packed rows, pixel (x, y) starts at (y * width + x) * bytes per pixel. For width 3 and 2
  // bytes a pixel, (1, 2) is at (2 * 3 + 1) * 2 = 14; rows are not padded to a multiple of four.
  virtual uint8_t* getPixels() = 0;                                                   // 4
  // The enum's first two values are requests, not layouts, so the argument need not equal what
  // getPixelFormat answers afterwards.
  virtual void setPixelFormat(kwImagePixelFormat format, kwCPalette* palette) = 0;    // 5
  virtual kwImagePixelFormat getPixelFormat() = 0;                                    // 6
  virtual kwCColour getColour(int32_t x, int32_t y) = 0;                              // 7
  virtual void setIndex(int32_t x, int32_t y, int32_t index) = 0;                     // 8
  virtual void setColour(int32_t x, int32_t y, const kwCColour& colour) = 0;          // 9
  virtual void setColourKey(bool on, const kwCColour& colour) = 0;                    // 10
  virtual void setOrigin(int32_t x, int32_t y) = 0;                                   // 11
  virtual kwCPalette* getPalette() = 0;                                               // 12
  virtual bool hasAlpha() = 0;                                                        // 13
  virtual bool reservedA() = 0;                                                       // 14
  virtual bool load(const char* fileName, kwImagePixelFormat format, bool flag) = 0;  // 15
  virtual bool loadMemory(const uint8_t* data, int32_t size, kwImagePixelFormat format) = 0;  // 16
  virtual bool save(const char* fileName) = 0;                                        // 17
  virtual void draw(int32_t x, int32_t y) = 0;                                        // 18
  virtual void drawPart(int32_t x, int32_t y, int32_t sourceX, int32_t sourceY, int32_t width,
                        int32_t height) = 0;                                          // 19
  virtual void captureScreen(int32_t mode, int32_t unused) = 0;                       // 20
  virtual void reservedB(int32_t a, int32_t b) = 0;                                   // 21
  // The source cannot be const, because the getters of this interface are not const members.
  virtual void halve(kwCImage* source) = 0;                                           // 22
  virtual void copyFrom(kwCImage* source) = 0;                                        // 23
  // The last argument is a count, not an end row: firstRow 4 with rowCount 4 means rows 4 to 7.
  virtual void copyRows(kwCImage* source, int32_t firstRow, int32_t rowCount) = 0;    // 24
  virtual void setNoScale(bool noScale) = 0;                                          // 25
  // clang-format on

 protected:
  kwCImage() = default;
  ~kwCImage() = default;
};

#endif

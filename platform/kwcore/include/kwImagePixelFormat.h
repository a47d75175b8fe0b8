#ifndef KW_IMAGE_PIXEL_FORMAT_H
#define KW_IMAGE_PIXEL_FORMAT_H

// Pixel layouts the engine names when it asks for or describes image data.
// The first two values are requests rather than layouts.
enum kwImagePixelFormat {
  kwPixelFormatKeep = 0,  // request: keep the current format
  kwPixelFormatFromSource = 1,  // request: choose from the source
  kwPixelFormatPalette8 = 2,
  kwPixelFormatPalette8Alpha8 = 3,
  kwPixelFormatLuminance8 = 4,
  kwPixelFormatLuminance8Alpha8 = 5,
  kwPixelFormatR5G6B5 = 6,
  kwPixelFormatA1R5G5B5 = 7,
  kwPixelFormatX1R5G5B5 = 8,
  kwPixelFormatA4R4G4B4 = 9,
  kwPixelFormatX8R8G8B8Second = 10,
  kwPixelFormatX8R8G8B8 = 11,
  kwPixelFormatR8G8B8A8 = 12,
  kwPixelFormatA8R8G8B8Reversed = 13,
  kwPixelFormatA8B8G8R8 = 14,
  kwPixelFormatA8R8G8B8 = 15,
  kwPixelFormatR5G5B5 = 16,
  kwPixelFormatB5G5R5 = 17,
  kwPixelFormatNoCodec16 = 18,
  kwPixelFormatX8B8G8R8 = 19,
  kwPixelFormatNone = 20
};

#endif

#ifndef KW_ADAPTER_INFO_H
#define KW_ADAPTER_INFO_H

#include <cstdint>

#include "kwArray.h"

// One usable display mode of an adapter.
struct DisplayModeEntry {
  uint16_t width;
  uint16_t height;
  uint16_t bitsPerPixel;  // 16 or 32
};

static_assert(sizeof(DisplayModeEntry) == 6, "DisplayModeEntry is three 16-bit values");

// Per-adapter settings the driver fills at enumeration and the engine reads
// and edits (through selectAdapter) before initialise and applyDisplayMode.
// Engine and driver compile this one declaration, so the order and width of
// every field is fixed, including the fields only the engine uses. The
// initial values are the defaults the driver sets before each enumeration;
// the mode list starts empty.
struct AdapterInfo {
  uint8_t engineFlag1 = 1;
  uint8_t supports32Bit = 0;
  uint8_t vsync = 1;
  uint8_t engineFlag4 = 1;
  uint8_t engineFlag5 = 1;
  uint8_t canMipMap = 0;
  uint8_t useMipMaps = 0;
  uint8_t canMultisample = 0;
  uint8_t enumerated = 0;
  uint8_t windowedAtEnumeration = 0;
  uint8_t antialias = 0;
  uint8_t engineFlags12to14[3] = {1, 1, 1};
  char* description = nullptr;
  uint32_t engineWord = 0;
  float engineNumber = 4.0f;
  uint16_t displayDepth = 16;
  uint16_t textureDepth = 32;
  uint16_t selectedMode = 0;
  kwCArray<DisplayModeEntry> modes;
};

#endif

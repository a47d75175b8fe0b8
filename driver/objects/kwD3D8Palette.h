#ifndef KW_D3D8_PALETTE_H
#define KW_D3D8_PALETTE_H

#include "kwPalette.h"

// The palette an image makes for itself: new with 256 entries, or a copy of
// another palette. It is destroyed through kwCPalette's virtual destructor.
class kwCD3D8Palette final : public kwCPalette {
 public:
  kwCD3D8Palette() : kwCPalette(kMaxEntries) {}
  explicit kwCD3D8Palette(const kwCPalette& other) : kwCPalette(other) {}
  ~kwCD3D8Palette() override = default;
  kwCD3D8Palette& operator=(const kwCD3D8Palette&) = delete;
};

#endif

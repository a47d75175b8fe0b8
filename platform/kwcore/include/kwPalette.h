#ifndef KW_PALETTE_H
#define KW_PALETTE_H

#include "kwColour.h"

// The engine's palette of up to 256 colours; entries start opaque black.
// Its one virtual operation is the deleting destructor, so classes derived
// from it are destroyed through a kwCPalette pointer.
class kwCPalette {
 public:
  static constexpr int kMaxEntries = 256;

  explicit kwCPalette(int entryCount = kMaxEntries);
  kwCPalette(const kwCPalette& other);
  kwCPalette& operator=(const kwCPalette& other);
  virtual ~kwCPalette();

  int getCount() const { return entryCount; }
  // Entries outside 0..count-1 read as opaque black and ignore writes.
  kwCColour getColour(int index) const;
  void setColour(int index, const kwCColour& colour);
  // Index of the entry closest in red, green and blue (squared distance;
  // alpha ignored); the lowest index wins a tie.
  int findColourNearest(const kwCColour& colour) const;
  // Entry i becomes (i, i, i, 255).
  void fillGreyscale();

 private:
  int entryCount;
  kwCColour entries[kMaxEntries];
};

#endif

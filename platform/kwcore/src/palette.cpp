/*
 * Holds a colour table of fixed capacity in which the first entryCount slots are in use. The
 * constructor clamps that count to 0..kMaxEntries, and lookup, change, search and grey ramp keep
 * inside it.
 */
#include "kwPalette.h"

#include <climits>

kwCPalette::kwCPalette(int count) : entryCount(count < 0 ? 0 : (count > kMaxEntries ? kMaxEntries : count)) {}

// Copies the slots past entryCount too, so both objects hold the same full table whatever the
// count.
kwCPalette::kwCPalette(const kwCPalette& other) : entryCount(other.entryCount) {
  for (int i = 0; i < kMaxEntries; ++i) entries[i] = other.entries[i];
}

kwCPalette& kwCPalette::operator=(const kwCPalette& other) {
  entryCount = other.entryCount;
  for (int i = 0; i < kMaxEntries; ++i) entries[i] = other.entries[i];
  return *this;
}

kwCPalette::~kwCPalette() = default;

kwCColour kwCPalette::getColour(int index) const {
  if (index < 0 || index >= entryCount) return kwCColour(0, 0, 0, 255);
  return entries[index];
}

void kwCPalette::setColour(int index, const kwCColour& colour) {
  if (index < 0 || index >= entryCount) return;
  entries[index] = colour;
}

// Compares squared RGB distance and ignores alpha. The strict < keeps the lowest index on a tie,
// and an empty palette gives 0, which getColour then answers with opaque black. For example, (10,
// 0, 0) is 100 from black and 60025 from (255, 0, 0), so black wins.
int kwCPalette::findColourNearest(const kwCColour& colour) const {
  int best = 0;
  long bestDistance = LONG_MAX;
  for (int i = 0; i < entryCount; ++i) {
    const long dr = entries[i].getRed() - colour.getRed();
    const long dg = entries[i].getGreen() - colour.getGreen();
    const long db = entries[i].getBlue() - colour.getBlue();
    const long distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

void kwCPalette::fillGreyscale() {
  for (int i = 0; i < entryCount; ++i) entries[i] = kwCColour(i, i, i, 255);
}

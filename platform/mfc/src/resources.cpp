// The program's registered resources (see afxresdata.h).
#include <map>
#include <string>

#include "afxresdata.h"
#include "native_dialog.h"

namespace afxres {
namespace {

// Keeps the program's dialog templates, image makers and symbol names in one shared set of maps.
// The add functions fill the maps, and a second registration under the same identifier replaces
// the first. The find functions answer a pointer into the maps, or null for an unknown identifier.
// Bitmaps and icons are made on the first request and kept, so a maker registered after that no
// longer changes what is found.
struct Resources {
  std::map<UINT, DialogTemplate> dialogs;
  std::map<UINT, ImageMaker> bitmapMakers;
  std::map<UINT, Image> bitmaps;
  std::map<UINT, std::vector<ImageMaker>> iconMakers;
  std::map<UINT, std::vector<Image>> icons;
  std::map<int, std::string> symbols;
};

Resources& resources() {
  // Created on the first call, so even a static initializer that runs before this unit's own can
  // register something. It is never deleted, which keeps pointers into the maps usable during
  // program exit.
  static Resources* instance = new Resources;
  return *instance;
}

// MulDiv as Windows rounds it: to the nearest, halves away from zero.
int mulDiv(int value, int numerator, int denominator) {
  long long product = (long long)value * numerator;
  long long half = denominator / 2;
  // The division truncates, so half the denominator is added first: 7 * 6 / 4 becomes (42 + 2) / 4
  // = 11, and -7 gives (-42 - 2) / 4 = -11.
  return int(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

constexpr int kBaseUnitX = 6;  // average character width of MS Sans Serif 8
constexpr int kBaseUnitY = 13;  // its character height

}  // namespace

void addDialog(const DialogTemplate& dialog) { resources().dialogs[dialog.id] = dialog; }
void addBitmap(UINT id, ImageMaker maker) { resources().bitmapMakers[id] = maker; }
void addIcon(UINT id, const std::vector<ImageMaker>& images) { resources().iconMakers[id] = images; }
void addSymbol(const char* name, int id) { resources().symbols[id] = name; }

const DialogTemplate* findDialog(UINT id) {
  auto it = resources().dialogs.find(id);
  return it == resources().dialogs.end() ? nullptr : &it->second;
}

const Image* findBitmap(UINT id) {
  Resources& all = resources();
  auto made = all.bitmaps.find(id);
  if (made != all.bitmaps.end()) return &made->second;
  auto maker = all.bitmapMakers.find(id);
  if (maker == all.bitmapMakers.end()) return nullptr;
  // Map entries do not move when others are added, so the address stays good after later lookups.
  return &(all.bitmaps[id] = maker->second());
}

const std::vector<Image>* findIcon(UINT id) {
  Resources& all = resources();
  auto made = all.icons.find(id);
  if (made != all.icons.end()) return &made->second;
  auto makers = all.iconMakers.find(id);
  if (makers == all.iconMakers.end()) return nullptr;
  std::vector<Image>& images = all.icons[id];
  for (ImageMaker maker : makers->second) images.push_back(maker());
  return &images;
}

const char* symbolName(int id) {
  auto it = resources().symbols.find(id);
  return it == resources().symbols.end() ? nullptr : it->second.c_str();
}

bool symbolValue(const char* name, int& id) {
  // The map is keyed by value, so a name needs a scan; if two values share a name, the smaller one
  // wins. On failure `id` is left untouched.
  for (const auto& [value, symbol] : resources().symbols)
    if (symbol == name) {
      id = value;
      return true;
    }
  return false;
}

RECT dialogUnitsToPixels(int x, int y, int width, int height) {
  RECT rect;
  rect.left = mulDiv(x, kBaseUnitX, 4);
  rect.top = mulDiv(y, kBaseUnitY, 8);
  // The far edge is rounded as a position, so neighbours that touch in dialog units also touch in
  // pixels. For x = 1 and width = 1 it is 2 * 6 / 4 = 3, while rounding both parts separately
  // would give 2 + 2 = 4.
  rect.right = mulDiv(x + width, kBaseUnitX, 4);
  rect.bottom = mulDiv(y + height, kBaseUnitY, 8);
  return rect;
}

}  // namespace afxres

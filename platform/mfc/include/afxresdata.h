// MFC stand-in: the compiled form of a program's resource script. A program registers its
// dialog templates, bitmaps, icons and the symbols of its resource identifiers once at start
// (from a static initialiser); CDialog and CWinApp::LoadIcon find them by identifier, as the
// framework finds the resources linked into a Windows program.
#pragma once

#include <cstdint>
#include <vector>

#include "windef.h"

namespace afxres {

enum class ControlKind { PushButton, DefPushButton, GroupBox, Picture, Text };

// One control, positioned in dialog units.
struct DialogControl {
  ControlKind kind;
  int id;  // -1 (IDC_STATIC) for controls without an identifier
  const char* text;  // caption; "" for none
  int x, y, width, height;
  UINT imageId;  // bitmap of a picture control
  bool tabStop;
};

struct DialogTemplate {
  UINT id;
  const char* caption;
  const char* fontName;
  int pointSize;
  int width, height;  // dialog units
  const DialogControl* controls;
  int controlCount;
};

// Pixels as 0xAARRGGBB, top row first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
};
typedef Image (*ImageMaker)();

void addDialog(const DialogTemplate& dialog);
void addBitmap(UINT id, ImageMaker maker);
// An icon group: its images from large to small.
void addIcon(UINT id, const std::vector<ImageMaker>& images);
void addSymbol(const char* name, int id);

// Lookups used by the framework.
const DialogTemplate* findDialog(UINT id);
const Image* findBitmap(UINT id);
const std::vector<Image>* findIcon(UINT id);
const char* symbolName(int id);  // null when the identifier has no symbol
bool symbolValue(const char* name, int& id);

// Dialog units to pixels for the template's font (MS Sans Serif 8: 6 x 13 base units),
// rounded as MapDialogRect rounds.
RECT dialogUnitsToPixels(int x, int y, int width, int height);

}  // namespace afxres

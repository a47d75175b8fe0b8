#ifndef KW_D3D8_SHEETFONT_H
#define KW_D3D8_SHEETFONT_H

#include "kwDeviceObject.h"
#include "kwDeviceFont.h"

class kwCD3D8Context;

// A font whose glyphs are cut from glyph-sheet images.
// NOT BUILT YET: the operations answer neutral values until the class is
// filled in; only construction, naming and destruction work.
class kwCD3D8SheetFont final : public kwCDeviceFont {
 public:
  kwCD3D8SheetFont(kwCD3D8Context* context, const kwCName& name);
  ~kwCD3D8SheetFont() = default;
  kwCD3D8SheetFont(const kwCD3D8SheetFont&) = delete;
  kwCD3D8SheetFont& operator=(const kwCD3D8SheetFont&) = delete;

  const kwCName& getName() const { return deviceObject.getName(); }

  bool create(const char* name, int32_t width, int32_t height, bool proportional) override;
  void setColour(bool enabled, kwCColour colour) override;
  void setShadow(bool enabled, kwCColour colour) override;
  void setExtraColour(bool enabled, kwCColour colour) override;
  void drawTextW(int32_t x, int32_t y, const void* text, bool scaled, bool showAmpersand) override;
  void drawText(int32_t x, int32_t y, const char* text, bool scaled, bool showAmpersand) override;
  void getTextSizeW(const uint16_t* text, int32_t* width, int32_t* height) override;
  void getTextSize(const char* text, int32_t* width, int32_t* height) override;
  void getCharSizeW(uint16_t character, int32_t* width, int32_t* height) override;
  void getCharSize(char character, int32_t* width, int32_t* height) override;
  void select() override;
  void setTranslation(bool enabled) override;

  kwCDeviceObject deviceObject;
};

#endif

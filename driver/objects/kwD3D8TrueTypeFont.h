#ifndef KW_D3D8_TRUETYPEFONT_H
#define KW_D3D8_TRUETYPEFONT_H

#include "kwDeviceObject.h"
#include "kwDeviceFont.h"

class kwCD3D8Context;

// A font whose glyphs are rendered from a GDI font into a cache texture.
// NOT BUILT YET: the operations answer neutral values until the class is
// filled in; only construction, naming and destruction work.
class kwCD3D8TrueTypeFont final : public kwCDeviceFont {
 public:
  kwCD3D8TrueTypeFont(kwCD3D8Context* context, const kwCName& name);
  ~kwCD3D8TrueTypeFont() = default;
  kwCD3D8TrueTypeFont(const kwCD3D8TrueTypeFont&) = delete;
  kwCD3D8TrueTypeFont& operator=(const kwCD3D8TrueTypeFont&) = delete;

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
  // Renders the glyphs queued during the frame into the cache texture.
  // NOT BUILT YET: does nothing until the class is filled in.
  void flushGlyphs() {}

  kwCDeviceObject deviceObject;
};

#endif

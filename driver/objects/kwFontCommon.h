// What the sheet font and the TrueType font share: the device-object record and colours.
#ifndef KW_FONT_COMMON_H
#define KW_FONT_COMMON_H

#include <algorithm>
#include <cstdint>

#include "kwColour.h"
#include "kwDeviceFont.h"
#include "kwDeviceObject.h"
#include "kwEngineCodes.h"

class kwCD3D8Context;

// A sum of glyph widths, taken in 64 bits, as the engine's 32-bit width:
// beyond it, the largest.
inline int32_t saturatedTextWidth(int64_t sum) {
  return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// What the driver's two fonts share: the device-object record and the three
// colours the engine sets. It adds no virtual function, so both fonts keep
// the engine's font interface as it is.
class kwCD3D8Font : public kwCDeviceFont {
 public:
  kwCD3D8Font(kwCD3D8Context* context, const kwCName& name);

  const kwCName& getName() const { return deviceObject.getName(); }

  void setColour(bool enabled, kwCColour colour) override;
  void setShadow(bool enabled, kwCColour colour) override;
  void setExtraColour(bool enabled, kwCColour colour) override;

  kwCDeviceObject deviceObject;
  bool colourEnabled = false;
  kwCColour textColour = opaqueWhite();
  bool shadowEnabled = false;
  kwCColour shadowColour = kwCColour(0, 0, 0, 255);
  bool extraEnabled = false;
  kwCColour extraColour = kwCColour(0, 0, 0, 255);

 protected:
  ~kwCD3D8Font() = default;
  kwCD3D8Context* driverContext() const;
};

#endif

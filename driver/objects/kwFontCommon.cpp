// What the sheet font and the TrueType font share: the device-object record and colours.
#include "kwFontCommon.h"

#include "kwD3D8Context.h"

kwCD3D8Font::kwCD3D8Font(kwCD3D8Context* context, const kwCName& name) : deviceObject(context, name) {}

kwCD3D8Context* kwCD3D8Font::driverContext() const { return static_cast<kwCD3D8Context*>(deviceObject.getContext()); }

void kwCD3D8Font::setColour(bool enabled, kwCColour colour) {
  colourEnabled = enabled;
  textColour = colour;
}

void kwCD3D8Font::setShadow(bool enabled, kwCColour colour) {
  shadowEnabled = enabled;
  shadowColour = colour;
}

void kwCD3D8Font::setExtraColour(bool enabled, kwCColour colour) {
  extraEnabled = enabled;
  extraColour = colour;
}

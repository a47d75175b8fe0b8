#ifndef KW_LIGHT_H
#define KW_LIGHT_H

#include <cstdint>

#include "kwColour.h"

enum kwLightType : int32_t {
  kwLightPoint = 0,
  kwLightDirectional = 1,
  kwLightSpot = 2,
  kwLightSpot2 = 3,
};

// Bits of the light's flag word.
enum kwLightFlag : uint32_t {
  kwLightHasRange = 0x4,  // range and attenuation apply
  kwLightChanged = 0x20000000u,  // changed since last sent; cleared by the camera
};

// The engine's light. The camera reads its settings and reads and writes
// its flag word in place. A new light is on, a white point light, marked
// changed.
class kwCLight {
 public:
  kwCLight() = default;

  int32_t getState() const { return state; }  // 0 = off
  int32_t getType() const { return type; }
  // Colour of the given channel; the driver reads channel 0.
  const kwCColour& getColour(int32_t index) const { return colours[index == 1 ? 1 : 0]; }
  float getMultiplier() const { return multiplier; }
  float getConeAngle() const { return coneAngle; }  // degrees
  float getRange() const { return range; }
  float getAttenuation() const { return attenuation; }

  void setState(int32_t value) {
    state = value;
    markChanged();
  }
  void setType(int32_t value) {
    type = value;
    markChanged();
  }
  void setColour(int32_t index, const kwCColour& colour) {
    colours[index == 1 ? 1 : 0] = colour;
    markChanged();
  }
  void setMultiplier(float value) {
    multiplier = value;
    markChanged();
  }
  void setConeAngle(float value) {
    coneAngle = value;
    markChanged();
  }
  void setRange(float value) {
    range = value;
    markChanged();
  }
  void setAttenuation(float value) {
    attenuation = value;
    markChanged();
  }

  uint32_t flags = kwLightChanged;

 private:
  void markChanged() { flags |= kwLightChanged; }

  int32_t state = 1;
  int32_t type = kwLightPoint;
  kwCColour colours[2] = {kwCColour(255, 255, 255, 255), kwCColour(255, 255, 255, 255)};
  float multiplier = 1.0f;
  float coneAngle = 45.0f;
  float range = 1000.0f;
  float attenuation = 0.0f;
};

#endif

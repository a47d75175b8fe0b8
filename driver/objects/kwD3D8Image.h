#ifndef KW_D3D8_IMAGE_H
#define KW_D3D8_IMAGE_H

#include "kwDeviceObject.h"
#include "kwImage.h"

class kwCD3D8Context;

// The driver's image: pixels in one kwImagePixelFormat, drawable on screen.
// NOT BUILT YET: the operations answer neutral values until the class is
// filled in; only construction, naming and destruction work.
class kwCD3D8Image final : public kwCImage {
 public:
  kwCD3D8Image(kwCD3D8Context* context, const kwCName& name);
  ~kwCD3D8Image() = default;
  kwCD3D8Image(const kwCD3D8Image&) = delete;
  kwCD3D8Image& operator=(const kwCD3D8Image&) = delete;

  const kwCName& getName() const { return deviceObject.getName(); }

  void setSize(int32_t width, int32_t height) override;
  void fill(const kwCColour& colour) override;
  int32_t getWidth() override;
  int32_t getHeight() override;
  uint8_t* getPixels() override;
  void setPixelFormat(kwImagePixelFormat format, kwCPalette* palette) override;
  kwImagePixelFormat getPixelFormat() override;
  kwCColour getColour(int32_t x, int32_t y) override;
  void setIndex(int32_t x, int32_t y, int32_t index) override;
  void setColour(int32_t x, int32_t y, const kwCColour& colour) override;
  void setColourKey(bool on, const kwCColour& colour) override;
  void setOrigin(int32_t x, int32_t y) override;
  kwCPalette* getPalette() override;
  bool hasAlpha() override;
  bool reservedA() override;
  bool load(const char* fileName, kwImagePixelFormat format, bool flag) override;
  bool loadMemory(const uint8_t* data, int32_t size, kwImagePixelFormat format) override;
  bool save(const char* fileName) override;
  void draw(int32_t x, int32_t y) override;
  void drawPart(int32_t x, int32_t y, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height) override;
  void captureScreen(int32_t mode, int32_t unused) override;
  void reservedB(int32_t a, int32_t b) override;
  void halve(kwCImage* source) override;
  void copyFrom(kwCImage* source) override;
  void copyRows(kwCImage* source, int32_t firstRow, int32_t rowCount) override;
  void setNoScale(bool noScale) override;
  // Around a Reset of the device: releases a default-pool capture texture
  // and makes it again from its system-memory copy afterwards.
  // NOT BUILT YET: both do nothing until the class is filled in.
  void releaseDeviceResources() {}
  void restoreDeviceResources() {}

  kwCDeviceObject deviceObject;
};

#endif

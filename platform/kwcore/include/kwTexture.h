#ifndef KW_TEXTURE_H
#define KW_TEXTURE_H

#include <cstdint>
#include <string>

#include "kwImagePixelFormat.h"
#include "kwName.h"

class kwCDeviceTexture;
class kwCImage;

// Bit of kwCTexture::getStateChanges: the texture must be read again from
// its file.
enum kwTextureChange : uint32_t {
  kwTextureChangeReload = 0x1,
};

// The engine's texture: a file name, a pixel format and the device texture
// that the active render context made for it (through createTexture; the
// destructor gives it back through destroyTexture).
class kwCTexture {
 public:
  // createDeviceTexture: make the device texture now; otherwise the first
  // load makes it.
  explicit kwCTexture(bool createDeviceTexture = true, const kwCName& name = kwCName("texture"),
                      bool mipmappable = true);
  kwCTexture(const kwCTexture&) = delete;
  kwCTexture& operator=(const kwCTexture&) = delete;

  virtual bool readScript(void* script);  // 0
  virtual bool writeScript(void* script);  // 1
  virtual ~kwCTexture();  // 2

  kwCDeviceTexture* getDeviceTexture() const { return deviceTexture; }
  const kwCName& getName() const { return name; }
  const char* getFilename() const { return filename.c_str(); }
  void setFilename(const char* file) { filename = file ? file : ""; }
  kwImagePixelFormat getPixelFormat() const { return pixelFormat; }
  void setPixelFormat(kwImagePixelFormat format) { pixelFormat = format; }
  // Edge of the device texture; 0 without one.
  int32_t getSize() const;
  uint32_t getStateChanges() const { return stateChanges; }
  void setStateChanges(uint32_t bits) { stateChanges = bits; }

  // Makes the device texture when there is none yet and hands it the image.
  bool load(kwCImage* image, bool flag);
  // Makes the device texture the render context's texture on stage 0.
  void select();

  static bool useCompressed;
  static int32_t maxPallete;

 private:
  bool ensureDeviceTexture();

  kwCDeviceTexture* deviceTexture = nullptr;
  kwCName name;
  bool mipmappable;
  std::string filename;
  kwImagePixelFormat pixelFormat = kwPixelFormatFromSource;
  uint32_t stateChanges = 0;
};

#endif

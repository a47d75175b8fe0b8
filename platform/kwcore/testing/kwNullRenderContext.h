/*
 * Lets code that draws through kwCRenderContext run with no graphics device. A test installs an
 * instance, often of a derived class that records calls, with kwCRenderDevice::setActiveContext,
 * and kwCTexture then reaches it through getActiveContext. That slot holds a plain pointer, so the
 * object must outlive its use there; kwCoreTesting::reset() clears the slot without deleting the
 * object. A single colour is the only state kept here, so no answer depends on an earlier call.
 */
#ifndef KW_NULL_RENDER_CONTEXT_H
#define KW_NULL_RENDER_CONTEXT_H

// Test-only render context that supplies every operation the interface
// leaves to the driver with a body that does nothing and answers false,
// null or 0; the operations with default bodies keep them. Tests derive from
// it to observe the calls an engine object makes.

#include "kwRenderContext.h"

namespace kwCoreTesting {

// The override keyword ties each operation to the interface: when a signature changes in
// kwCRenderContext, this class stops compiling instead of gaining an unrelated overload.
class NullRenderContext : public kwCRenderContext {
 public:
  void setDrawMode(uint32_t) override {}
  void reservedA(uint32_t) override {}
  int getMaxTextureSize() override { return 0; }
  void setMessageCallback(kwMessageCallback) override {}
  // Reports failure, so a test of code that stops on false has to override this to get further.
  bool initialise(HWND, uint32_t, uint32_t, uint32_t, bool, int32_t, int32_t, bool) override { return false; }
  void shutdown() override {}
  // Stays false even after applyGamma, which records nothing; a test that needs the gamma state
  // must keep its own flag.
  bool isGammaApplied() override { return false; }
  void applyGamma() override {}
  void restoreGamma() override {}
  // Frame and scene calls are accepted in any order and unpaired, as nothing tracks them; a test
  // that cares about nesting must count them itself.
  void beginFrame() override {}
  void beginScene3d() override {}
  void endFrame() override {}
  void endScene3d() override {}
  FrameStats* getFrameStats() override { return nullptr; }
  // A size of 0 by 0 turns a caller's aspect ratio into a division by zero; override both where
  // the code under test divides by them.
  int32_t getWidth() override { return 0; }
  int32_t getHeight() override { return 0; }
  kwImagePixelFormat getPixelFormat() override { return kwPixelFormatNone; }
  // The resource groups from here to the images share one pattern: the count is 0, and create,
  // find and indexed get give null. A loop up to the count therefore makes no pass, and code that
  // creates whatever it cannot find will ask for it again each time.
  int32_t getWindowCount() override { return 0; }
  kwCDeviceWindow* createWindow(const kwCName&) override { return nullptr; }
  bool destroyWindow(kwCDeviceWindow*) override { return false; }
  bool selectWindow(kwCDeviceWindow*) override { return false; }
  kwCDeviceWindow* findWindow(const kwCName&) override { return nullptr; }
  kwCDeviceWindow* getWindow(int32_t) override { return nullptr; }
  int32_t getCameraCount() override { return 0; }
  kwCDeviceCamera* createCamera(const kwCName&) override { return nullptr; }
  bool destroyCamera(kwCDeviceCamera*) override { return false; }
  bool selectCamera(kwCDeviceCamera*) override { return false; }
  kwCDeviceCamera* findCamera(const kwCName&) override { return nullptr; }
  kwCDeviceCamera* getCamera(int32_t) override { return nullptr; }
  int32_t getTextureCount() override { return 0; }
  // With this null, kwCTexture::ensureDeviceTexture() returns false, load() fails before it
  // touches the image, and every further load() calls createTexture again.
  kwCDeviceTexture* createTexture(const kwCName&, bool) override { return nullptr; }
  // A kwCTexture does not get here while createTexture gives null, since its destructor returns
  // early on a null device texture. Override createTexture as well to observe the release.
  bool destroyTexture(kwCDeviceTexture*) override { return false; }
  // kwCTexture::select() passes its pointer on even when it is null, so a recording override must
  // accept null.
  bool selectTexture(kwCDeviceTexture*) override { return false; }
  kwCDeviceTexture* findTexture(const kwCName&) override { return nullptr; }
  kwCDeviceTexture* getTexture(int32_t) override { return nullptr; }
  int32_t getFontCount() override { return 0; }
  kwCDeviceFont* createFont(const kwCName&) override { return nullptr; }
  bool destroyFont(kwCDeviceFont*) override { return false; }
  bool selectFont(kwCDeviceFont*) override { return false; }
  kwCDeviceFont* findFont(const kwCName&) override { return nullptr; }
  kwCDeviceFont* getFont(int32_t) override { return nullptr; }
  int32_t getMaterialCount() override { return 0; }
  kwCDeviceMaterial* createMaterial(const kwCName&) override { return nullptr; }
  bool destroyMaterial(kwCDeviceMaterial*) override { return false; }
  bool selectMaterial(kwCDeviceMaterial*) override { return false; }
  kwCDeviceMaterial* findMaterial(const kwCName&) override { return nullptr; }
  kwCDeviceMaterial* getMaterial(int32_t) override { return nullptr; }
  int32_t getMeshCount() override { return 0; }
  kwCDeviceMesh* createMesh(const kwCName&) override { return nullptr; }
  bool destroyMesh(kwCDeviceMesh*) override { return false; }
  kwCDeviceMesh* findMesh(const kwCName&) override { return nullptr; }
  kwCDeviceMesh* getMesh(int32_t) override { return nullptr; }
  int32_t getVertexBufferCount() override { return 0; }
  kwCDeviceVertexBuffer* createVertexBuffer(const kwCName&) override { return nullptr; }
  bool destroyVertexBuffer(kwCDeviceVertexBuffer*) override { return false; }
  kwCDeviceVertexBuffer* findVertexBuffer(const kwCName&) override { return nullptr; }
  kwCDeviceVertexBuffer* getVertexBuffer(int32_t) override { return nullptr; }
  int32_t getImageCount() override { return 0; }
  kwCImage* createImage(const kwCName&) override { return nullptr; }
  bool destroyImage(kwCImage*) override { return false; }
  kwCImage* findImage(const kwCName&) override { return nullptr; }
  kwCImage* getImage(int32_t) override { return nullptr; }
  int32_t getWindowWidth() override { return 0; }
  int32_t getWindowHeight() override { return 0; }
  // Returns the same object as getColour(), so a write through either reference shows up in both.
  kwCColour& getBackgroundColour() override { return colour; }
  void setBackgroundColour(const kwCColour&) override {}
  kwCColour& getColour() override { return colour; }
  // Discards its argument, as setBackgroundColour does; reading back after a set gives the old
  // colour unless a derived class stores it.
  void setColour(const kwCColour&) override {}
  int32_t getClearMode() override { return 0; }
  void setClearMode(int32_t) override {}
  int32_t getDepthMode() override { return 0; }
  void setDepthMode(uint32_t) override {}
  int32_t getFiltering() override { return 0; }
  void setFiltering(int32_t) override {}
  int32_t getStoredFlag() override { return 0; }
  void setStoredFlag(int32_t) override {}
  int32_t getClipping() override { return 0; }
  void setClipping(int32_t, int32_t) override {}
  int32_t getFog() override { return 0; }
  void setFog(int32_t) override {}
  void setFogParameters(FogParameters*) override {}
  int32_t getStoredMode() override { return 0; }
  void setStoredMode(int32_t) override {}
  // No stack exists behind these three calls, so popState() without a matching pushState() goes
  // unnoticed.
  void resetStateStack() override {}
  void pushState(uint32_t) override {}
  void popState() override {}
  void drawPoint(int32_t, int32_t, bool) override {}
  void drawPoints(int32_t, const ScreenPoint*, bool) override {}
  void drawLine(int32_t, int32_t, int32_t, int32_t, bool) override {}
  void drawRectangle(int32_t, int32_t, int32_t, int32_t, bool, bool) override {}
  void drawImageQuad(ImageQuad) override {}
  void drawTriangle(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, bool, bool) override {}
  void drawImage(int32_t, int32_t, kwCImage*) override {}
  void drawImagePart(int32_t, int32_t, kwCImage*, int32_t, int32_t, int32_t, int32_t) override {}
  void drawCircle(int32_t, int32_t, int32_t, bool) override {}
  void drawEllipse(int32_t, int32_t, int32_t, int32_t, bool) override {}
  // The variable arguments are not read. An override that wants the finished text must format it
  // itself with va_list.
  void print(int32_t, int32_t, const char*, ...) override {}
  void renderPoint(const void*) override {}
  void renderLine(Vertex3d*, Vertex3d*) override {}
  void reservedB(uint32_t) override {}
  void reservedC(uint32_t) override {}
  void addFan(int32_t, const uint16_t*, uint32_t) override {}
  void addTriangle(Vertex3d*) override {}
  void addTriangleVertices(Vertex3d*, Vertex3d*, Vertex3d*) override {}
  void renderQuad(Vertex3d*) override {}
  void renderQuadVertices(Vertex3d*, Vertex3d*, Vertex3d*, Vertex3d*) override {}
  void renderMesh(kwCMesh*) override {}
  void renderParticles(ParticleBatch) override {}
  void renderSprite(float, float, float, float, kwCVector2d*, kwCVector2d*, kwCVector2d*, kwCVector2d*,
                    kwCColour*) override {}
  // Gives 0 for any pair of corners, reversed ones included, so the answer does not reflect
  // visibility.
  uint32_t testBounds(const kwCVector3d&, const kwCVector3d&) override { return 0; }
  void setCursorPosition(float, float) override {}
  void setCursor(int32_t, kwCImage*) override {}
  // Leaves both outputs untouched; the caller must initialise its variables before the call or it
  // reads indeterminate values.
  void getCursor(int32_t*, kwCImage**) override {}
  void setStoredVector(StoredVector) override {}
  void setGamma(float) override {}
  void clear(bool) override {}
  // Remains 0 after setFlags(), because no flag is stored.
  int testFlags(uint32_t) override { return 0; }
  void clearFlags(uint32_t) override {}
  void setFlags(uint32_t) override {}
  int reservedD() override { return 0; }
  void reservedE(uint32_t) override {}
  int32_t getPaletteIndex() override { return 0; }
  void selectPalette(int32_t) override {}
  void clearPalettes() override {}
  void addPalette(kwCPalette*) override {}
  void reservedF(uint32_t) override {}
  void setWindowHandle(HWND) override {}
  bool isFullscreen() override { return false; }
  void resetDepthBias() override {}
  void reservedG(uint32_t) override {}
  void unlockTriangles() override {}
  // The inherited getAdapterCount() still reports 2, yet selecting either adapter gives null.
  AdapterInfo* selectAdapter(int32_t) override { return nullptr; }
  bool applyDisplayMode() override { return false; }
  int beginIndexedFans(kwCDeviceVertexBuffer*) override { return 0; }
  void flushFans() override {}

 protected:
  // Protected so that a derived class can preset the value both colour getters hand out.
  kwCColour colour;
};

}  // namespace kwCoreTesting

#endif

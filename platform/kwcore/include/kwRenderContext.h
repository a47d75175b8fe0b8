/*
 * Defines the table of operations through which engine objects reach the render driver, from
 * set-up and frame control to device objects, render state and drawing. Device objects are made by
 * a create operation, found again by name or index, and given back to the destroy operation of the
 * same kind. Settings and selected objects are state held by the context, so a draw call depends
 * on the calls made before it. Larger arguments travel as plain records whose layout both sides
 * share.
 */
#ifndef KW_RENDER_CONTEXT_H
#define KW_RENDER_CONTEXT_H

#include <windef.h>

#include <cstdint>

#include "kwColour.h"
#include "kwImagePixelFormat.h"
#include "kwName.h"
#include "kwRenderRecords.h"
#include "kwVector.h"
#include "kwVertex3d.h"

// Declared only by name, since the operations pass these types by pointer. A driver includes the
// full definitions itself.
class kwCDeviceCamera;
class kwCDeviceFont;
class kwCDeviceMaterial;
class kwCDeviceMesh;
class kwCDeviceTexture;
class kwCDeviceVertexBuffer;
class kwCDeviceWindow;
class kwCImage;
class kwCMesh;
class kwCPalette;
struct AdapterInfo;

// Receives the texts of the render context's messages.
typedef void (*kwMessageCallback)(const char* message);

// The engine's abstract render context. The engine calls a render driver
// only through these 154 virtual operations, by their position in the
// table, so their order is fixed and new operations are never inserted.
// There is no virtual destructor: the driver's entry point destroys the
// object it made. Nineteen operations have default bodies; the rest must be
// supplied by the driver.
class kwCRenderContext {
 public:
  // --- draw mode and set-up (slots 0-8)
  // The slots, aligned by hand.
  // clang-format off
  virtual void setDrawMode(uint32_t mode) = 0;                                         // 0
  // The reserved operations hold their places in the table. Without this one, getMaxTextureSize
  // would move from slot 2 to slot 1 and each later call would reach the wrong function. With
  // MSVC, giving two operations the same name can also move slots, because overloaded virtual
  // functions are grouped together in the table.
  virtual void reservedA(uint32_t value) = 0;                                          // 1
  virtual int getMaxTextureSize() = 0;                                                 // 2
  virtual void setMessageCallback(kwMessageCallback callback) = 0;                     // 3
  // The three unused arguments are part of the call's argument layout. Removing them would shift
  // fixedResolution and everything after it for a driver built with the present signature.
  virtual bool initialise(HWND window, uint32_t unused1, uint32_t unused2, uint32_t unused3,
                          bool fixedResolution, int32_t virtualWidth, int32_t virtualHeight,
                          bool windowed) = 0;                                          // 4
  virtual void shutdown() = 0;                                                         // 5
  // This and the next two operations work with setGamma, which sits far away at slot 116.
  virtual bool isGammaApplied() = 0;                                                   // 6
  virtual void applyGamma() = 0;                                                       // 7
  virtual void restoreGamma() = 0;                                                     // 8

  // --- the frame (slots 9-16)
  virtual void beginFrame() = 0;                                                       // 9
  // Slot order is not call order: endFrame stands before endScene3d in the table, but that says
  // nothing about which is called first.
  virtual void beginScene3d() = 0;                                                     // 10
  virtual void endFrame() = 0;                                                         // 11
  virtual void endScene3d() = 0;                                                       // 12
  // The result points to a record of ten counters, indexed by the constants in FrameStats:
  // counters[2] holds particle triangles and counters[4] meshes drawn.
  virtual FrameStats* getFrameStats() = 0;                                             // 13
  virtual int32_t getWidth() = 0;                                                      // 14
  virtual int32_t getHeight() = 0;                                                     // 15
  virtual kwImagePixelFormat getPixelFormat() = 0;                                     // 16

  // --- device objects (slots 17-63); an index below 0 asks for the current one
  virtual int32_t getWindowCount() = 0;                                                // 17
  // A text converts to kwCName implicitly, so createWindow("main") passes a temporary that dies at
  // the end of the calling statement. A driver that needs the name later must copy it, not keep
  // the reference.
  virtual kwCDeviceWindow* createWindow(const kwCName& name) = 0;                      // 18
  virtual bool destroyWindow(kwCDeviceWindow* window) = 0;                             // 19
  virtual bool selectWindow(kwCDeviceWindow* window) = 0;                              // 20
  // Names compare by identifier and then by text, case-sensitively, so "Main" does not find
  // "main".
  virtual kwCDeviceWindow* findWindow(const kwCName& name) = 0;                        // 21
  virtual kwCDeviceWindow* getWindow(int32_t index) = 0;                               // 22
  virtual int32_t getCameraCount() = 0;                                                // 23
  virtual kwCDeviceCamera* createCamera(const kwCName& name) = 0;                      // 24
  virtual bool destroyCamera(kwCDeviceCamera* camera) = 0;                             // 25
  virtual bool selectCamera(kwCDeviceCamera* camera) = 0;                              // 26
  virtual kwCDeviceCamera* findCamera(const kwCName& name) = 0;                        // 27
  virtual kwCDeviceCamera* getCamera(int32_t index) = 0;                               // 28
  virtual int32_t getTextureCount() = 0;                                               // 29
  // The only operation here that takes the mipmappable flag, so it has to be right when the
  // texture is made.
  virtual kwCDeviceTexture* createTexture(const kwCName& name, bool mipmappable) = 0;  // 30
  // The destructor of kwCTexture gives its device texture back through this call, so a texture
  // owned by a kwCTexture must not be destroyed directly as well.
  virtual bool destroyTexture(kwCDeviceTexture* texture) = 0;                          // 31
  // kwCTexture::select uses the selected texture as the one on stage 0.
  virtual bool selectTexture(kwCDeviceTexture* texture) = 0;                           // 32
  virtual kwCDeviceTexture* findTexture(const kwCName& name) = 0;                      // 33
  virtual kwCDeviceTexture* getTexture(int32_t index) = 0;                             // 34
  virtual int32_t getFontCount() = 0;                                                  // 35
  virtual kwCDeviceFont* createFont(const kwCName& name) = 0;                          // 36
  virtual bool destroyFont(kwCDeviceFont* font) = 0;                                   // 37
  virtual bool selectFont(kwCDeviceFont* font) = 0;                                    // 38
  virtual kwCDeviceFont* findFont(const kwCName& name) = 0;                            // 39
  virtual kwCDeviceFont* getFont(int32_t index) = 0;                                   // 40
  virtual int32_t getMaterialCount() = 0;                                              // 41
  virtual kwCDeviceMaterial* createMaterial(const kwCName& name) = 0;                  // 42
  virtual bool destroyMaterial(kwCDeviceMaterial* material) = 0;                       // 43
  // Takes the device material, which knows nothing of changes still pending in its kwCMaterial. Go
  // through kwCMaterial::select, which brings the device material up to date first.
  virtual bool selectMaterial(kwCDeviceMaterial* material) = 0;                        // 44
  virtual kwCDeviceMaterial* findMaterial(const kwCName& name) = 0;                    // 45
  virtual kwCDeviceMaterial* getMaterial(int32_t index) = 0;                           // 46
  virtual int32_t getMeshCount() = 0;                                                  // 47
  // Creation can fail, and kwCMesh then keeps a null device mesh, so the result needs a check
  // before use.
  virtual kwCDeviceMesh* createMesh(const kwCName& name) = 0;                          // 48
  virtual bool destroyMesh(kwCDeviceMesh* mesh) = 0;                                   // 49
  virtual kwCDeviceMesh* findMesh(const kwCName& name) = 0;                            // 50
  virtual kwCDeviceMesh* getMesh(int32_t index) = 0;                                   // 51
  virtual int32_t getVertexBufferCount() = 0;                                          // 52
  virtual kwCDeviceVertexBuffer* createVertexBuffer(const kwCName& name) = 0;          // 53
  virtual bool destroyVertexBuffer(kwCDeviceVertexBuffer* buffer) = 0;                 // 54
  virtual kwCDeviceVertexBuffer* findVertexBuffer(const kwCName& name) = 0;            // 55
  virtual kwCDeviceVertexBuffer* getVertexBuffer(int32_t index) = 0;                   // 56
  virtual int32_t getImageCount() = 0;                                                 // 57
  // Images are handed out as kwCImage itself, with no separate device class as for textures or
  // fonts.
  virtual kwCImage* createImage(const kwCName& name) = 0;                              // 58
  virtual bool destroyImage(kwCImage* image) = 0;                                      // 59
  virtual kwCImage* findImage(const kwCName& name) = 0;                                // 60
  virtual kwCImage* getImage(int32_t index) = 0;                                       // 61
  virtual int32_t getWindowWidth() = 0;                                                // 62
  virtual int32_t getWindowHeight() = 0;                                               // 63

  // --- render settings (slots 64-82)
  virtual kwCColour& getBackgroundColour() = 0;                                        // 64
  virtual void setBackgroundColour(const kwCColour& colour) = 0;                       // 65
  virtual kwCColour& getColour() = 0;                                                  // 66
  virtual void setColour(const kwCColour& colour) = 0;                                 // 67
  virtual int32_t getClearMode() = 0;                                                  // 68
  virtual void setClearMode(int32_t mode) = 0;                                         // 69
  virtual int32_t getDepthMode() = 0;                                                  // 70
  // Takes an unsigned mode while getDepthMode returns a signed one, so saving and restoring
  // converts the value. The bits survive the round trip.
  virtual void setDepthMode(uint32_t mode) = 0;                                        // 71
  virtual int32_t getFiltering() = 0;                                                  // 72
  virtual void setFiltering(int32_t filtering) = 0;                                    // 73
  virtual int32_t getStoredFlag() = 0;                                                 // 74
  virtual void setStoredFlag(int32_t value) = 0;                                       // 75
  virtual int32_t getClipping() = 0;                                                   // 76
  // Takes a mode and a plane mask, while getClipping returns a single number. To keep clipping
  // across a change, use pushState with flag 2 and then popState.
  virtual void setClipping(int32_t mode, int32_t planeMask) = 0;                       // 77
  virtual int32_t getFog() = 0;                                                        // 78
  virtual void setFog(int32_t fog) = 0;                                                // 79
  // The record carries its own fog value beside colour, density, start and end, so it overlaps
  // with setFog. The fields must all be filled in, except unused.
  virtual void setFogParameters(FogParameters* parameters) = 0;                        // 80
  virtual int32_t getStoredMode() = 0;                                                 // 81
  virtual void setStoredMode(int32_t mode) = 0;                                        // 82

  // --- state stack (slots 83-85); pushState flags: 1 world matrix, 2 clipping
  virtual void resetStateStack() = 0;                                                  // 83
  // The flags combine: 1 | 2 = 3 saves the world matrix and clipping together, while 1 leaves
  // clipping out.
  virtual void pushState(uint32_t flags) = 0;                                          // 84
  // Takes no flags, so what comes back depends on the matching pushState. Each push needs its pop
  // on every path, early returns included, or later pops restore the wrong entry.
  virtual void popState() = 0;                                                         // 85

  // --- 2D drawing and text (slots 86-96), in pixels or virtual units when scaled
  virtual void drawPoint(int32_t x, int32_t y, bool scaled) = 0;                       // 86
  virtual void drawPoints(int32_t count, const ScreenPoint* points, bool scaled) = 0;  // 87
  virtual void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool scaled) = 0;  // 88
  // Takes a size, unlike drawLine, which takes a second end point: a rectangle from (10, 10) to
  // (30, 20) is passed as 10, 10, 20, 10.
  virtual void drawRectangle(int32_t x, int32_t y, int32_t width, int32_t height, bool filled,
                             bool scaled) = 0;                                         // 89
  // The whole record is copied into the call, so its size and field order are part of the
  // interface. Its scaled field is 32 bits wide for that reason and must be set as a full number.
  virtual void drawImageQuad(ImageQuad quad) = 0;                                      // 90
  virtual void drawTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            bool filled, bool fade, bool scaled) = 0;                  // 91
  virtual void drawImage(int32_t x, int32_t y, kwCImage* image) = 0;                   // 92
  // One width and height serve for both the source part and the drawn area, so this call has no
  // way to ask for stretching. drawImageQuad takes separate screen and texture boxes.
  virtual void drawImagePart(int32_t x, int32_t y, kwCImage* image, int32_t sourceX, int32_t sourceY,
                             int32_t width, int32_t height) = 0;                       // 93
  virtual void drawCircle(int32_t centreX, int32_t centreY, int32_t radius, bool filled) = 0;  // 94
  virtual void drawEllipse(int32_t centreX, int32_t centreY, int32_t radiusX, int32_t radiusY,
                           bool filled) = 0;                                           // 95
  // Arguments after format are not type-checked, and a float arrives as a double. Pass getString()
  // for a kwCName, not the object. With 32-bit MSVC a variadic member function uses the cdecl
  // convention, with the object pointer on the stack, so a driver must declare the ellipsis too.
  virtual void print(int32_t x, int32_t y, const char* format, ...) = 0;               // 96

  // --- 3D drawing and batches (slots 97-111)
  virtual void renderPoint(const void* point) = 0;                                     // 97
  // The vertices are passed as non-const pointers, here and in the triangle and quad calls, so the
  // signature does not promise that they come back unchanged.
  virtual void renderLine(Vertex3d* a, Vertex3d* b) = 0;                               // 98
  virtual void reservedB(uint32_t value) = 0;                                          // 99
  virtual void reservedC(uint32_t value) = 0;                                          // 100
  // A fan of n indices stands for n - 2 triangles that share the first one: 0, 1, 2, 3, 4 gives
  // (0,1,2), (0,2,3) and (0,3,4). Indices are 16 bits wide, so they reach vertices 0 to 65535. No
  // vertex buffer is passed here; beginIndexedFans at slot 135 takes it.
  virtual void addFan(int32_t indexCount, const uint16_t* indices, uint32_t ignored) = 0;  // 101
  // Reads three vertices lying next to each other, 3 * 36 = 108 bytes. For vertices stored apart,
  // addTriangleVertices takes three pointers.
  virtual void addTriangle(Vertex3d* threeVertices) = 0;                               // 102
  virtual void addTriangleVertices(Vertex3d* a, Vertex3d* b, Vertex3d* c) = 0;         // 103
  // This and endTriangles are not pure, so a driver that leaves them out still compiles. With
  // slots 137 to 153 they make up the nineteen default bodies.
  virtual void beginTriangles();                                                       // 104
  virtual void endTriangles();                                                         // 105
  // The four vertices must be contiguous, 4 * 36 = 144 bytes.
  virtual void renderQuad(Vertex3d* fourVertices) = 0;                                 // 106
  virtual void renderQuadVertices(Vertex3d* a, Vertex3d* b, Vertex3d* c, Vertex3d* d) = 0;  // 107
  // Takes the engine's mesh, not the device mesh. Its getDeviceMesh may return null, so an
  // implementation has to check before drawing.
  virtual void renderMesh(kwCMesh* mesh) = 0;                                          // 108
  // Only the small batch record is copied. The particles stay in the caller's array, which must
  // hold at least count entries and live through the call. A gridSize of 4 means a texture of 4 *
  // 4 = 16 frames.
  virtual void renderParticles(ParticleBatch batch) = 0;                               // 109
  // Texture coordinates of the corners (x0, y1), (x1, y1), (x1, y0), (x0, y0).
  virtual void renderSprite(float x0, float y0, float x1, float y1, kwCVector2d* t0, kwCVector2d* t1,
                            kwCVector2d* t2, kwCVector2d* t3, kwCColour* colour) = 0;  // 110
  // Outcode of the box (min, max) against the current camera.
  virtual uint32_t testBounds(const kwCVector3d& min, const kwCVector3d& max) = 0;     // 111

  // --- cursor, flags, palettes and miscellany (slots 112-136)
  virtual void setCursorPosition(float x, float y) = 0;                                // 112
  virtual void setCursor(int32_t kind, kwCImage* image) = 0;                           // 113
  // Returns the cursor through its two pointer arguments, in the same order in which setCursor
  // takes the values.
  virtual void getCursor(int32_t* kind, kwCImage** image) = 0;                         // 114
  virtual void setStoredVector(StoredVector values) = 0;                               // 115
  virtual void setGamma(float step) = 0;                                               // 116
  virtual void clear(bool depthOnly) = 0;                                              // 117
  // Returns an int, not a bool, so treat the result as zero or nonzero and do not compare it with
  // true.
  virtual int testFlags(uint32_t mask) = 0;                                            // 118
  // The argument is a mask of flags to change, not the new state: clearing 0x1 from 0x5 leaves
  // 0x4.
  virtual void clearFlags(uint32_t mask) = 0;                                          // 119
  virtual void setFlags(uint32_t mask) = 0;                                            // 120
  virtual int reservedD() = 0;                                                         // 121
  virtual void reservedE(uint32_t value) = 0;                                          // 122
  virtual int32_t getPaletteIndex() = 0;                                               // 123
  // Palettes are chosen by number, not by pointer. Indices obtained before clearPalettes should
  // not be used after it.
  virtual void selectPalette(int32_t index) = 0;                                       // 124
  virtual void clearPalettes() = 0;                                                    // 125
  virtual void addPalette(kwCPalette* palette) = 0;                                    // 126
  virtual void reservedF(uint32_t value) = 0;                                          // 127
  virtual void setWindowHandle(HWND window) = 0;                                       // 128
  virtual bool isFullscreen() = 0;                                                     // 129
  virtual void resetDepthBias() = 0;                                                   // 130
  virtual void reservedG(uint32_t value) = 0;                                          // 131
  virtual void unlockTriangles() = 0;                                                  // 132
  virtual AdapterInfo* selectAdapter(int32_t index) = 0;                               // 133
  virtual bool applyDisplayMode() = 0;                                                 // 134
  // Passes the vertex buffer for the fans that follow through addFan; flushFans at slot 136
  // belongs to the same batch.
  virtual int beginIndexedFans(kwCDeviceVertexBuffer* buffer) = 0;                     // 135
  virtual void flushFans() = 0;                                                        // 136

  // --- operations with default bodies (slots 137-153)
  virtual int getAdapterCount();                                                       // 137
  virtual const char* getAdapterName(int32_t index);                                   // 138
  virtual const char* getDescription(int32_t index);                                   // 139
  virtual bool isAdapterFlagA(int32_t index);                                          // 140
  virtual bool isAdapterFlagB(int32_t index);                                          // 141
  virtual bool isAdapterFlagC(int32_t index);                                          // 142
  virtual void flushFonts();                                                           // 143
  virtual void setLineMode(int32_t mode);                                              // 144
  virtual void playVideo(const char* fileName, float volume);                          // 145
  virtual bool updateVideo();                                                          // 146
  virtual void closeVideo();                                                           // 147
  virtual void setCursorColour(const kwCColour& colour);                               // 148
  virtual void reservedH(uint32_t value);                                              // 149
  virtual void flushQueuedMeshes(uint32_t unused);                                     // 150
  // Works like addFan but adds a mask, and the vertex buffer arrives only in renderMaskedFans. The
  // indices gathered here must therefore fit the buffer passed there.
  virtual void addMaskedFan(int32_t indexCount, const uint16_t* indices, uint32_t mask);  // 151
  virtual void renderMaskedFans(kwCDeviceVertexBuffer* buffer, bool reprocess, uint32_t mask);  // 152
  virtual void resetMaskedFans();                                                      // 153
  // clang-format on

 protected:
  // Construction and destruction are protected, so only a driver's derived class can use them.
  // Deleting through a kwCRenderContext pointer does not compile, and a virtual destructor would
  // add to the table.
  kwCRenderContext() = default;
  // Not virtual: the object is destroyed as the class it was made as.
  ~kwCRenderContext() = default;
};

#endif

// The driver object: the engine's render context, its settings and its shared device state.
#ifndef KW_D3D8_CONTEXT_H
#define KW_D3D8_CONTEXT_H

#include <windows.h>
#include <d3d8.h>

#include <cstdarg>
#include <cstdint>

#include "kwArray.h"
#include "kwColour.h"
#include "kwDriverTypes.h"
#include "kwEngineCodes.h"
#include "kwEngineCodes.h"
#include "kwImagePixelFormat.h"
#include "kwMaterial.h"
#include "kwRenderContext.h"
#include "kwRenderRecords.h"

struct IDirect3DDevice8;
struct IDirect3DIndexBuffer8;
struct IDirect3DVertexBuffer8;
class kwCD3D8Camera;
class kwCD3D8Device;
class kwCD3D8Image;
class kwCD3D8Material;
class kwCD3D8Mesh;
class kwCD3D8Texture;
class kwCD3D8VertexBuffer;
class kwCD3D8Window;
class kwCDeviceFont;

// The driver object: the engine's render context on Direct3D 8. There is
// one per process, made and destroyed only by kwDriverEntry. Every request of
// the engine is one of the 154 operations below, in the engine's slot order.
class kwCD3D8Context final : public kwCRenderContext {
 public:
  static constexpr int kStateStackCapacity = 100;
  static constexpr int kTextureStageCount = 8;
  static constexpr int kStageStateCount = 32;
  static constexpr int kRenderStateCount = 255;
  static constexpr int kSineTableSize = 450;  // sine of whole degrees 0-449

  kwCD3D8Context();
  ~kwCD3D8Context();
  kwCD3D8Context(const kwCD3D8Context&) = delete;
  kwCD3D8Context& operator=(const kwCD3D8Context&) = delete;

  // --- draw mode and set-up
  void setDrawMode(uint32_t mode) override;  // 0
  void reservedA(uint32_t value) override;  // 1
  int getMaxTextureSize() override;  // 2
  void setMessageCallback(kwMessageCallback callback) override;  // 3
  bool initialise(HWND window, uint32_t unused1, uint32_t unused2, uint32_t unused3, bool fixedResolution,
                  int32_t virtualWidth, int32_t virtualHeight, bool windowed) override;  // 4
  void shutdown() override;  // 5
  bool isGammaApplied() override;  // 6
  void applyGamma() override;  // 7
  void restoreGamma() override;  // 8
  // --- the frame
  void beginFrame() override;  // 9
  void beginScene3d() override;  // 10
  void endFrame() override;  // 11
  void endScene3d() override;  // 12
  FrameStats* getFrameStats() override;  // 13
  int32_t getWidth() override;  // 14
  int32_t getHeight() override;  // 15
  kwImagePixelFormat getPixelFormat() override;  // 16
  // --- device-object registries
  int32_t getWindowCount() override;  // 17
  kwCDeviceWindow* createWindow(const kwCName& name) override;  // 18
  bool destroyWindow(kwCDeviceWindow* window) override;  // 19
  bool selectWindow(kwCDeviceWindow* window) override;  // 20
  kwCDeviceWindow* findWindow(const kwCName& name) override;  // 21
  kwCDeviceWindow* getWindow(int32_t index) override;  // 22
  int32_t getCameraCount() override;  // 23
  kwCDeviceCamera* createCamera(const kwCName& name) override;  // 24
  bool destroyCamera(kwCDeviceCamera* camera) override;  // 25
  bool selectCamera(kwCDeviceCamera* camera) override;  // 26
  kwCDeviceCamera* findCamera(const kwCName& name) override;  // 27
  kwCDeviceCamera* getCamera(int32_t index) override;  // 28
  int32_t getTextureCount() override;  // 29
  kwCDeviceTexture* createTexture(const kwCName& name, bool mipmappable) override;  // 30
  bool destroyTexture(kwCDeviceTexture* texture) override;  // 31
  bool selectTexture(kwCDeviceTexture* texture) override;  // 32
  kwCDeviceTexture* findTexture(const kwCName& name) override;  // 33
  kwCDeviceTexture* getTexture(int32_t index) override;  // 34
  int32_t getFontCount() override;  // 35
  kwCDeviceFont* createFont(const kwCName& name) override;  // 36
  bool destroyFont(kwCDeviceFont* font) override;  // 37
  bool selectFont(kwCDeviceFont* font) override;  // 38
  kwCDeviceFont* findFont(const kwCName& name) override;  // 39
  kwCDeviceFont* getFont(int32_t index) override;  // 40
  int32_t getMaterialCount() override;  // 41
  kwCDeviceMaterial* createMaterial(const kwCName& name) override;  // 42
  bool destroyMaterial(kwCDeviceMaterial* material) override;  // 43
  bool selectMaterial(kwCDeviceMaterial* material) override;  // 44
  kwCDeviceMaterial* findMaterial(const kwCName& name) override;  // 45
  kwCDeviceMaterial* getMaterial(int32_t index) override;  // 46
  int32_t getMeshCount() override;  // 47
  kwCDeviceMesh* createMesh(const kwCName& name) override;  // 48
  bool destroyMesh(kwCDeviceMesh* mesh) override;  // 49
  kwCDeviceMesh* findMesh(const kwCName& name) override;  // 50
  kwCDeviceMesh* getMesh(int32_t index) override;  // 51
  int32_t getVertexBufferCount() override;  // 52
  kwCDeviceVertexBuffer* createVertexBuffer(const kwCName& name) override;  // 53
  bool destroyVertexBuffer(kwCDeviceVertexBuffer* buffer) override;  // 54
  kwCDeviceVertexBuffer* findVertexBuffer(const kwCName& name) override;  // 55
  kwCDeviceVertexBuffer* getVertexBuffer(int32_t index) override;  // 56
  int32_t getImageCount() override;  // 57
  kwCImage* createImage(const kwCName& name) override;  // 58
  bool destroyImage(kwCImage* image) override;  // 59
  kwCImage* findImage(const kwCName& name) override;  // 60
  kwCImage* getImage(int32_t index) override;  // 61
  int32_t getWindowWidth() override;  // 62
  int32_t getWindowHeight() override;  // 63
  // --- render settings
  kwCColour& getBackgroundColour() override;  // 64
  void setBackgroundColour(const kwCColour& colour) override;  // 65
  kwCColour& getColour() override;  // 66
  void setColour(const kwCColour& colour) override;  // 67
  int32_t getClearMode() override;  // 68
  void setClearMode(int32_t mode) override;  // 69
  int32_t getDepthMode() override;  // 70
  void setDepthMode(uint32_t mode) override;  // 71
  int32_t getFiltering() override;  // 72
  void setFiltering(int32_t filtering) override;  // 73
  int32_t getStoredFlag() override;  // 74
  void setStoredFlag(int32_t value) override;  // 75
  int32_t getClipping() override;  // 76
  void setClipping(int32_t mode, int32_t planeMask) override;  // 77
  int32_t getFog() override;  // 78
  void setFog(int32_t fog) override;  // 79
  void setFogParameters(FogParameters* parameters) override;  // 80
  int32_t getStoredMode() override;  // 81
  void setStoredMode(int32_t mode) override;  // 82
  // --- state stack
  void resetStateStack() override;  // 83
  void pushState(uint32_t flags) override;  // 84
  void popState() override;  // 85
  // --- 2D drawing and text
  void drawPoint(int32_t x, int32_t y, bool scaled) override;  // 86
  void drawPoints(int32_t count, const ScreenPoint* points, bool scaled) override;  // 87
  void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool scaled) override;  // 88
  void drawRectangle(int32_t x, int32_t y, int32_t width, int32_t height, bool filled, bool scaled) override;  // 89
  void drawImageQuad(ImageQuad quad) override;  // 90
  void drawTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool filled, bool fade,
                    bool scaled) override;  // 91
  void drawImage(int32_t x, int32_t y, kwCImage* image) override;  // 92
  void drawImagePart(int32_t x, int32_t y, kwCImage* image, int32_t sourceX, int32_t sourceY, int32_t width,
                     int32_t height) override;  // 93
  void drawCircle(int32_t centreX, int32_t centreY, int32_t radius, bool filled) override;  // 94
  void drawEllipse(int32_t centreX, int32_t centreY, int32_t radiusX, int32_t radiusY, bool filled) override;  // 95
  void print(int32_t x, int32_t y, const char* format, ...) override;  // 96
  // --- 3D drawing and batches
  void renderPoint(const void* point) override;  // 97
  void renderLine(Vertex3d* a, Vertex3d* b) override;  // 98
  void reservedB(uint32_t value) override;  // 99
  void reservedC(uint32_t value) override;  // 100
  void addFan(int32_t indexCount, const uint16_t* indices, uint32_t ignored) override;  // 101
  void addTriangle(Vertex3d* threeVertices) override;  // 102
  void addTriangleVertices(Vertex3d* a, Vertex3d* b, Vertex3d* c) override;  // 103
  void beginTriangles() override;  // 104
  void endTriangles() override;  // 105
  void renderQuad(Vertex3d* fourVertices) override;  // 106
  void renderQuadVertices(Vertex3d* a, Vertex3d* b, Vertex3d* c, Vertex3d* d) override;  // 107
  void renderMesh(kwCMesh* mesh) override;  // 108
  void renderParticles(ParticleBatch batch) override;  // 109
  void renderSprite(float x0, float y0, float x1, float y1, kwCVector2d* t0, kwCVector2d* t1, kwCVector2d* t2,
                    kwCVector2d* t3, kwCColour* colour) override;  // 110
  uint32_t testBounds(const kwCVector3d& min, const kwCVector3d& max) override;  // 111
  // --- cursor, flags, palettes and miscellany
  void setCursorPosition(float x, float y) override;  // 112
  void setCursor(int32_t kind, kwCImage* image) override;  // 113
  void getCursor(int32_t* kind, kwCImage** image) override;  // 114
  void setStoredVector(StoredVector values) override;  // 115
  void setGamma(float step) override;  // 116
  void clear(bool depthOnly) override;  // 117
  int testFlags(uint32_t mask) override;  // 118
  void clearFlags(uint32_t mask) override;  // 119
  void setFlags(uint32_t mask) override;  // 120
  int reservedD() override;  // 121
  void reservedE(uint32_t value) override;  // 122
  int32_t getPaletteIndex() override;  // 123
  void selectPalette(int32_t index) override;  // 124
  void clearPalettes() override;  // 125
  void addPalette(kwCPalette* palette) override;  // 126
  void reservedF(uint32_t value) override;  // 127
  void setWindowHandle(HWND window) override;  // 128
  bool isFullscreen() override;  // 129
  void resetDepthBias() override;  // 130
  void reservedG(uint32_t value) override;  // 131
  void unlockTriangles() override;  // 132
  AdapterInfo* selectAdapter(int32_t index) override;  // 133
  bool applyDisplayMode() override;  // 134
  int beginIndexedFans(kwCDeviceVertexBuffer* buffer) override;  // 135
  void flushFans() override;  // 136
  // --- adapters, fonts, video and masked fans
  int getAdapterCount() override;  // 137
  const char* getAdapterName(int32_t index) override;  // 138
  const char* getDescription(int32_t index) override;  // 139
  bool isAdapterFlagA(int32_t index) override;  // 140
  bool isAdapterFlagB(int32_t index) override;  // 141
  bool isAdapterFlagC(int32_t index) override;  // 142
  void flushFonts() override;  // 143
  void setLineMode(int32_t mode) override;  // 144
  void playVideo(const char* fileName, float volume) override;  // 145
  bool updateVideo() override;  // 146
  void closeVideo() override;  // 147
  void setCursorColour(const kwCColour& colour) override;  // 148
  void reservedH(uint32_t value) override;  // 149
  void flushQueuedMeshes(uint32_t unused) override;  // 150
  void addMaskedFan(int32_t indexCount, const uint16_t* indices, uint32_t mask) override;  // 151
  void renderMaskedFans(kwCDeviceVertexBuffer* buffer, bool reprocess, uint32_t mask) override;  // 152
  void resetMaskedFans() override;  // 153

  // --- state stack entries the caller keeps (the queued mesh draws)
  void saveState(uint32_t flags, StateStackEntry& entry);
  void restoreState(const StateStackEntry& entry);

  // --- batches
  // Closes the triangle batch without drawing and drops the fan batcher's
  // locked indices, stored fans and transformed vertices: the buffers they
  // live in are about to be released. releaseDeviceBuffers calls it first.
  void releaseBatchState();

  // --- device holder, adapters and registries
  // Resets and enumerates at most DeviceGlobals::kMaxAdapters adapter records.
  void enumerateAdapters();
  // Frees each material on the free list once and empties the list.
  void releaseFreeMaterials();
  // Destroys a window or camera at driver destruction, the default window
  // included.
  void discardWindow(kwCD3D8Window* window);
  void discardCamera(kwCD3D8Camera* camera);
  void createDefaultWindow();
  void createDefaultMaterial();

  // --- state caches: every render and texture-stage state goes through these
  // (except D3DRS_AMBIENT, D3DTSS_MIPMAPLODBIAS of stages 0 and 1 and
  // D3DRS_CLIPPLANEENABLE, which are always set directly)
  void setRenderStateCached(D3DRENDERSTATETYPE state, uint32_t value);
  void setTextureStageStateCached(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value);
  // Makes every cached entry unset, so the next setting of any state sends.
  void invalidateStateCaches();
  // The device when the holder and its device exist, else null: every
  // operation that reaches the device asks this first.
  IDirect3DDevice8* activeDevice() const;
  // Writes the error text of a failed call to the debugger output; answers
  // the result unchanged.
  HRESULT logResult(HRESULT result);
  // Sends the fog colour, range and density held by setFogParameters again
  // (a Reset puts the device's fog states back to their defaults).
  void resendFogParameters();
  // Steps of setDrawMode and setDepthMode.
  void enterFlat2d();
  void enterTextured2d();
  void applyWindowDepthViewport();

  // --- material application
  // Turns the current material into Direct3D state through the state
  // caches; 3D drawing calls it when stateDirty was set.
  void applyMaterialStates();

  // --- shared device buffers
  void createDeviceBuffers();
  void releaseDeviceBuffers();  // everything but the cursor texture
  void buildDrawTables();  // the sine table; restarts quadCount
  IDirect3DVertexBuffer8* acquirePooledVertexBuffer(int32_t vertexCount, bool exclusive, int32_t* index);
  IDirect3DIndexBuffer8* acquirePooledIndexBuffer(int32_t indexCount, bool exclusive, int32_t* index);
  void addVertexBufferUse(int32_t index);
  void addIndexBufferUse(int32_t index);
  int32_t dropVertexBufferUse(int32_t index);
  int32_t dropIndexBufferUse(int32_t index);
  int32_t getVertexBufferUses(int32_t index);
  int32_t getIndexBufferUses(int32_t index);
  // Releases every pooled vertex buffer, then every pooled index buffer,
  // the last first, and empties the pools.
  void releaseBufferPools();
  // The lock discipline of the shared dynamic buffers, for their writers:
  // appends behind what is queued (D3DLOCK_NOOVERWRITE) while the request
  // fits, else restarts the buffer from 0 (D3DLOCK_DISCARD) and its counter
  // with it. The first vertex or quad written goes to *start. Null when the
  // buffer is missing, the lock fails or the request exceeds the buffer; the
  // counter is then unchanged. The writer advances the counter after its
  // draw and unlocks the buffer.
  ScreenVertex* lockRingVertices(int32_t count, DWORD extraFlags, int32_t* start);
  ScreenVertex* lockTextQuads(int32_t quads, int32_t& counter, int32_t* start);
  Vertex3d* lockQuadVertices(int32_t quads, DWORD extraFlags, int32_t* start);
  // Makes the cursor texture when there is none, and the built-in cursor
  // images when a display-mode change destroyed them.
  void prepareCursorTexture();

  // --- the mouse cursor
  // Makes the arrow, cross and hand images.
  void createCursorImages();
  // Loads cursorImage, keyed black and converted, into the cursor texture.
  void loadCursorPicture();
  // The kind of the built-in picture cursorImage is (0 when it is none or an
  // engine image), and the same picture shown again once a display-mode
  // change made the built-in images again: pictureKept tells whether the
  // cursor texture survived with the picture in it.
  int32_t shownBuiltInCursor() const;
  void showBuiltInCursorAgain(int32_t shown, bool pictureKept);
  // Draws the cursor sprite; endFrame calls it before the scene ends.
  void drawCursor();

  // --- initialisation and recovery
  void setDefaultStates();
  // Around every Reset: releases every default-pool resource the driver and
  // its device objects hold (by the pool each was made in), with stream 0
  // and the index source unbound; restoreDefaultPoolResources re-creates
  // them after a successful Reset.
  void releaseDefaultPoolResources();
  void restoreDefaultPoolResources();
  // Steps of applyDisplayMode.
  void destroyModeDependentObjects();
  bool buildFullScreenParameters();
  bool resetIntoNewMode(IDirect3DDevice8* device);
  // Steps of beginFrame.
  void recoverLostDevice(IDirect3DDevice8* device);
  void measureScreen();

  // --- fields, in the engine's order
  kwMessageCallback messageCallback = nullptr;
  int32_t ringVertexCount = 0;
  StateStackEntry stateStack[kStateStackCapacity];
  int32_t stateStackDepth = 0;
  FrameStats frameStats = {};
  kwCArray<kwCD3D8Window*> windows;
  kwCArray<kwCD3D8Camera*> cameras;
  kwCArray<kwCD3D8Texture*> textures;
  kwCArray<kwCD3D8Mesh*> meshes;
  kwCArray<kwCD3D8Material*> materials;
  kwCArray<kwCD3D8Material*> freeMaterials;
  kwCArray<kwCDeviceFont*> fonts;  // kwCD3D8SheetFont or kwCD3D8TrueTypeFont
  kwCArray<kwCD3D8Image*> images;
  kwCArray<kwCD3D8VertexBuffer*> vertexBuffers;
  kwCD3D8Window* currentWindow = nullptr;
  kwCD3D8Camera* currentCamera = nullptr;
  kwCDeviceFont* currentFont = nullptr;
  kwCD3D8Window* defaultWindow = nullptr;
  kwCD3D8Material* defaultMaterial = nullptr;
  StateCacheEntry textureStageStateCache[kTextureStageCount][kStageStateCount];
  StateCacheEntry renderStateCache[kRenderStateCount];
  bool gammaApplied = false;
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  kwCColour backgroundColour;
  kwCColour drawColour;
  int32_t clearMode = kClearModeDefaultWindow;
  int32_t depthMode = kDepthModeNone;
  int32_t filtering = kFilteringNone;
  int32_t storedFlag = 2;
  int32_t clipping = 0;
  int32_t fog = kFogNone;
  int32_t storedMode = 3;
  int32_t selectedAdapter = 0;
  float cursorX = 0.0f;
  float cursorY = 0.0f;
  int32_t cursorKind = 0;
  kwCD3D8Image* cursorImage = nullptr;
  ScreenVertex scratchVertices[3] = {};
  StoredVector storedVector = {};
  kwCD3D8Image* arrowCursorImage = nullptr;
  kwCD3D8Image* crossCursorImage = nullptr;
  kwCD3D8Image* handCursorImage = nullptr;
  uint32_t fogColour = 0xFF000000u;  // D3DCOLOR, opaque black until set
  bool stateDirty = true;
  float sineTable[kSineTableSize] = {};
  uint32_t flags = 0;
  int32_t currentPalette = -1;
  kwCArray<PaletteVariant*> palettes;
  int32_t drawMode = kDrawModeNone;
  kwCD3D8Texture* cursorTexture = nullptr;
  kwImagePixelFormat backBufferFormat = kwPixelFormatNone;
  IDirect3DVertexBuffer8* ringBuffer = nullptr;
  IDirect3DVertexBuffer8* textQuadBuffer = nullptr;
  IDirect3DIndexBuffer8* quadIndexBuffer = nullptr;
  IDirect3DVertexBuffer8* triangleBatchBuffer = nullptr;
  IDirect3DVertexBuffer8* processedBuffer = nullptr;
  kwCArray<IDirect3DVertexBuffer8*> vertexBufferPool;
  kwCArray<IDirect3DIndexBuffer8*> indexBufferPool;
  kwCArray<int32_t> vertexBufferPoolUses;
  kwCArray<int32_t> indexBufferPoolUses;
  IDirect3DVertexBuffer8* quadVertexBuffer = nullptr;
  IDirect3DIndexBuffer8* quadBatchIndexBuffer = nullptr;
  int32_t vertexBufferPoolFill = 0;
  int32_t indexBufferPoolFill = 0;
  IDirect3DIndexBuffer8* streamIndexBuffer = nullptr;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  bool fixedResolution = false;
  int32_t virtualWidth = 0;
  int32_t virtualHeight = 0;
  kwCD3D8Device* deviceHolder = nullptr;
  HWND window = nullptr;
  bool insideFrame = false;
  kwCD3D8Texture* currentTexture = nullptr;
  kwCD3D8Material* currentMaterial = nullptr;
  D3DMATERIAL8 frameMaterial = {};
  int32_t lineMode = kLineModeMaterial;
  kwCColour cursorColour;
  // Materials handed out again by createMaterial from the free list: in
  // neither registry nor free list, yet still the driver's to take back.
  kwCArray<kwCD3D8Material*> recycledMaterials;

  // --- kept beside the engine's fields
  HeldFogParameters heldFog;  // what setFogParameters last sent, for after a Reset
  // Which pooled buffers were made by shared requests: only those are handed
  // out again to shared requests.
  kwCArray<uint8_t> vertexBufferPoolShared;
  kwCArray<uint8_t> indexBufferPoolShared;
};

// Counters of the shared buffers, process-wide like the buffers' writers.
extern int32_t textQuadCount;  // glyph-sheet quads in textQuadBuffer
extern int32_t glyphQuadCount;  // TrueType quads in textQuadBuffer
extern uint16_t quadCount;  // quads in quadVertexBuffer
// The triangle batch: the next vertex in its locked window (null while the
// batch is closed), triangles written since the buffer was last discarded,
// and the first triangle of the open window.
extern Vertex3d* batchCursor;
extern int32_t batchTriangleCount;
extern int32_t batchWindowStart;

// Sets a material up the way the driver draws its sprites (cursor, video
// frames, images): texture modulated by the vertex colour, unlit, clamped,
// both faces, with the given alpha mode.
void setUpSpriteMaterial(kwCMaterial& material, kwAlphaMode alphaMode = kwAlpha3);

// Formats a message printf-style and hands it to the context's message
// routine; without a routine nothing is formatted. Messages longer than 255
// characters are cut to their first 255.
void reportMessage(kwCD3D8Context* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Hands a text to the message routine as it is: the text is never read as a
// format, so a '%' in an engine text cannot reach the formatter.
void reportText(kwCD3D8Context* context, const char* text);
void reportMessageV(kwCD3D8Context* context, const char* format, va_list arguments)
    __attribute__((format(printf, 2, 0)));

#endif

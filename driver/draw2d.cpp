// 2D drawing on the screen and text output. Points, lines and filled
// triangles are drawn at once from pre-transformed vertices appended to the
// shared ring buffer; rectangles, outlined triangles and ellipses are built
// from those; images are drawn by the image object and text by the font.
#include <d3d8.h>
#include <d3dx8.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "kwD3D8Context.h"
#include "kwD3D8Image.h"
#include "kwD3D8Texture.h"
#include "kwD3D8Window.h"
#include "kwDeviceFont.h"
#include "kwEngineCodes.h"
#include "kwMaterial.h"

namespace {

float floatFromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Depths of the 2D vertices: points and lines lie right at the front,
// triangles and image quads right at the back.
const float kFrontDepth = floatFromBits(0x322BCC77u);  // 1e-8
const float kBackDepth = floatFromBits(0x3F7FBE77u);  // 0.999

constexpr float kHalfDiagonal = 0.70710677f;

constexpr int kPrintCapacity = 256;  // at most 255 characters and the zero

int32_t clampToInt32(int64_t value) {
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(value, std::numeric_limits<int32_t>::min()),
                                                std::numeric_limits<int32_t>::max()));
}

// A float product truncated toward zero, NaN as 0 and clamped to 32 bits.
int32_t truncateToInt32(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483520.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// The window 2D coordinates are relative to: the current window, else the
// default window, else the whole screen at (0, 0).
struct WindowArea {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

kwCD3D8Window* drawingWindow(kwCD3D8Context& context) {
  return context.currentWindow ? context.currentWindow : context.defaultWindow;
}

WindowArea windowArea(kwCD3D8Context& context) {
  WindowArea area;
  if (kwCD3D8Window* window = drawingWindow(context)) {
    area = {window->getX(), window->getY(), window->getWidth(), window->getHeight()};
  } else {
    area.width = context.getWidth();
    area.height = context.getHeight();
  }
  return area;
}

// Maps window coordinates to back-buffer pixels, scaled from the virtual
// screen when asked.
struct ScreenMapping {
  int32_t originX = 0;
  int32_t originY = 0;
  float scaleX = 1.0f;
  float scaleY = 1.0f;

  // The sum is made in integers and converted before the product.
  float screenX(int32_t x) const { return static_cast<float>(int64_t(x) + originX) * scaleX; }
  float screenY(int32_t y) const { return static_cast<float>(int64_t(y) + originY) * scaleY; }
};

ScreenMapping screenMapping(kwCD3D8Context& context, bool scaled) {
  const WindowArea area = windowArea(context);
  ScreenMapping mapping;
  mapping.originX = area.x;
  mapping.originY = area.y;
  if (scaled) {
    mapping.scaleX = context.scaleX;
    mapping.scaleY = context.scaleY;
  }
  return mapping;
}

// A vertex in the draw colour. The specular colour and the texture
// coordinates are always written: a material that enables specular would
// otherwise add whatever the buffer held.
ScreenVertex screenVertex(float x, float y, float depth, float rhw, uint32_t diffuse) {
  ScreenVertex vertex = {};
  vertex.x = x;
  vertex.y = y;
  vertex.z = depth;
  vertex.rhw = rhw;
  vertex.diffuse = diffuse;
  vertex.specular = 0;
  vertex.u = 0.0f;
  vertex.v = 0.0f;
  return vertex;
}

// Appends the vertices to the ring buffer and draws them; a primitive whose
// lock fails is not drawn and leaves the counter as it was.
void drawFromRing(kwCD3D8Context& context, D3DPRIMITIVETYPE type, UINT primitives, const ScreenVertex* vertices,
                  int32_t count, DWORD extraLockFlags) {
  IDirect3DDevice8* device = context.activeDevice();
  if (!device) return;
  int32_t start = 0;
  ScreenVertex* target = context.lockRingVertices(count, extraLockFlags, &start);
  if (!target) return;
  std::memcpy(target, vertices, sizeof(ScreenVertex) * static_cast<size_t>(count));
  context.ringBuffer->Unlock();
  device->SetVertexShader(kScreenVertexFvf);
  device->SetStreamSource(0, context.ringBuffer, D3DXGetFVFVertexSize(kScreenVertexFvf));
  device->DrawPrimitive(type, static_cast<UINT>(start), primitives);
  context.ringVertexCount = start + count;
}

}  // namespace

void setUpSpriteMaterial(kwCMaterial& material, kwAlphaMode alphaMode) {
  material.setTexturingMode(kwTexturing2);
  material.setAlphaMode(alphaMode);
  material.setCullingMode(kwCullNone);
  material.setShadingMode(kwShadingGouraudUnlit);
  material.setClampMode(kwClampClamp);
}

void kwCD3D8Context::drawPoint(int32_t x, int32_t y, bool scaled) {
  setDrawMode(kDrawModeFlat2d);
  setClipping(kClippingOff, kAllPlanes);
  const ScreenMapping map = screenMapping(*this, scaled);
  const ScreenVertex vertex = screenVertex(map.screenX(x), map.screenY(y), kFrontDepth, 1.0f, drawColour.getValue());
  drawFromRing(*this, D3DPT_POINTLIST, 1, &vertex, 1, D3DLOCK_NOSYSLOCK);
}

void kwCD3D8Context::drawPoints(int32_t count, const ScreenPoint* points, bool scaled) {
  setDrawMode(kDrawModeFlat2d);
  IDirect3DDevice8* device = activeDevice();
  if (!device || !points) return;
  const ScreenMapping map = screenMapping(*this, scaled);
  static const uint16_t kFirstIndex = 0;
  for (int32_t i = 0; i < count; ++i) {
    // setDrawMode gave the scratch vertex its depth, rhw and colour.
    scratchVertices[0].x = map.screenX(points[i].x);
    scratchVertices[0].y = map.screenY(points[i].y);
    device->SetVertexShader(kScreenVertexFvf);
    // A failed draw is passed over; the next point follows.
    device->DrawIndexedPrimitiveUP(D3DPT_POINTLIST, 0, 1, 1, &kFirstIndex, D3DFMT_INDEX16, scratchVertices,
                                   sizeof(ScreenVertex));
  }
}

void kwCD3D8Context::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool scaled) {
  setDrawMode(kDrawModeFlat2d);
  setClipping(kClippingOff, kAllPlanes);
  const ScreenMapping map = screenMapping(*this, scaled);
  const uint32_t colour = drawColour.getValue();
  const ScreenVertex vertices[2] = {screenVertex(map.screenX(x1), map.screenY(y1), kFrontDepth, 1.0f, colour),
                                    screenVertex(map.screenX(x2), map.screenY(y2), kFrontDepth, 1.0f, colour)};
  drawFromRing(*this, D3DPT_LINELIST, 1, vertices, 2, 0);
}

void kwCD3D8Context::drawRectangle(int32_t x, int32_t y, int32_t width, int32_t height, bool filled, bool scaled) {
  const int32_t x2 = clampToInt32(int64_t(x) + width - 1);
  const int32_t y2 = clampToInt32(int64_t(y) + height - 1);
  if (filled) {
    drawTriangle(x, y, x2, y, x2, y2, true, false, scaled);
    drawTriangle(x, y, x2, y2, x, y2, true, false, scaled);
    return;
  }
  drawLine(x, y, x2, y, scaled);
  drawLine(x2, y, x2, y2, scaled);
  drawLine(x2, y2, x, y2, scaled);
  drawLine(x, y2, x, y, scaled);
}

void kwCD3D8Context::drawTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool filled,
                                  bool fade, bool scaled) {
  if (!filled) {
    drawLine(x0, y0, x1, y1, scaled);
    drawLine(x1, y1, x2, y2, scaled);
    drawLine(x2, y2, x0, y0, scaled);
    return;
  }
  setDrawMode(kDrawModeFlat2d);
  setClipping(kClippingOff, kAllPlanes);
  const ScreenMapping map = screenMapping(*this, scaled);
  const uint32_t colour = drawColour.getValue();
  // A faded triangle fades from its first corner: the others get a quarter
  // of the alpha.
  const uint32_t faded = fade ? (colour & 0x00FFFFFFu) | (((colour >> 24) >> 2) << 24) : colour;
  const ScreenVertex vertices[3] = {screenVertex(map.screenX(x0), map.screenY(y0), kBackDepth, kBackDepth, colour),
                                    screenVertex(map.screenX(x1), map.screenY(y1), kBackDepth, kBackDepth, faded),
                                    screenVertex(map.screenX(x2), map.screenY(y2), kBackDepth, kBackDepth, faded)};
  drawFromRing(*this, D3DPT_TRIANGLEFAN, 1, vertices, 3, 0);
}

void kwCD3D8Context::drawImageQuad(ImageQuad quad) {
  kwCMaterial::setOpacityOverride(1.0f);
  setDrawMode(kDrawMode3d);
  if (stateDirty) {
    stateDirty = false;
    applyMaterialStates();
  }
  setClipping(kClippingOff, kAllPlanes);
  setTextureStageStateCached(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);

  const WindowArea area = windowArea(*this);
  const float wx = static_cast<float>(area.x);
  const float wy = static_cast<float>(area.y);
  const float sx = quad.scaled ? scaleX : 1.0f;
  const float sy = quad.scaled ? scaleY : 1.0f;
  const kwCVector2d m = quad.screen.getMin();
  const kwCVector2d s = quad.screen.getSize();
  const uint32_t colour = drawColour.getValue();
  ScreenVertex vertices[4] = {
      screenVertex((m.x + wx) * sx, (m.y + wy) * sy, kBackDepth, kBackDepth, colour),
      screenVertex((m.x + s.x + wx) * sx, (m.y + wy) * sy, kBackDepth, kBackDepth, colour),
      screenVertex((m.x + s.x + wx) * sx, (m.y + s.y + wy) * sy, kBackDepth, kBackDepth, colour),
      screenVertex((m.x + wx) * sx, (m.y + s.y + wy) * sy, kBackDepth, kBackDepth, colour)};

  if (quad.rotation == 0.0f) {
    // Half a texel inwards, so that filtering never reads across the edge.
    const int32_t edge = currentTexture ? currentTexture->getSize() : 0;
    const float du = edge > 0 ? 0.5f * sx / static_cast<float>(edge) : 0.0f;
    const float dv = edge > 0 ? 0.5f * sy / static_cast<float>(edge) : 0.0f;
    const kwCVector2d t0 = quad.texture.getMin();
    const kwCVector2d t1 = quad.texture.getMax();
    const float coordinates[4][2] = {
        {t0.x + du, t0.y + dv}, {t1.x - du, t0.y + dv}, {t1.x - du, t1.y - dv}, {t0.x + du, t1.y - dv}};
    for (int i = 0; i < 4; ++i) vertices[i].u = coordinates[i][0], vertices[i].v = coordinates[i][1];
  } else {
    // The whole texture turned about its centre; its corners leave the
    // texture, so it is clamped.
    float a = std::fmod(-quad.rotation - 45.0f, 360.0f);
    if (a < 0.0f) a += 360.0f;
    setTextureStageStateCached(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    setTextureStageStateCached(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    const float radians = a * kPi * kDegree;
    const float S = std::sin(radians) * kHalfDiagonal;
    const float C = std::cos(radians) * kHalfDiagonal;
    const float coordinates[4][2] = {
        {0.5f + S, 0.5f - C}, {0.5f + C, 0.5f + S}, {0.5f - S, 0.5f + C}, {0.5f - C, 0.5f - S}};
    for (int i = 0; i < 4; ++i) vertices[i].u = coordinates[i][0], vertices[i].v = coordinates[i][1];
  }
  drawFromRing(*this, D3DPT_TRIANGLEFAN, 2, vertices, 4, 0);
  // The mip filter and addressing set here are not the material's: the next
  // 3D draw applies the material again.
  stateDirty = true;
}

void kwCD3D8Context::drawImage(int32_t x, int32_t y, kwCImage* image) {
  if (!image || (clipping != 0 && clipping != 1)) return;
  const WindowArea area = windowArea(*this);
  if (clipping == 0)
    if (kwCD3D8Window* window = drawingWindow(*this)) window->apply();
  setDrawMode(kDrawModeFlat2d);
  static_cast<kwCD3D8Image*>(image)->draw(clampToInt32(int64_t(area.x) + x), clampToInt32(int64_t(area.y) + y));
}

void kwCD3D8Context::drawImagePart(int32_t x, int32_t y, kwCImage* image, int32_t sourceX, int32_t sourceY,
                                   int32_t width, int32_t height) {
  if (!image || (clipping != 0 && clipping != 1)) return;
  const WindowArea area = windowArea(*this);
  if (clipping == 1) {
    const bool inside = x >= 0 && y >= 0 && int64_t(x) + width <= area.width && int64_t(y) + height <= area.height;
    if (!inside) return;
  }
  setDrawMode(kDrawModeFlat2d);
  static_cast<kwCD3D8Image*>(image)->drawPart(clampToInt32(int64_t(area.x) + x), clampToInt32(int64_t(area.y) + y),
                                              sourceX, sourceY, width, height);
}

void kwCD3D8Context::drawCircle(int32_t centreX, int32_t centreY, int32_t radius, bool filled) {
  drawEllipse(centreX, centreY, radius, radius, filled);
}

void kwCD3D8Context::drawEllipse(int32_t centreX, int32_t centreY, int32_t radiusX, int32_t radiusY, bool filled) {
  constexpr int kMaxSegments = 32;
  const int32_t larger = std::max(radiusX, radiusY);
  const int segments = larger < 16 ? 8 : (larger < 64 ? 16 : kMaxSegments);

  struct Point {
    int32_t x, y;
  };
  Point points[kMaxSegments + 1];
  points[0] = {clampToInt32(int64_t(centreX) + radiusX), centreY};
  for (int i = 1; i <= segments; ++i) {
    const float angle = static_cast<float>(i) * 360.0f / static_cast<float>(segments) * kPi * kDegree;
    points[i] = {clampToInt32(int64_t(centreX) + truncateToInt32(std::cos(angle) * static_cast<float>(radiusX))),
                 clampToInt32(int64_t(centreY) + truncateToInt32(std::sin(angle) * static_cast<float>(radiusY)))};
  }

  // Ellipses are always drawn on the virtual screen's scale.
  if (filled) {
    for (int i = 1; i <= segments; ++i)
      drawTriangle(centreX, centreY, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, true, false, true);
    return;
  }
  drawPoint(points[0].x, points[0].y, true);
  for (int i = 1; i <= segments; ++i) drawLine(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, true);
}

void kwCD3D8Context::print(int32_t x, int32_t y, const char* format, ...) {
  if (!currentFont || !format) return;
  char text[kPrintCapacity] = {};
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);  // longer output is cut at 255 characters
  va_end(arguments);
  currentFont->drawText(x, y, text, true, false);
}

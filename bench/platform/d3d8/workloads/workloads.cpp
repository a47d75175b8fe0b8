/*
 * Draws four synthetic Direct3D 8 scenes for timing, each built once and then redrawn from a frame
 * number, so runs with the same size and frame numbers send the same calls. A caller makes a
 * window and a device, picks a workload by kind, lets it create its textures and buffers, and
 * passes it to renderFrame, which wraps the drawing in a scene and a Present. Before reading a
 * clock the caller uses waitForFrames, which reads a pixel back so that queued drawing is
 * finished. Device state persists from frame to frame, so a workload sets again whatever its own
 * later drawing changed. The work per frame and its unit turn a frame rate into pixels, triangles
 * or draws per second.
 */
#include "workloads.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace workloads {
namespace {

constexpr float kPi = 3.14159265f;

// The fields follow the order Direct3D fixes for the FVF below, and sizeof is passed as the
// stride, so struct and FVF must change together. The same holds for the two vertex types after
// it.
struct TLVertex {  // pre-transformed, coloured, one texture-coordinate set
  float x, y, z, rhw;
  D3DCOLOR diffuse;
  float u, v;
};
constexpr DWORD kTLFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct MeshVertex {  // untransformed, lit by the device
  float x, y, z, nx, ny, nz, u, v;
};
constexpr DWORD kMeshFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

struct ColouredVertex {  // untransformed, unlit, coloured
  float x, y, z;
  D3DCOLOR diffuse;
  float u, v;
};
constexpr DWORD kColouredFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

template <typename T>
void release(T*& object) {
  // Takes the pointer by reference and clears it, so a resource that was never made, or was
  // already released, is passed over. The destructors rely on this after a create() that failed
  // part way.
  if (object) object->Release();
  object = nullptr;
}

// A quad a-b-c-d (in drawing order round its edge) as the two triangles of a list.
template <typename Vertex>
void putQuad(Vertex* out, const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d) {
  // The quad is split along a-c into a, b, c and a, c, d, which gives both triangles the same
  // winding. The caller provides room for six vertices at out.
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out[3] = a;
  out[4] = c;
  out[5] = d;
}

// ---- Matrices (row vectors, as Direct3D multiplies them) -------------------------------------
D3DMATRIX identity() {
  D3DMATRIX m;
  std::memset(&m, 0, sizeof m);
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

D3DMATRIX translation(float x, float y, float z) {
  D3DMATRIX m = identity();
  // With row vectors the offset sits in the fourth row, where the point's w of 1 picks it up.
  m._41 = x;
  m._42 = y;
  m._43 = z;
  return m;
}

// Rotation about y by `angle`, scaled by `scale`, then moved to (x, y, z).
D3DMATRIX placed(float scale, float angle, float x, float y, float z) {
  D3DMATRIX m = translation(x, y, z);
  // The scale is folded into the rotation terms, so a point is scaled and turned about its own
  // origin before row four moves it. With scale 2 and a quarter turn, (0, 0, 1) goes to (2, 0, 0)
  // plus the position.
  float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
  m._11 = c;
  m._13 = -s;
  m._22 = scale;
  m._31 = s;
  m._33 = c;
  return m;
}

// Left-handed perspective with a vertical field of view.
D3DMATRIX perspective(float fovY, float aspect, float zNear, float zFar) {
  D3DMATRIX m;
  std::memset(&m, 0, sizeof m);
  // For 60 degrees yScale is 1 / tan(30°), about 1.73, and at 4:3 the x scale is about 1.30. The z
  // terms, after the division by w = z, map zNear to 0 and zFar to 1. zNear must be above 0 and
  // differ from zFar.
  float yScale = 1.0f / std::tan(fovY / 2);
  m._11 = yScale / aspect;
  m._22 = yScale;
  m._33 = zFar / (zFar - zNear);
  m._34 = 1.0f;
  m._43 = -zNear * zFar / (zFar - zNear);
  return m;
}

D3DCOLORVALUE colour(float r, float g, float b, float a = 1.0f) {
  D3DCOLORVALUE c;
  c.r = r;
  c.g = g;
  c.b = b;
  c.a = a;
  return c;
}

// ---- Resources -------------------------------------------------------------------------------
// A managed A8R8G8B8 texture of one level filled by texel(x, y).
template <typename Texel>
IDirect3DTexture8* makeTexture(IDirect3DDevice8* device, int size, Texel texel) {
  IDirect3DTexture8* texture = nullptr;
  // One level is asked for explicitly, since 0 would make a whole mip chain and only level 0 is
  // filled. On success the caller owns the reference; on failure it gets null and nothing is left
  // allocated.
  if (FAILED(device->CreateTexture(size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture))) return nullptr;
  D3DLOCKED_RECT locked;
  if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
    texture->Release();
    return nullptr;
  }
  for (int y = 0; y < size; ++y) {
    // Rows are found through Pitch, in bytes, because the driver may pad them beyond size * 4.
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
    for (int x = 0; x < size; ++x) row[x] = texel(x, y);
  }
  texture->UnlockRect(0);
  return texture;
}

// Copies the vertices into a managed, write-only buffer and hands the caller its reference, or
// null when creating or locking fails. T must have the layout fvf describes; nothing here checks
// it.
template <typename T>
IDirect3DVertexBuffer8* makeVertexBuffer(IDirect3DDevice8* device, const std::vector<T>& vertices, DWORD fvf) {
  IDirect3DVertexBuffer8* buffer = nullptr;
  UINT bytes = static_cast<UINT>(vertices.size() * sizeof(T));
  if (FAILED(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &buffer))) return nullptr;
  BYTE* data = nullptr;
  if (FAILED(buffer->Lock(0, bytes, &data, 0))) {
    buffer->Release();
    return nullptr;
  }
  std::memcpy(data, vertices.data(), bytes);
  buffer->Unlock();
  return buffer;
}

IDirect3DIndexBuffer8* makeIndexBuffer(IDirect3DDevice8* device, const std::vector<uint16_t>& indices) {
  IDirect3DIndexBuffer8* buffer = nullptr;
  // Two bytes per index, matching D3DFMT_INDEX16, so the vertices they name must lie below 65,536.
  UINT bytes = static_cast<UINT>(indices.size() * 2);
  if (FAILED(device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer)))
    return nullptr;
  BYTE* data = nullptr;
  if (FAILED(buffer->Lock(0, bytes, &data, 0))) {
    buffer->Release();
    return nullptr;
  }
  std::memcpy(data, indices.data(), bytes);
  buffer->Unlock();
  return buffer;
}

// A unit sphere of `rings` x `segments` quads (2 * rings * segments triangles), wound clockwise
// as seen from outside, so CCW culling removes the far side.
struct Sphere {
  std::vector<MeshVertex> vertices;
  std::vector<uint16_t> indices;
  UINT triangles() const { return static_cast<UINT>(indices.size() / 3); }
};

// Rows run from pole to pole, and the first and last vertex of a row share a position but not a u
// (0 and 4), so the texture does not run backwards across the seam. That makes (rings + 1) *
// (segments + 1) vertices: 5,151 for 50 x 100 and 117 for 8 x 12. More than 65,536 would wrap the
// 16-bit indices.
Sphere makeSphere(int rings, int segments) {
  Sphere sphere;
  for (int r = 0; r <= rings; ++r) {
    float theta = kPi * r / rings;
    for (int s = 0; s <= segments; ++s) {
      float phi = 2 * kPi * s / segments;
      float x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = std::sin(theta) * std::sin(phi);
      // On a unit sphere about the origin the position is also the normal, hence x, y, z twice.
      // The texture repeats four times around and twice from pole to pole.
      sphere.vertices.push_back({x, y, z, x, y, z, 4.0f * s / segments, 2.0f * r / rings});
    }
  }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      // a and b are neighbours on row r, c and d the same places on the next row. With 12
      // segments, r = 1 and s = 2 give 15, 16, 28 and 29. At the poles one triangle of each quad
      // shrinks to almost no area, but it is still sent and counted.
      uint16_t a = static_cast<uint16_t>(r * (segments + 1) + s), b = static_cast<uint16_t>(a + 1);
      uint16_t c = static_cast<uint16_t>(a + segments + 1), d = static_cast<uint16_t>(c + 1);
      sphere.indices.insert(sphere.indices.end(), {a, c, b, b, c, d});
    }
  return sphere;
}

uint32_t checker(int x, int y, int cell, uint32_t light, uint32_t dark) {
  // An odd sum of cell numbers is light: with cell 4, texel (5, 9) is in cell (1, 2), sum 3, so
  // light, while (0, 0) is dark.
  return ((x / cell + y / cell) & 1) ? light : dark;
}

// The states every workload starts from: no lighting, no z, no culling, stage 0 modulating its
// texture by the diffuse colour with bilinear filtering and wrapping.
void baseStates(IDirect3DDevice8* device) {
  // Blending, z writes, lights and transforms are not touched here. A workload that changes one of
  // these during a frame has to set it back itself before the drawing that depends on it.
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
  device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
  device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
  // Disabling stage 1 ends the texture cascade, so stage 0 alone decides the pixel.
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

void blendOver(IDirect3DDevice8* device) {
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

// The sun and a lamp, lights 0 and 1.
void twoLights(IDirect3DDevice8* device) {
  // Zeroing the structure first leaves specular, ambient and the unused attenuation term at 0, so
  // just the fields set below contribute.
  D3DLIGHT8 sun;
  std::memset(&sun, 0, sizeof sun);
  sun.Type = D3DLIGHT_DIRECTIONAL;
  sun.Diffuse = colour(0.8f, 0.8f, 0.7f);
  sun.Direction.x = 0.3f;
  sun.Direction.y = -1.0f;
  sun.Direction.z = 0.5f;
  device->SetLight(0, &sun);
  device->LightEnable(0, TRUE);
  D3DLIGHT8 lamp;
  std::memset(&lamp, 0, sizeof lamp);
  lamp.Type = D3DLIGHT_POINT;
  lamp.Diffuse = colour(0.6f, 0.4f, 0.3f);
  lamp.Position.x = 0;
  lamp.Position.y = 2;
  lamp.Position.z = 4;
  lamp.Range = 100;
  lamp.Attenuation0 = 1;
  lamp.Attenuation1 = 0.05f;
  device->SetLight(1, &lamp);
  device->LightEnable(1, TRUE);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  device->SetRenderState(D3DRS_AMBIENT, 0x00202020);
}

D3DMATERIAL8 material(float r, float g, float b) {
  D3DMATERIAL8 m;
  // Specular, emissive and power stay 0, so a surface shows its diffuse and ambient colour alone.
  std::memset(&m, 0, sizeof m);
  m.Diffuse = colour(r, g, b);
  m.Ambient = colour(r, g, b);
  return m;
}

// ---- Fill ------------------------------------------------------------------------------------
class FillWorkload : public Workload {
 public:
  FillWorkload(int width, int height) : width_(width), height_(height) {}
  ~FillWorkload() override { release(texture_); }

  // Meant to be called once per object: it overwrites the pointer without releasing an earlier
  // texture. The texel alpha of 0x80 makes the layers translucent, so a quad has to read what lies
  // below it.
  bool create(IDirect3DDevice8* device) override {
    texture_ = makeTexture(device, 256, [](int x, int y) {
      return 0x80000000u | static_cast<uint32_t>((x ^ y) & 0xFF) << 16 | static_cast<uint32_t>(x) << 8 |
             static_cast<uint32_t>(y);
    });
    return texture_ != nullptr;
  }

  void drawFrame(IDirect3DDevice8* device, int frame) override {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF202020, 1.0f, 0);
    baseStates(device);
    blendOver(device);
    device->SetTexture(0, texture_);
    device->SetVertexShader(kTLFvf);
    float w = static_cast<float>(width_), h = static_cast<float>(height_);
    for (int q = 0; q < kQuads; ++q) {
      // Each quad's texture slides a little, so no two layers are the same.
      float s = 0.01f * static_cast<float>((frame + q) % 100);
      // The corners give three texture repeats across and two and a half down. One step of s is
      // 0.01, or 2.56 of the 256 texels, and it starts over after 100 steps: quad 5 of frame 95
      // has s = 0 again.
      TLVertex v[4] = {{0, 0, 0.5f, 1, 0xFFFFC0A0, s, s},
                       {w, 0, 0.5f, 1, 0xFFA0C0FF, 3 + s, s},
                       {w, h, 0.5f, 1, 0xC0FFFFFF, 3 + s, 2.5f + s},
                       {0, h, 0.5f, 1, 0xFFC0FFC0, s, 2.5f + s}};
      device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(TLVertex));
    }
  }

  // Counts each layer in full and leaves out the clear: 640 * 480 * 10 = 3,072,000 pixels a frame.
  double workPerFrame() const override { return static_cast<double>(width_) * height_ * kQuads; }
  const char* workUnit() const override { return "pixels"; }

 private:
  static constexpr int kQuads = 10;
  int width_, height_;
  IDirect3DTexture8* texture_ = nullptr;
};

// ---- Lit geometry ----------------------------------------------------------------------------
class LitGeometryWorkload : public Workload {
 public:
  LitGeometryWorkload(int width, int height) : aspect_(static_cast<float>(width) / height) {}
  ~LitGeometryWorkload() override {
    release(texture_);
    release(vertices_);
    release(indices_);
  }

  bool create(IDirect3DDevice8* device) override {
    Sphere sphere = makeSphere(50, 100);  // 10,000 triangles
    triangles_ = sphere.triangles();
    vertexCount_ = static_cast<UINT>(sphere.vertices.size());
    vertices_ = makeVertexBuffer(device, sphere.vertices, kMeshFvf);
    indices_ = makeIndexBuffer(device, sphere.indices);
    texture_ = makeTexture(device, 256, [](int x, int y) { return checker(x, y, 32, 0xFFE0E0E0, 0xFF806040); });
    // The three resources are tried before the result is judged. If one is missing, those that
    // were made stay in their members for the destructor to release.
    return vertices_ && indices_ && texture_;
  }

  void drawFrame(IDirect3DDevice8* device, int frame) override {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102040, 1.0f, 0);
    baseStates(device);
    twoLights(device);
    // Has to follow baseStates, which turns z off and would undo it.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    D3DMATRIX view = identity(), projection = perspective(kPi / 3, aspect_, 1.0f, 100.0f);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    D3DMATERIAL8 white = material(1, 1, 1);
    device->SetMaterial(&white);
    device->SetTexture(0, texture_);
    device->SetVertexShader(kMeshFvf);
    device->SetStreamSource(0, vertices_, sizeof(MeshVertex));
    device->SetIndices(indices_, 0);
    for (int i = 0; i < kSpheres; ++i) {
      // Five spheres in each of two rows, at x = -4, -2, 0, 2 and 4 and y = 1.1 or -1.1. With a
      // radius of 0.95 and centres at least 2 apart they do not touch. A sphere turns 0.02 radians
      // a frame and starts 0.14 ahead of the one before it.
      float x = -4.0f + 2.0f * static_cast<float>(i % 5), y = i < 5 ? 1.1f : -1.1f;
      D3DMATRIX world = placed(0.95f, 0.02f * static_cast<float>(frame + 7 * i), x, y, 7.0f);
      device->SetTransform(D3DTS_WORLD, &world);
      device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertexCount_, 0, triangles_);
    }
  }

  // 10,000 triangles times ten spheres make 100,000 a frame, counted as submitted, whether or not
  // they are culled.
  double workPerFrame() const override { return static_cast<double>(triangles_) * kSpheres; }
  const char* workUnit() const override { return "triangles"; }

 private:
  static constexpr int kSpheres = 10;
  float aspect_;
  UINT triangles_ = 0, vertexCount_ = 0;
  IDirect3DTexture8* texture_ = nullptr;
  IDirect3DVertexBuffer8* vertices_ = nullptr;
  IDirect3DIndexBuffer8* indices_ = nullptr;
};

// ---- Draw calls ------------------------------------------------------------------------------
class DrawCallsWorkload : public Workload {
 public:
  DrawCallsWorkload(int width, int height) : width_(width), height_(height) {}
  ~DrawCallsWorkload() override {
    release(textures_[0]);
    release(textures_[1]);
    release(vertices_);
  }

  bool create(IDirect3DDevice8* device) override {
    textures_[0] = makeTexture(device, 32, [](int x, int y) { return checker(x, y, 4, 0xFFFFFFFF, 0xFF4060A0); });
    textures_[1] = makeTexture(device, 32, [](int x, int y) { return checker(x, y, 8, 0xFFFFE080, 0xFF203020); });
    // Quad i is four vertices of a strip at its own place on a grid of 8x8-pixel cells.
    std::vector<TLVertex> quads;
    // Both counts serve as divisors below, so the window must be at least 8 pixels wide and high.
    // At 640 x 480 there are 80 x 60 = 4,800 cells, and the last 200 of the 5,000 quads wrap round
    // to the top rows.
    int columns = width_ / kCell, rows = height_ / kCell;
    for (int i = 0; i < kDraws; ++i) {
      float x = static_cast<float>((i % columns) * kCell), y = static_cast<float>((i / columns % rows) * kCell);
      // 6 pixels, which leaves a gap of 2 to the next cell.
      float e = kCell - 2;
      quads.push_back({x, y, 0.5f, 1, 0xFFFFFFFF, 0, 0});
      quads.push_back({x + e, y, 0.5f, 1, 0xFFFFFFFF, 1, 0});
      quads.push_back({x, y + e, 0.5f, 1, 0xFFFFFFFF, 0, 1});
      quads.push_back({x + e, y + e, 0.5f, 1, 0xFFFFFFFF, 1, 1});
    }
    vertices_ = makeVertexBuffer(device, quads, kTLFvf);
    return textures_[0] && textures_[1] && vertices_;
  }

  void drawFrame(IDirect3DDevice8* device, int frame) override {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    baseStates(device);
    // Replaces the diffuse argument baseStates has just set, so it must come after that call. The
    // texture factor then tints the quad, and changing it per draw has a visible effect.
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    device->SetVertexShader(kTLFvf);
    device->SetStreamSource(0, vertices_, sizeof(TLVertex));
    for (int i = 0; i < kDraws; ++i) {
      // Successive draws differ by 37 modulo 256, so the factor changes each time. In frame 0,
      // draw 1 has shade 37: red 37, green 218, blue 128.
      DWORD shade = static_cast<DWORD>((i * 37 + frame) & 0xFF);
      device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u | shade << 16 | (255 - shade) << 8 | 0x80);
      // Alternating the two textures forces a texture change between neighbouring draws as well,
      // so they cannot be merged into one. The first vertex is 4 * i because a quad owns four in a
      // row.
      device->SetTexture(0, textures_[i & 1]);
      device->DrawPrimitive(D3DPT_TRIANGLESTRIP, static_cast<UINT>(4 * i), 2);
    }
  }

  double workPerFrame() const override { return kDraws; }
  const char* workUnit() const override { return "draws"; }

 private:
  static constexpr int kDraws = 5000;
  static constexpr int kCell = 8;
  int width_, height_;
  IDirect3DTexture8* textures_[2] = {nullptr, nullptr};
  IDirect3DVertexBuffer8* vertices_ = nullptr;
};

// ---- Game-like frame -------------------------------------------------------------------------
class GameFrameWorkload : public Workload {
 public:
  GameFrameWorkload(int width, int height) : width_(width), height_(height) {}
  ~GameFrameWorkload() override {
    release(meshTexture_);
    release(particleTexture_);
    release(glyphTexture_);
    release(vertices_);
    release(indices_);
  }

  bool create(IDirect3DDevice8* device) override {
    Sphere mesh = makeSphere(8, 12);  // 192 triangles
    triangles_ = mesh.triangles();
    vertexCount_ = static_cast<UINT>(mesh.vertices.size());
    vertices_ = makeVertexBuffer(device, mesh.vertices, kMeshFvf);
    indices_ = makeIndexBuffer(device, mesh.indices);
    meshTexture_ = makeTexture(device, 64, [](int x, int y) { return checker(x, y, 8, 0xFFF0F0F0, 0xFF608040); });
    particleTexture_ = makeTexture(device, 32, [](int x, int y) {
      float dx = (x - 15.5f) / 16, dy = (y - 15.5f) / 16;
      float a = 1.0f - std::sqrt(dx * dx + dy * dy);
      // Fades from about 243 beside the centre to 0 at a radius of 16 texels. The corners lie
      // farther out, where a is negative, and must be caught first: converting a negative float to
      // an unsigned integer is undefined.
      uint32_t alpha = a <= 0 ? 0u : static_cast<uint32_t>(a * 255);
      return alpha << 24 | 0x00FFD080u;
    });
    // 16x16 glyphs of 16x16 texels: blocky shapes that differ per glyph.
    glyphTexture_ = makeTexture(device, 256, [](int x, int y) {
      // A glyph is a grid of 5 x 5 blocks of 3 texels, with the sixteenth row and column empty.
      // Bit gx + 5 * gy of the multiplied glyph number, taken modulo 2^32, switches a block on;
      // glyph 0 comes out blank. Texels that are off keep white with alpha 0, so blending leaves
      // the frame unchanged there.
      int glyph = (y / 16) * 16 + x / 16, gx = (x % 16) / 3, gy = (y % 16) / 3;
      bool on = gx < 5 && gy < 5 && (((glyph * 2654435761u) >> (gx + 5 * gy)) & 1);
      return on ? 0xFFFFFFFFu : 0x00FFFFFFu;
    });
    return vertices_ && indices_ && meshTexture_ && particleTexture_ && glyphTexture_;
  }

  void drawFrame(IDirect3DDevice8* device, int frame) override {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF304060, 1.0f, 0);
    // The order matters. The meshes fill the depth buffer that the particles are tested against,
    // and the text relies on the blending, lighting and culling states the particles leave behind.
    drawMeshes(device, frame);
    drawParticles(device, frame);
    drawText(device, frame);
  }

  double workPerFrame() const override { return 1; }
  // The caller compares this with "frames" and then prints no second rate, since it would repeat
  // the frame rate.
  const char* workUnit() const override { return "frames"; }

 private:
  static constexpr int kMeshColumns = 20, kMeshRows = 10;
  static constexpr int kParticles = 50;
  static constexpr int kStrings = 10, kGlyphsPerString = 30;

  void drawMeshes(IDirect3DDevice8* device, int frame) {
    // Undoes what the previous frame's text and particles left: point filters, z off, z writes off
    // and blending on. Without the resets below, frames after the first would draw the meshes
    // differently.
    baseStates(device);
    twoLights(device);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    D3DMATRIX view = identity(), projection = perspective(kPi / 3, aspect(), 1.0f, 100.0f);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetTexture(0, meshTexture_);
    device->SetVertexShader(kMeshFvf);
    // Needed every frame, because DrawPrimitiveUP, used for the particles and text, leaves stream
    // 0 unset.
    device->SetStreamSource(0, vertices_, sizeof(MeshVertex));
    device->SetIndices(indices_, 0);
    for (int row = 0; row < kMeshRows; ++row)
      for (int column = 0; column < kMeshColumns; ++column) {
        int i = row * kMeshColumns + column;
        float x = -9.5f + static_cast<float>(column), y = 4.5f - static_cast<float>(row);
        D3DMATRIX world = placed(0.4f, 0.05f * static_cast<float>(frame + i), x, y, 10.0f);
        // Red takes 0.5, 0.75 or 1 in turn and blue rises with the column from 0.4 to 0.97, so
        // neighbouring meshes need different materials. Mesh 2 has red 1 and blue 0.46.
        D3DMATERIAL8 m = material(0.5f + 0.5f * static_cast<float>(i % 3) / 2, 0.6f, 0.4f + 0.03f * (i % 20));
        device->SetTransform(D3DTS_WORLD, &world);
        device->SetMaterial(&m);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertexCount_, 0, triangles_);
      }
  }

  // Camera-facing quads rising from a fountain, added to the frame without writing z.
  void drawParticles(IDirect3DDevice8* device, int frame) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    // Adding to the frame gives the same sum in whatever order the quads come, so they need no
    // sorting. The z test stays on from the meshes, which can therefore hide particles behind
    // them.
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // The world matrix still holds the last mesh's placement and must be reset, as the particles
    // are given in world space. View and projection carry over from drawMeshes.
    D3DMATRIX world = identity();
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTexture(0, particleTexture_);
    device->SetVertexShader(kColouredFvf);
    ColouredVertex v[kParticles * 6];
    for (int p = 0; p < kParticles; ++p) {
      // t is a particle's age from 0 to 0.99. It grows by 0.03 a frame, and the 17 spreads the
      // particles over the cycle: in frame 0, particle 1 is at 0.17.
      float t = static_cast<float>((frame * 3 + p * 17) % 100) / 100.0f;
      float angle = static_cast<float>(p) * 2.4f;
      // The height starts at -2, peaks at 0.25 when t is 0.75, then falls, while the particle
      // drifts outwards from the centre. Its alpha drops with age, so it has nearly vanished when
      // it starts again.
      float x = std::cos(angle) * 3 * t, y = -2 + 6 * t - 4 * t * t, z = 8 + std::sin(angle) * 2 * t;
      float r = 0.6f;
      D3DCOLOR c = D3DCOLOR_ARGB(static_cast<int>(255 * (1 - t)), 255, 200, 120);
      ColouredVertex a{x - r, y - r, z, c, 0, 1}, b{x - r, y + r, z, c, 0, 0};
      ColouredVertex d{x + r, y + r, z, c, 1, 0}, e{x + r, y - r, z, c, 1, 1};
      putQuad(v + 6 * p, a, b, d, e);
    }
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, kParticles * 2, v, sizeof(ColouredVertex));
  }

  // Ten lines of 30 glyphs of 8x12 pixels, drawn one string per call with point sampling.
  void drawText(IDirect3DDevice8* device, int frame) {
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // Switches from adding to ordinary blending. ALPHABLENDENABLE and the source factor are still
    // those drawParticles set.
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device->SetTexture(0, glyphTexture_);
    device->SetVertexShader(kTLFvf);
    TLVertex v[kGlyphsPerString * 6];
    for (int s = 0; s < kStrings; ++s) {
      float y = 8.0f + 14.0f * static_cast<float>(s);
      D3DCOLOR c = s % 2 ? 0xFFFFFF80 : 0xFFFFFFFF;
      for (int g = 0; g < kGlyphsPerString; ++g) {
        // The string, the position and the frame pick the glyph, so the text changes every frame.
        // String 1, position 0 in frame 6 gives 37: column 5, row 2 of the texture, so u = 0.3125
        // and t = 0.125.
        int glyph = (s * 31 + g * 7 + frame) % 256;
        float u = static_cast<float>(glyph % 16) / 16, t = static_cast<float>(glyph / 16) / 16, e = 1.0f / 16;
        float x = 8.0f + 9.0f * static_cast<float>(g);
        TLVertex a{x, y, 0, 1, c, u, t}, b{x + 8, y, 0, 1, c, u + e, t};
        TLVertex d{x + 8, y + 12, 0, 1, c, u + e, t + e}, f{x, y + 12, 0, 1, c, u, t + e};
        putQuad(v + 6 * g, a, b, d, f);
      }
      // The call is done with the vertices when it returns, so the next string can reuse the same
      // array.
      device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, kGlyphsPerString * 2, v, sizeof(TLVertex));
    }
  }

  float aspect() const { return static_cast<float>(width_) / height_; }

  int width_, height_;
  UINT triangles_ = 0, vertexCount_ = 0;
  IDirect3DTexture8* meshTexture_ = nullptr;
  IDirect3DTexture8* particleTexture_ = nullptr;
  IDirect3DTexture8* glyphTexture_ = nullptr;
  IDirect3DVertexBuffer8* vertices_ = nullptr;
  IDirect3DIndexBuffer8* indices_ = nullptr;
};

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

// Holds the one list of names: kindNamed searches through it, so a new kind needs its name added
// here alone. A value outside the enumeration gives "?".
const char* nameOf(Kind kind) {
  switch (kind) {
    // clang-format off
    case Kind::Fill: return "fill";
    case Kind::LitGeometry: return "lit";
    case Kind::DrawCalls: return "draws";
    case Kind::GameFrame: return "game";
  }
  // clang-format on
  return "?";
}

// Matches the whole name, case included. When nothing fits it returns false and leaves *kind as it
// was.
bool kindNamed(const char* name, Kind* kind) {
  for (Kind k : kAllKinds)
    if (std::strcmp(name, nameOf(k)) == 0) {
      *kind = k;
      return true;
    }
  return false;
}

// Builds the object without touching a device; the caller must still have create() succeed before
// drawing. An unknown kind gives null.
std::unique_ptr<Workload> makeWorkload(Kind kind, int width, int height) {
  switch (kind) {
    // clang-format off
    case Kind::Fill: return std::unique_ptr<Workload>(new FillWorkload(width, height));
    case Kind::LitGeometry: return std::unique_ptr<Workload>(new LitGeometryWorkload(width, height));
    case Kind::DrawCalls: return std::unique_ptr<Workload>(new DrawCallsWorkload(width, height));
    case Kind::GameFrame: return std::unique_ptr<Workload>(new GameFrameWorkload(width, height));
  }
  // clang-format on
  return nullptr;
}

HWND createWindow(int width, int height) {
  // A class name can be registered once per process, while a run makes a window for each workload,
  // so later calls skip the registration. A failed attempt leaves the flag false and is tried
  // again next time.
  static bool registered = false;
  const char* className = "KwWorkloadWindow";
  if (!registered) {
    WNDCLASSEX windowClass;
    std::memset(&windowClass, 0, sizeof windowClass);
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.lpszClassName = className;
    if (!RegisterClassEx(&windowClass)) return nullptr;
    registered = true;
  }
  // A pop-up window has no frame: its client area is the requested size.
  return CreateWindow(className, "Direct3D 8 workload", WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr,
                      nullptr);
}

IDirect3DDevice8* createDevice(IDirect3D8* direct3d, HWND window, int width, int height) {
  D3DPRESENT_PARAMETERS parameters;
  // The zeros matter too: they ask for no multisampling, which a lockable back buffer requires,
  // and for the default refresh rate, which a windowed device requires.
  std::memset(&parameters, 0, sizeof parameters);
  parameters.BackBufferWidth = static_cast<UINT>(width);
  parameters.BackBufferHeight = static_cast<UINT>(height);
  parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
  parameters.BackBufferCount = 1;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.hDeviceWindow = window;
  parameters.Windowed = TRUE;
  // The device makes and binds a D16 depth buffer of the window's size, which the lit and game
  // workloads test against and clear.
  parameters.EnableAutoDepthStencil = TRUE;
  parameters.AutoDepthStencilFormat = D3DFMT_D16;
  // waitForFrames locks the back buffer, which Direct3D refuses without this flag.
  parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  IDirect3DDevice8* device = nullptr;
  if (FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                    &parameters, &device)))
    return nullptr;
  return device;
}

// Runs one whole frame, with the workload's clear and draws inside the scene. A workload should
// not begin or end a scene or present by itself.
void renderFrame(IDirect3DDevice8* device, Workload& workload, int frame) {
  device->BeginScene();
  workload.drawFrame(device, frame);
  device->EndScene();
  device->Present(nullptr, nullptr, nullptr, nullptr);
}

// Reading a pixel of the back buffer cannot complete until the drawing queued for it has, so the
// lock acts as a wait. The caller does this before starting the clock, to leave the warm-up out,
// and again before stopping it. False means that the pixel could not be read and the wait may not
// have happened.
bool waitForFrames(IDirect3DDevice8* device) {
  IDirect3DSurface8* backBuffer = nullptr;
  if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) return false;
  D3DLOCKED_RECT locked;
  RECT corner = {0, 0, 1, 1};
  bool read = SUCCEEDED(backBuffer->LockRect(&locked, &corner, D3DLOCK_READONLY));
  if (read) backBuffer->UnlockRect();
  // GetBackBuffer added a reference, which has to be given back whether or not the lock succeeded.
  backBuffer->Release();
  return read;
}

}  // namespace workloads

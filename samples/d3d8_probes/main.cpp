// d3d8_probes: draws small scenes whose pixels tell how a Direct3D 8 device rasterises lines,
// where it wraps a texture seam and how it blends mip levels, and writes what it read back from
// the back buffer. Built natively against the software device and for Windows against another
// Direct3D 8, the two outputs are held against each other (d3d8_probe_compare).
//
//   d3d8_probes SCENE --out FOLDER
//
//   lines     every octant, short lines, ends on pixel centres, diamond edges and corners, and
//             random ends, with LASTPIXEL FALSE and TRUE: lines.txt, the pixels of each line
//   grid      a lit grid mesh in WIREFRAME seen in perspective, turning, LASTPIXEL TRUE and
//             FALSE: grid_lastpixelL_N.ppm
//   cylinder  a wrapped, textured cylinder turning about x (a strip of 50 segments whose
//             last vertex, at sin(2 pi), lies beside the first), POINT and LINEAR, and with
//             the seam's vertices marked by other u values: cylinder_FILTER_N.ppm
//   mipplane  a camera over a large textured plane, MIPFILTER NONE, POINT and LINEAR, with a
//             box-filtered chain and with a chain of one colour a level: mipplane_CHAIN_MIP_N.ppm
//   mipramp   screen-space quads of known, constant texel footprints over a chain of one colour
//             a level (the blend of two levels reads directly in the colour): mipramp.txt
//
// Frames are binary PPM files of the back buffer's RGB. All geometry is computed with exact
// dyadic arithmetic or plain float operations, so both builds draw the same vertices.
#include <windows.h>
#include <d3d8.h>

#include "probe_scenes.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kWindowWidth = 640;
const int kWindowHeight = 480;

// ---- window, device, read-back ---------------------------------------------------------------

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

HWND createMainWindow(HINSTANCE instance) {
  WNDCLASSEX windowClass;
  std::memset(&windowClass, 0, sizeof(windowClass));
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(NULL, IDC_ARROW);
  windowClass.lpszClassName = "D3D8Probes";
  if (!RegisterClassEx(&windowClass)) return NULL;
  HWND window = CreateWindow("D3D8Probes", "Direct3D 8 probes", WS_OVERLAPPEDWINDOW, 0, 0, kWindowWidth, kWindowHeight,
                             NULL, NULL, instance, NULL);
  if (window != NULL) ShowWindow(window, SW_SHOWDEFAULT);
  return window;
}

IDirect3DDevice8* createDevice(IDirect3D8* d3d, HWND window, int width, int height, bool depth) {
  D3DDISPLAYMODE mode;
  if (FAILED(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) return NULL;
  D3DPRESENT_PARAMETERS parameters;
  std::memset(&parameters, 0, sizeof(parameters));
  parameters.BackBufferWidth = width;
  parameters.BackBufferHeight = height;
  parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
  parameters.BackBufferCount = 1;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.hDeviceWindow = window;
  parameters.Windowed = TRUE;
  parameters.EnableAutoDepthStencil = depth ? TRUE : FALSE;
  parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
  parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  IDirect3DDevice8* device = NULL;
  HRESULT result = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                     &parameters, &device);
  if (FAILED(result)) {
    std::fprintf(stderr, "CreateDevice failed: 0x%08lx\n", (unsigned long)result);
    return NULL;
  }
  return device;
}

struct Frame {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0x00RRGGBB
  uint32_t at(int x, int y) const { return rgb[size_t(y) * width + x]; }
};

bool readBackBuffer(IDirect3DDevice8* device, Frame& frame) {
  IDirect3DSurface8* backBuffer = NULL;
  if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) return false;
  D3DSURFACE_DESC description;
  D3DLOCKED_RECT locked;
  bool read = false;
  if (SUCCEEDED(backBuffer->GetDesc(&description)) &&
      SUCCEEDED(backBuffer->LockRect(&locked, NULL, D3DLOCK_READONLY))) {
    frame.width = int(description.Width);
    frame.height = int(description.Height);
    frame.rgb.assign(size_t(frame.width) * frame.height, 0);
    for (int y = 0; y < frame.height; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch;
      for (int x = 0; x < frame.width; ++x) {
        uint32_t pixel;
        std::memcpy(&pixel, row + x * 4, 4);
        frame.rgb[size_t(y) * frame.width + x] = pixel & 0x00FFFFFF;
      }
    }
    backBuffer->UnlockRect();
    read = true;
  }
  backBuffer->Release();
  return read;
}

bool writePpm(const std::string& path, const Frame& frame) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", frame.width, frame.height);
  std::vector<uint8_t> bytes(frame.rgb.size() * 3);
  for (size_t i = 0; i < frame.rgb.size(); ++i) {
    bytes[i * 3] = uint8_t(frame.rgb[i] >> 16);
    bytes[i * 3 + 1] = uint8_t(frame.rgb[i] >> 8);
    bytes[i * 3 + 2] = uint8_t(frame.rgb[i]);
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// ---- matrices ----------------------------------------------------------------------------------

D3DMATRIX identity() {
  D3DMATRIX m;
  std::memset(&m, 0, sizeof(m));
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  return r;
}

// Rotation by an angle given as its cosine and sine, so that both builds use the same values.
D3DMATRIX rotationX(float c, float s) {
  D3DMATRIX m = identity();
  m._22 = c;
  m._23 = s;
  m._32 = -s;
  m._33 = c;
  return m;
}

D3DMATRIX rotationY(float c, float s) {
  D3DMATRIX m = identity();
  m._11 = c;
  m._13 = -s;
  m._31 = s;
  m._33 = c;
  return m;
}

struct Vec3 {
  float x, y, z;
};
Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 normalised(Vec3 a) {
  float l = std::sqrt(dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}

// Left-handed look-at view matrix, as D3DXMatrixLookAtLH defines it.
D3DMATRIX lookAt(Vec3 eye, Vec3 at, Vec3 up) {
  Vec3 z = normalised(sub(at, eye));
  Vec3 x = normalised(cross(up, z));
  Vec3 y = cross(z, x);
  D3DMATRIX m = identity();
  m._11 = x.x, m._12 = y.x, m._13 = z.x;
  m._21 = x.y, m._22 = y.y, m._23 = z.y;
  m._31 = x.z, m._32 = y.z, m._33 = z.z;
  m._41 = -dot(x, eye), m._42 = -dot(y, eye), m._43 = -dot(z, eye);
  return m;
}

// Left-handed perspective projection from the cotangent of half the vertical field of view.
D3DMATRIX perspective(float cotHalfFov, float aspect, float zn, float zf) {
  D3DMATRIX m;
  std::memset(&m, 0, sizeof(m));
  m._11 = cotHalfFov / aspect;
  m._22 = cotHalfFov;
  m._33 = zf / (zf - zn);
  m._34 = 1.0f;
  m._43 = -zn * zf / (zf - zn);
  return m;
}

// Sine and cosine of an angle in double precision by reduction to [-pi, pi] and their series,
// rounded to float: the same bits on both builds (the C libraries' last bits differ).
void sineCosine(double angle, float& s, float& c) {
  const double pi = 3.14159265358979323846;
  double a = angle - 2.0 * pi * std::floor(angle / (2.0 * pi) + 0.5);
  double sine = 0.0, cosine = 0.0, term = 1.0;
  for (int i = 0; i < 40; ++i) {
    if (i > 0) term *= a / i;
    switch (i % 4) {
      // clang-format off
      case 0: cosine += term; break;
      case 1: sine += term; break;
      case 2: cosine -= term; break;
      default: sine -= term; break;
    }
    // clang-format on
  }
  s = float(sine);
  c = float(cosine);
}

// cos and sin of k / n turns.
void turn(int k, int n, float& c, float& s) { sineCosine(6.283185307179586 * k / n, s, c); }

// ---- lines ---------------------------------------------------------------------------------------

const int kLineCell = 32;
const int kLineCellsAcross = 16;
const int kLineTarget = kLineCell * kLineCellsAcross;

struct LineCase {
  float x0, y0, x1, y1;  // inside a cell, 4..28
};

struct ColourVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
};
const DWORD kColourFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// A small generator of its own, so that both builds make the same random lines.
struct Random {
  uint32_t state;
  uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;  // 24 bits
  }
  // A value in [lo, hi) on a grid of 1 / 2^bits.
  float on(float lo, float hi, int bits) {
    float span = (hi - lo) * float(1 << bits);
    return lo + float(next() % uint32_t(span)) / float(1 << bits);
  }
};

std::vector<LineCase> lineCases() {
  std::vector<LineCase> cases;
  // Every direction from centres, half pixels and quarter pixels: integer steps up to 9.
  const float starts[][2] = {{16, 16},       {16.5f, 16},       {16, 16.5f},
                             {16.5f, 16.5f}, {16.25f, 16.125f}, {15.6875f, 16.3125f}};
  for (const auto& start : starts)
    for (int dy = -9; dy <= 9; ++dy)
      for (int dx = -9; dx <= 9; ++dx) {
        if (dx == 0 && dy == 0) continue;
        if (std::abs(dx) + std::abs(dy) > 9 && std::abs(dx) != std::abs(dy)) continue;
        cases.push_back({start[0], start[1], start[0] + dx, start[1] + dy});
      }
  // Short lines in eighths of a pixel.
  for (int dy = -12; dy <= 12; dy += 3)
    for (int dx = -12; dx <= 12; dx += 3) {
      if (dx == 0 && dy == 0) continue;
      for (int s = 0; s < 4; ++s) {
        float x = 16 + s * 0.125f, y = 16 + s * 0.3125f;
        cases.push_back({x, y, x + dx / 8.0f, y + dy / 8.0f});
      }
    }
  // Ends on diamond edges and corners: |dx| + |dy| = 1/2 around centres.
  const float onEdge[][2] = {{0.5f, 0},       {-0.5f, 0},      {0, 0.5f},        {0, -0.5f},       {0.25f, 0.25f},
                             {-0.25f, 0.25f}, {0.25f, -0.25f}, {-0.25f, -0.25f}, {0.125f, 0.375f}, {-0.375f, 0.125f}};
  for (const auto& a : onEdge)
    for (const auto& b : onEdge)
      for (int reach = 3; reach <= 7; reach += 4) {
        cases.push_back({12 + a[0], 12 + a[1], 12 + reach + b[0], 13 + b[1]});
        cases.push_back({12 + a[0], 12 + a[1], 13 + b[0], 12 + reach + b[1]});
        cases.push_back({12 + reach + a[0], 13 + a[1], 12 + b[0], 12 + b[1]});
        cases.push_back({13 + a[0], 12 + reach + a[1], 12 + b[0], 12 + b[1]});
      }
  // Random lines with ends on grids of 1/2 to 1/256 pixel and on the whole float grid.
  Random random{12345};
  for (int bits : {1, 2, 4, 8, 16})
    for (int i = 0; i < 512; ++i) {
      LineCase c{random.on(4, 28, bits), random.on(4, 28, bits), random.on(4, 28, bits), random.on(4, 28, bits)};
      if (c.x0 != c.x1 || c.y0 != c.y1) cases.push_back(c);
    }
  return cases;
}

bool drawLineBatch(IDirect3DDevice8* device, const std::vector<LineCase>& cases, size_t first, size_t count, FILE* out,
                   DWORD lastPixel) {
  device->Clear(0, NULL, D3DCLEAR_TARGET, 0, 1.0f, 0);
  device->SetRenderState(D3DRS_LASTPIXEL, lastPixel);
  device->BeginScene();
  for (size_t i = 0; i < count; ++i) {
    const LineCase& c = cases[first + i];
    float ox = float(int(i % kLineCellsAcross) * kLineCell), oy = float(int(i / kLineCellsAcross) * kLineCell);
    ColourVertex v[2] = {{ox + c.x0, oy + c.y0, 0.5f, 1.0f, 0xFFFFFFFF},
                         {ox + c.x1, oy + c.y1, 0.5f, 1.0f, 0xFFFFFFFF}};
    device->DrawPrimitiveUP(D3DPT_LINELIST, 1, v, sizeof(ColourVertex));
  }
  device->EndScene();
  Frame frame;
  if (!readBackBuffer(device, frame)) return false;
  for (size_t i = 0; i < count; ++i) {
    const LineCase& c = cases[first + i];
    int ox = int(i % kLineCellsAcross) * kLineCell, oy = int(i / kLineCellsAcross) * kLineCell;
    std::fprintf(out, "line %lu %d %.9g %.9g %.9g %.9g :", (unsigned long)(first + i), lastPixel ? 1 : 0, c.x0, c.y0,
                 c.x1, c.y1);
    for (int y = 0; y < kLineCell; ++y)
      for (int x = 0; x < kLineCell; ++x)
        if (frame.at(ox + x, oy + y) != 0) std::fprintf(out, " %d,%d", x, y);
    std::fprintf(out, "\n");
  }
  device->Present(NULL, NULL, NULL, NULL);
  return true;
}

bool runLines(IDirect3D8* d3d, HWND window, const std::string& folder) {
  IDirect3DDevice8* device = createDevice(d3d, window, kLineTarget, kLineTarget, false);
  if (!device) return false;
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  device->SetVertexShader(kColourFvf);
  std::vector<LineCase> cases = lineCases();
  FILE* out = std::fopen((folder + "/lines.txt").c_str(), "w");
  bool good = out != NULL;
  const size_t perFrame = size_t(kLineCellsAcross) * kLineCellsAcross;
  for (DWORD lastPixel = 0; good && lastPixel <= 1; ++lastPixel)
    for (size_t first = 0; good && first < cases.size(); first += perFrame) {
      size_t count = cases.size() - first < perFrame ? cases.size() - first : perFrame;
      good = drawLineBatch(device, cases, first, count, out, lastPixel);
    }
  if (out) std::fclose(out);
  device->Release();
  return good;
}

// ---- the lit grid in WIREFRAME -------------------------------------------------------------------

struct LitVertex {
  float x, y, z, nx, ny, nz;
};
const DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL;

void setCamera(IDirect3DDevice8* device, Vec3 eye, Vec3 at, float cotHalfFov, float aspect, float zn, float zf) {
  D3DMATRIX view = lookAt(eye, at, Vec3{0, 1, 0}), projection = perspective(cotHalfFov, aspect, zn, zf);
  device->SetTransform(D3DTS_VIEW, &view);
  device->SetTransform(D3DTS_PROJECTION, &projection);
}

bool runGrid(IDirect3D8* d3d, HWND window, const std::string& folder) {
  const int width = 640, height = 480, cells = 24;
  IDirect3DDevice8* device = createDevice(d3d, window, width, height, true);
  if (!device) return false;
  std::vector<LitVertex> vertices;
  for (int j = 0; j <= cells; ++j)
    for (int i = 0; i <= cells; ++i) {
      float x = -1.0f + 2.0f * i / cells, y = -1.0f + 2.0f * j / cells;
      vertices.push_back({x, y, 0.0f, 0.0f, 0.0f, -1.0f});
    }
  std::vector<WORD> indices;
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      WORD a = WORD(j * (cells + 1) + i), b = WORD(a + 1), c = WORD(a + cells + 1), d = WORD(c + 1);
      const WORD quad[6] = {a, c, b, b, c, d};
      indices.insert(indices.end(), quad, quad + 6);
    }
  D3DMATERIAL8 material;
  std::memset(&material, 0, sizeof(material));
  material.Diffuse.r = material.Diffuse.g = material.Diffuse.b = material.Diffuse.a = 1.0f;
  material.Ambient = material.Diffuse;
  device->SetMaterial(&material);
  D3DLIGHT8 light;
  std::memset(&light, 0, sizeof(light));
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse.r = 1.0f, light.Diffuse.g = 0.75f, light.Diffuse.b = 0.5f;
  light.Direction.x = 0.25f, light.Direction.y = -0.5f, light.Direction.z = 1.0f;
  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  device->SetRenderState(D3DRS_AMBIENT, 0x00202020);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  device->SetVertexShader(kLitFvf);
  setCamera(device, Vec3{0.0f, 0.5f, -3.0f}, Vec3{0, 0, 0}, 2.4142135f, float(width) / height, 1.0f, 100.0f);
  bool good = true;
  for (DWORD lastPixel = 0; good && lastPixel <= 1; ++lastPixel) {
    device->SetRenderState(D3DRS_LASTPIXEL, lastPixel);
    for (int frameIndex = 0; good && frameIndex < 6; ++frameIndex) {
      float c, s, c2, s2;
      turn(frameIndex, 48, c, s);
      turn(frameIndex, 29, c2, s2);
      D3DMATRIX world = multiply(rotationY(c, s), rotationX(c2, s2));
      device->SetTransform(D3DTS_WORLD, &world);
      device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
      device->BeginScene();
      device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(vertices.size()), UINT(indices.size() / 3),
                                     indices.data(), D3DFMT_INDEX16, vertices.data(), sizeof(LitVertex));
      device->EndScene();
      Frame frame;
      char name[96];
      std::snprintf(name, sizeof(name), "/grid_lastpixel%lu_%d.ppm", (unsigned long)lastPixel, frameIndex);
      good = readBackBuffer(device, frame) && writePpm(folder + name, frame);
      device->Present(NULL, NULL, NULL, NULL);
    }
  }
  device->Release();
  return good;
}

// ---- textures ----------------------------------------------------------------------------------

typedef uint32_t (*TexelFunction)(int level, int x, int y);

IDirect3DTexture8* makeTexture(IDirect3DDevice8* device, int size, int levels, TexelFunction texel) {
  IDirect3DTexture8* texture = NULL;
  if (FAILED(device->CreateTexture(size, size, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture))) return NULL;
  for (int level = 0; level < levels; ++level) {
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(level, &locked, NULL, 0))) continue;
    int side = size >> level;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        uint32_t value = texel(level, x, y);
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &value, 4);
      }
    texture->UnlockRect(level);
  }
  return texture;
}

// Columns told apart by red, rows by green: the seam shows which texel column a pixel read.
uint32_t columnTexel(int, int x, int y) { return 0xFF000080u | uint32_t(x * 4 + 2) << 16 | uint32_t(y * 4 + 2) << 8; }

// ---- the textured cylinder ---------------------------------------------------------------------

struct TexturedVertex {
  float x, y, z;
  D3DCOLOR colour;
  float u, v;
};
const DWORD kTexturedFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

bool runCylinder(IDirect3D8* d3d, HWND window, const std::string& folder) {
  const int width = 640, height = 480, segments = 50;
  IDirect3DDevice8* device = createDevice(d3d, window, width, height, true);
  if (!device) return false;
  IDirect3DTexture8* texture = makeTexture(device, 64, 1, columnTexel);
  std::vector<TexturedVertex> strip;
  for (int i = 0; i < segments; ++i) {
    // The angle in float, as a program computes it: the last one, float 2 pi, is a little
    // more than 2 pi, so that vertex lies 1.7e-7 beside the first.
    float theta = (2 * 3.14159265f * i) / (segments - 1);
    float s, c;
    sineCosine(theta, s, c);
    float u = float(i) / (segments - 1);
    strip.push_back({s, -1.0f, c, 0xFFFFFFFF, u, 1.0f});
    strip.push_back({s, 1.0f, c, 0xFFFFFFFF, u, 0.0f});
  }
  device->SetTexture(0, texture);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetVertexShader(kTexturedFvf);
  setCamera(device, Vec3{0.0f, 3.0f, -5.0f}, Vec3{0, 0, 0}, 2.4142135f, 1.0f, 1.0f, 100.0f);
  // The same strip with u 0.25 at the first pair of vertices and 0.75 at the last: the texel
  // read at the seam tells which of the two strips drew it and on which side of its edge value.
  std::vector<TexturedVertex> marked(strip);
  marked[0].u = marked[1].u = 0.25f;
  marked[marked.size() - 2].u = marked[marked.size() - 1].u = 0.75f;
  bool good = texture != NULL;
  const char* filterNames[] = {"point", "linear", "marked"};
  for (int filter = 0; good && filter < 3; ++filter) {
    DWORD f = filter == 1 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    const std::vector<TexturedVertex>& drawn = filter == 2 ? marked : strip;
    device->SetTextureStageState(0, D3DTSS_MINFILTER, f);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, f);
    for (int frameIndex = 0; good && frameIndex < 16; ++frameIndex) {
      float c, s;
      turn(frameIndex, 37, c, s);
      D3DMATRIX world = rotationX(c, s);
      device->SetTransform(D3DTS_WORLD, &world);
      device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000040, 1.0f, 0);
      device->BeginScene();
      device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2 * segments - 2, drawn.data(), sizeof(TexturedVertex));
      device->EndScene();
      Frame frame;
      char name[96];
      std::snprintf(name, sizeof(name), "/cylinder_%s_%d.ppm", filterNames[filter], frameIndex);
      good = readBackBuffer(device, frame) && writePpm(folder + name, frame);
      device->Present(NULL, NULL, NULL, NULL);
    }
  }
  if (texture) texture->Release();
  device->Release();
  return good;
}

// ---- mip-mapping ---------------------------------------------------------------------------------

std::vector<std::vector<uint32_t>> boxChain;

uint32_t boxTexel(int level, int x, int y) { return boxChain[level][size_t(y) * (kMipSize >> level) + x]; }
uint32_t levelTexel(int level, int, int) { return kLevelColours[level]; }

struct PlaneVertex {
  float x, y, z, u, v;
};
const DWORD kPlaneFvf = D3DFVF_XYZ | D3DFVF_TEX1;

bool runMipPlane(IDirect3D8* d3d, HWND window, const std::string& folder) {
  const int width = 640, height = 480;
  IDirect3DDevice8* device = createDevice(d3d, window, width, height, true);
  if (!device) return false;
  boxChain = makeBoxChain();
  IDirect3DTexture8* textures[2] = {makeTexture(device, kMipSize, kMipLevels, boxTexel),
                                    makeTexture(device, kMipSize, kMipLevels, levelTexel)};
  const char* chainNames[2] = {"box", "levels"};
  const float half = kPlaneHalf, repeats = kPlaneRepeats;
  PlaneVertex plane[4] = {{-half, 0, -half, 0, repeats},
                          {-half, 0, half, 0, 0},
                          {half, 0, -half, repeats, repeats},
                          {half, 0, half, repeats, 0}};
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  device->SetVertexShader(kPlaneFvf);
  const DWORD mipFilters[3] = {D3DTEXF_NONE, D3DTEXF_POINT, D3DTEXF_LINEAR};
  const char* mipNames[3] = {"none", "point", "linear"};
  bool good = textures[0] && textures[1];
  for (int chain = 0; good && chain < 2; ++chain) {
    device->SetTexture(0, textures[chain]);
    for (int mip = 0; good && mip < 3; ++mip) {
      device->SetTextureStageState(0, D3DTSS_MIPFILTER, mipFilters[mip]);
      for (int view = 0; good && view < kPlaneViewCount; ++view) {
        const PlaneView& v = kPlaneViews[view];
        setCamera(device, Vec3{v.eyeX, v.eyeY, v.eyeZ}, Vec3{v.atX, 0.0f, v.atZ}, kPlaneCotHalfFov,
                  float(width) / height, kPlaneNear, kPlaneFar);
        D3DMATRIX world = identity();
        device->SetTransform(D3DTS_WORLD, &world);
        device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00406080, 1.0f, 0);
        device->BeginScene();
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, plane, sizeof(PlaneVertex));
        device->EndScene();
        Frame frame;
        char name[96];
        std::snprintf(name, sizeof(name), "/mipplane_%s_%s_%d.ppm", chainNames[chain], mipNames[mip], view);
        good = readBackBuffer(device, frame) && writePpm(folder + name, frame);
        device->Present(NULL, NULL, NULL, NULL);
      }
    }
  }
  for (IDirect3DTexture8* t : textures)
    if (t) t->Release();
  device->Release();
  return good;
}

// Screen-space quads with constant texture coordinate differences per pixel (in texels of the
// top level): the level of detail is the same at every pixel of a quad.
struct Footprint {
  float dudx, dvdx, dudy, dvdy;
};

struct ScreenVertex {
  float x, y, z, rhw, u, v;
};
const DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;

const int kRampSize = 64;
const int kRampLevels = 7;
const int kRampCell = 16;
const int kRampCellsAcross = 32;

std::vector<Footprint> footprints() {
  std::vector<Footprint> out;
  // Isotropic: rho from 1 to 32 in steps of 1/64 of an octave's start (exact floats).
  for (int octave = 0; octave < 5; ++octave)
    for (int step = 0; step < 128; ++step) {
      float rho = float(1 << octave) * (1.0f + step / 128.0f);
      out.push_back({rho, 0, 0, rho});
    }
  // Anisotropic and turned footprints on a grid of eighths.
  Random random{777};
  for (int i = 0; i < 384; ++i) {
    Footprint f{random.on(-12, 12, 3), random.on(-12, 12, 3), random.on(-12, 12, 3), random.on(-12, 12, 3)};
    out.push_back(f);
  }
  return out;
}

bool runMipRamp(IDirect3D8* d3d, HWND window, const std::string& folder) {
  const int side = kRampCell * kRampCellsAcross;
  IDirect3DDevice8* device = createDevice(d3d, window, side, side, false);
  if (!device) return false;
  IDirect3DTexture8* texture = makeTexture(device, kRampSize, kRampLevels, levelTexel);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetTexture(0, texture);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  device->SetVertexShader(kScreenFvf);
  std::vector<Footprint> quads = footprints();
  FILE* out = std::fopen((folder + "/mipramp.txt").c_str(), "w");
  bool good = out != NULL && texture != NULL;
  const DWORD mipFilters[2] = {D3DTEXF_POINT, D3DTEXF_LINEAR};
  const size_t perFrame = size_t(kRampCellsAcross) * kRampCellsAcross;
  for (int mip = 0; good && mip < 2; ++mip) {
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, mipFilters[mip]);
    for (size_t first = 0; good && first < quads.size(); first += perFrame) {
      size_t count = quads.size() - first < perFrame ? quads.size() - first : perFrame;
      device->Clear(0, NULL, D3DCLEAR_TARGET, 0x00808080, 1.0f, 0);
      device->BeginScene();
      for (size_t i = 0; i < count; ++i) {
        const Footprint& f = quads[first + i];
        float x0 = float(int(i % kRampCellsAcross) * kRampCell), y0 = float(int(i / kRampCellsAcross) * kRampCell);
        float s = 1.0f / kRampSize, e = float(kRampCell);
        // u and v at the quad's corners, 0 at its top-left; the footprint per pixel in texels.
        ScreenVertex v[4] = {{x0, y0, 0.5f, 1.0f, 0.0f, 0.0f},
                             {x0 + e, y0, 0.5f, 1.0f, f.dudx * e * s, f.dvdx * e * s},
                             {x0, y0 + e, 0.5f, 1.0f, f.dudy * e * s, f.dvdy * e * s},
                             {x0 + e, y0 + e, 0.5f, 1.0f, (f.dudx + f.dudy) * e * s, (f.dvdx + f.dvdy) * e * s}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
      }
      device->EndScene();
      Frame frame;
      good = readBackBuffer(device, frame);
      for (size_t i = 0; good && i < count; ++i) {
        const Footprint& f = quads[first + i];
        int x0 = int(i % kRampCellsAcross) * kRampCell, y0 = int(i / kRampCellsAcross) * kRampCell;
        std::fprintf(out, "quad %lu %s %.9g %.9g %.9g %.9g : %06x %06x\n", (unsigned long)(first + i),
                     mip ? "linear" : "point", f.dudx, f.dvdx, f.dudy, f.dvdy, (unsigned)frame.at(x0 + 4, y0 + 4),
                     (unsigned)frame.at(x0 + 10, y0 + 6));
      }
      device->Present(NULL, NULL, NULL, NULL);
    }
  }
  if (out) std::fclose(out);
  if (texture) texture->Release();
  device->Release();
  return good;
}

// ---- main ------------------------------------------------------------------------------------------

struct Scene {
  const char* name;
  bool (*run)(IDirect3D8*, HWND, const std::string&);
};
const Scene kScenes[] = {{"lines", runLines},
                         {"grid", runGrid},
                         {"cylinder", runCylinder},
                         {"mipplane", runMipPlane},
                         {"mipramp", runMipRamp}};

}  // namespace

int main(int argc, char** argv) {
  std::string sceneName, folder = ".";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
      folder = argv[++i];
    else
      sceneName = argv[i];
  }
  const Scene* scene = NULL;
  for (const Scene& s : kScenes)
    if (sceneName == s.name) scene = &s;
  if (!scene) {
    std::fprintf(stderr, "usage: d3d8_probes lines|grid|cylinder|mipplane|mipramp --out FOLDER\n");
    return 2;
  }
  HINSTANCE instance = GetModuleHandle(NULL);
  HWND window = createMainWindow(instance);
  IDirect3D8* d3d = window ? Direct3DCreate8(D3D_SDK_VERSION) : NULL;
  bool good = d3d != NULL && scene->run(d3d, window, folder);
  if (d3d) d3d->Release();
  if (window && IsWindow(window)) DestroyWindow(window);
  std::printf("d3d8_probes %s: %s\n", scene->name, good ? "written" : "FAILED");
  return good ? 0 : 1;
}

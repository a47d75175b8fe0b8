// Random frames drawn through the Direct3D 8 API must leave the same bytes in the target and the
// depth buffer whether the pixels take the fast route or the general path, on one thread and on
// four. The renderer reads KW_SWR_GENERIC=1 (the general path only) once per process, so the
// reference frames are drawn by a child: this same program, run with that variable (and the
// renderer's other choices at their defaults) and the name of the file to write them to. Every
// frame is drawn from its own seed; KW_ROUTE_FIRST_SEED and KW_ROUTE_FRAMES choose the frames (to
// draw one that differed again, or to search longer), and KW_ROUTE_DRAWS=n leaves out every draw
// after the n-th of a frame (to find the one that differs first).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "d3d8.h"
#include "d3d8_fixture.h"
#include "d3d8_testing.h"
#include "test_scratch_folder.h"
#include "win32_testing.h"

extern char** environ;

namespace {

// The child's instruction: draw the reference frames into this file, then end.
constexpr char kReferenceFileVariable[] = "KW_ROUTE_REFERENCE_FILE";
constexpr char kRendererVariablePrefix[] = "KW_SWR_";
// Enough frames to meet every kind of state several times while the suite stays quick.
constexpr uint32_t kDefaultFrames = 400;
constexpr uint32_t kDefaultFirstSeed = 1;
constexpr int kReportedDifferences = 5;

constexpr UINT kWidth = 160, kHeight = 96;  // several tiles of the pool each way
constexpr uint32_t kTextureSeed = 0x7E57u;

uint32_t numberFromEnvironment(const char* name, uint32_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 0)) : fallback;
}
uint32_t frameCount() { return numberFromEnvironment("KW_ROUTE_FRAMES", kDefaultFrames); }
uint32_t firstSeed() { return numberFromEnvironment("KW_ROUTE_FIRST_SEED", kDefaultFirstSeed); }
uint32_t drawsPerFrame() { return numberFromEnvironment("KW_ROUTE_DRAWS", UINT32_MAX); }

// Draws from a seed, the same sequence in the parent and the child.
class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  uint32_t bits() { return static_cast<uint32_t>(engine_()); }
  uint32_t below(uint32_t n) { return bits() % n; }
  bool chance(uint32_t percent) { return below(100) < percent; }
  float uniform(float low, float high) { return low + (high - low) * static_cast<float>(bits() >> 8) * 0x1p-24f; }
  template <class T, size_t N>
  T pick(const T (&choices)[N]) {
    return choices[below(N)];
  }

 private:
  std::mt19937 engine_;
};

DWORD floatBits(float f) {
  DWORD d;
  std::memcpy(&d, &f, sizeof d);
  return d;
}

struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR diffuse, specular;
  float tex[4];
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;

struct WorldVertex {
  float x, y, z, nx, ny, nz;
  D3DCOLOR diffuse, specular;
  float tex[4];
};
constexpr DWORD kWorldFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;

struct TextureSpec {
  UINT width, height, levels;  // levels 0: the whole chain
  D3DFORMAT format;
};
// 32-bit textures with and without mip-maps (the fast route's), sizes not a power of two (without
// mip-maps, as the device's caps ask), the 16-bit, alpha and luminance formats and the compressed
// ones.
constexpr TextureSpec kTextures[] = {
    {64, 64, 0, D3DFMT_A8R8G8B8}, {64, 64, 1, D3DFMT_A8R8G8B8}, {32, 32, 0, D3DFMT_X8R8G8B8},
    {48, 20, 1, D3DFMT_A8R8G8B8}, {24, 40, 1, D3DFMT_X8R8G8B8}, {1, 1, 1, D3DFMT_A8R8G8B8},
    {16, 16, 0, D3DFMT_R5G6B5},   {16, 32, 1, D3DFMT_A1R5G5B5}, {32, 16, 0, D3DFMT_A4R4G4B4},
    {16, 16, 1, D3DFMT_X1R5G5B5}, {16, 16, 0, D3DFMT_A8},       {32, 32, 1, D3DFMT_L8},
    {16, 16, 0, D3DFMT_A8L8},     {32, 32, 0, D3DFMT_DXT1},     {16, 16, 1, D3DFMT_DXT3},
    {32, 32, 1, D3DFMT_DXT5},
};
// Besides the X8R8G8B8 back buffer: the other render target formats the device accepts.
constexpr D3DFORMAT kColorTargets[] = {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
// Besides the automatic D16 surface: the other depth formats the device accepts.
constexpr D3DFORMAT kDepthTargets[] = {D3DFMT_D24S8, D3DFMT_D24X8};

constexpr DWORD kCompares[] = {D3DCMP_NEVER,   D3DCMP_LESS,     D3DCMP_EQUAL,        D3DCMP_LESSEQUAL,
                               D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS};
constexpr DWORD kBlends[] = {
    D3DBLEND_ZERO,        D3DBLEND_ONE,          D3DBLEND_SRCCOLOR,       D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCALPHA,
    D3DBLEND_INVSRCALPHA, D3DBLEND_DESTALPHA,    D3DBLEND_INVDESTALPHA,   D3DBLEND_DESTCOLOR,   D3DBLEND_INVDESTCOLOR,
    D3DBLEND_SRCALPHASAT, D3DBLEND_BOTHSRCALPHA, D3DBLEND_BOTHINVSRCALPHA};
constexpr DWORD kBlendOps[] = {D3DBLENDOP_ADD, D3DBLENDOP_SUBTRACT, D3DBLENDOP_REVSUBTRACT, D3DBLENDOP_MIN,
                               D3DBLENDOP_MAX};
constexpr DWORD kFogModes[] = {D3DFOG_NONE, D3DFOG_EXP, D3DFOG_EXP2, D3DFOG_LINEAR};
constexpr DWORD kStageOps[] = {D3DTOP_SELECTARG1,
                               D3DTOP_SELECTARG2,
                               D3DTOP_MODULATE,
                               D3DTOP_MODULATE2X,
                               D3DTOP_MODULATE4X,
                               D3DTOP_ADD,
                               D3DTOP_ADDSIGNED,
                               D3DTOP_ADDSIGNED2X,
                               D3DTOP_SUBTRACT,
                               D3DTOP_ADDSMOOTH,
                               D3DTOP_BLENDDIFFUSEALPHA,
                               D3DTOP_BLENDTEXTUREALPHA,
                               D3DTOP_BLENDFACTORALPHA,
                               D3DTOP_BLENDTEXTUREALPHAPM,
                               D3DTOP_BLENDCURRENTALPHA,
                               D3DTOP_PREMODULATE,
                               D3DTOP_MODULATEALPHA_ADDCOLOR,
                               D3DTOP_MODULATECOLOR_ADDALPHA,
                               D3DTOP_MODULATEINVALPHA_ADDCOLOR,
                               D3DTOP_MODULATEINVCOLOR_ADDALPHA,
                               D3DTOP_DOTPRODUCT3,
                               D3DTOP_MULTIPLYADD,
                               D3DTOP_LERP};
constexpr DWORD kStageArgs[] = {D3DTA_TEXTURE,  D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_TFACTOR,
                                D3DTA_SPECULAR, D3DTA_TEMP,    D3DTA_TEXTURE, D3DTA_DIFFUSE};
constexpr DWORD kFilters[] = {D3DTEXF_POINT, D3DTEXF_LINEAR};
constexpr DWORD kMipFilters[] = {D3DTEXF_NONE, D3DTEXF_POINT, D3DTEXF_LINEAR};
constexpr DWORD kAddresses[] = {D3DTADDRESS_WRAP,  D3DTADDRESS_WRAP,   D3DTADDRESS_MIRROR,
                                D3DTADDRESS_CLAMP, D3DTADDRESS_BORDER, D3DTADDRESS_MIRRORONCE};
constexpr D3DPRIMITIVETYPE kPrimitives[] = {D3DPT_TRIANGLELIST, D3DPT_TRIANGLELIST,  D3DPT_TRIANGLELIST,
                                            D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN,
                                            D3DPT_LINELIST,     D3DPT_LINESTRIP,     D3DPT_POINTLIST};
constexpr int kMaxStages = 3;

UINT verticesOf(D3DPRIMITIVETYPE type, UINT primitives) {
  switch (type) {
    case D3DPT_TRIANGLELIST:
      return 3 * primitives;
    case D3DPT_TRIANGLESTRIP:
    // clang-format off
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    case D3DPT_LINELIST: return 2 * primitives;
    case D3DPT_LINESTRIP: return primitives + 1;
    default: return primitives;
  }
  // clang-format on
}

// One device and every target and texture a frame may use. Each frame picks a target, clears it,
// draws a few draws (or many tiny ones, or one of many small triangles) with random states, and
// hands back the target's bytes and the depth buffer's.
class FrameDrawer {
 public:
  explicit FrameDrawer(int threads) {
    std::string count = std::to_string(threads);
    std::optional<std::string> before;
    if (const char* old = std::getenv("KW_SWR_THREADS")) before = old;
    setenv("KW_SWR_THREADS", count.c_str(), 1);  // read when the device's renderer is made
    createDevice();
    if (before)
      setenv("KW_SWR_THREADS", before->c_str(), 1);
    else
      unsetenv("KW_SWR_THREADS");
    if (device_) createResources();
  }
  ~FrameDrawer() {
    for (IDirect3DSurface8* s : colorTargets_) s->Release();
    for (IDirect3DSurface8* s : depthTargets_) s->Release();
    for (IDirect3DTexture8* t : textures_) t->Release();
    if (device_) device_->Release();
    if (d3d_) d3d_->Release();
  }
  FrameDrawer(const FrameDrawer&) = delete;
  FrameDrawer& operator=(const FrameDrawer&) = delete;

  // Empty when the device or a resource could not be made (the reason is in failure()).
  const std::string& failure() const { return failure_; }

  // The bytes of the target the frame drew into, then those of its depth buffer (if any).
  std::vector<uint8_t> draw(uint32_t seed) {
    Random random(seed);
    trace_.str("");
    draws_ = 0;
    IDirect3DSurface8* color = nullptr;
    IDirect3DSurface8* depth = nullptr;
    chooseTargets(random, &color, &depth);
    device_->BeginScene();
    drawFrame(random);
    device_->EndScene();
    std::vector<uint8_t> bytes = d3d8test::surfaceBytes(color);
    colorBytes_ = bytes.size();
    if (depth) {
      std::vector<uint8_t> depthBytes = d3d8test::surfaceBytes(depth);
      bytes.insert(bytes.end(), depthBytes.begin(), depthBytes.end());
    }
    return bytes;
  }
  // What the last frame set and drew, to be drawn again by hand.
  std::string trace() const { return trace_.str(); }
  // How many of the last frame's bytes are the target's (the rest are the depth buffer's).
  size_t colorBytes() const { return colorBytes_; }

 private:
  void createDevice() {
    d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d_) {
      failure_ = "Direct3DCreate8 failed";
      return;
    }
    D3DPRESENT_PARAMETERS p = d3d8test::windowedParameters(kWidth, kHeight);
    HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
    if (d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device_) != D3D_OK)
      failure_ = "CreateDevice failed";
  }

  void createResources() {
    IDirect3DSurface8* surface = nullptr;
    device_->GetRenderTarget(&surface);
    colorTargets_.push_back(surface);
    device_->GetDepthStencilSurface(&surface);
    depthTargets_.push_back(surface);
    for (D3DFORMAT format : kColorTargets) {
      if (device_->CreateRenderTarget(kWidth, kHeight, format, D3DMULTISAMPLE_NONE, TRUE, &surface) != D3D_OK) {
        failure_ = "CreateRenderTarget failed for format " + std::to_string(format);
        return;
      }
      colorTargets_.push_back(surface);
    }
    for (D3DFORMAT format : kDepthTargets) {
      if (device_->CreateDepthStencilSurface(kWidth, kHeight, format, D3DMULTISAMPLE_NONE, &surface) != D3D_OK) {
        failure_ = "CreateDepthStencilSurface failed for format " + std::to_string(format);
        return;
      }
      depthTargets_.push_back(surface);
    }
    Random random(kTextureSeed);
    for (const TextureSpec& spec : kTextures) {
      IDirect3DTexture8* texture = nullptr;
      if (device_->CreateTexture(spec.width, spec.height, spec.levels, 0, spec.format, D3DPOOL_MANAGED, &texture) !=
          D3D_OK) {
        failure_ = "CreateTexture failed for " + std::to_string(spec.width) + "x" + std::to_string(spec.height) +
                   " format " + std::to_string(spec.format);
        return;
      }
      textures_.push_back(texture);
      fillWithNoise(texture, spec.format, random);
    }
  }

  // Random bytes in every level; DXT blocks are random too, every bit pattern being a valid block.
  static void fillWithNoise(IDirect3DTexture8* texture, D3DFORMAT format, Random& random) {
    bool compressed = format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
    for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
      D3DSURFACE_DESC desc;
      texture->GetLevelDesc(level, &desc);
      D3DLOCKED_RECT locked;
      if (texture->LockRect(level, &locked, nullptr, 0) != D3D_OK) continue;
      UINT rows = compressed ? (desc.Height + 3) / 4 : desc.Height;
      for (UINT y = 0; y < rows; ++y) {
        auto* row = static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
        for (INT x = 0; x < locked.Pitch; ++x) row[x] = static_cast<uint8_t>(random.bits() >> 24);
      }
      texture->UnlockRect(level);
    }
  }

  void chooseTargets(Random& random, IDirect3DSurface8** color, IDirect3DSurface8** depth) {
    size_t colorIndex = random.chance(50) ? 0 : 1 + random.below(static_cast<uint32_t>(colorTargets_.size() - 1));
    *color = colorTargets_[colorIndex];
    *depth = random.chance(15) ? nullptr : depthTargets_[random.below(static_cast<uint32_t>(depthTargets_.size()))];
    device_->SetRenderTarget(*color, *depth);
    trace_ << "target " << colorIndex << " depth " << (*depth ? "yes" : "none") << "\n";
    // All of both first, so that nothing an earlier frame drew outside this one's viewport stays.
    D3DVIEWPORT8 viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    device_->SetViewport(&viewport);
    DWORD flags = D3DCLEAR_TARGET | (*depth ? D3DCLEAR_ZBUFFER : 0);
    device_->Clear(0, nullptr, flags, 0, 1.0f, 0);
    if (random.chance(20)) {
      viewport.X = random.below(kWidth / 2);
      viewport.Y = random.below(kHeight / 2);
      viewport.Width = 1 + random.below(kWidth - viewport.X);
      viewport.Height = 1 + random.below(kHeight - viewport.Y);
      viewport.MinZ = random.uniform(0.0f, 0.5f);
      viewport.MaxZ = random.uniform(viewport.MinZ, 1.0f);
    }
    device_->SetViewport(&viewport);
    trace_ << "viewport " << viewport.X << ' ' << viewport.Y << ' ' << viewport.Width << ' ' << viewport.Height << ' '
           << viewport.MinZ << ' ' << viewport.MaxZ << "\n";
    device_->Clear(0, nullptr, flags, random.bits(), random.uniform(0.0f, 1.0f), 0);
  }

  // A few draws of any size; or many tiny draws that mostly share their states (the pool gathers
  // them); or one draw of many small triangles (the pool sets it up in parallel).
  void drawFrame(Random& random) {
    uint32_t kind = random.below(100);
    if (kind < 60) {
      for (uint32_t n = 1 + random.below(4); n > 0; --n) {
        setStates(random);
        drawGeometry(random, random.chance(50) ? 1 + random.below(8) : 1 + random.below(200), random.chance(50));
      }
    } else if (kind < 85) {
      setStates(random);
      for (uint32_t n = 130 + random.below(80); n > 0; --n) {
        if (random.chance(25)) setStates(random);
        drawGeometry(random, 1 + random.below(3), true);
      }
    } else {
      setStates(random);
      drawGeometry(random, 600 + random.below(1000), true);
    }
  }

  void renderState(D3DRENDERSTATETYPE state, DWORD value) {
    device_->SetRenderState(state, value);
    trace_ << "rs " << state << '=' << value << ' ';
  }
  void stageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    device_->SetTextureStageState(stage, type, value);
    trace_ << "tss " << stage << ' ' << type << '=' << value << ' ';
  }

  void setStates(Random& random) {
    trace_ << "\nstates: ";
    setDepthAndAlpha(random);
    setRasterStates(random);
    setFog(random);
    if (random.chance(50))
      setCommonStage(random);
    else
      setRandomStages(random);
    trace_ << "\n";
  }

  void setDepthAndAlpha(Random& random) {
    renderState(D3DRS_ZENABLE, random.chance(80) ? D3DZB_TRUE : D3DZB_FALSE);
    renderState(D3DRS_ZFUNC, random.chance(40) ? static_cast<DWORD>(D3DCMP_LESSEQUAL) : random.pick(kCompares));
    renderState(D3DRS_ZWRITEENABLE, random.chance(75));
    renderState(D3DRS_ZBIAS, random.chance(80) ? 0 : random.below(17));
    renderState(D3DRS_ALPHATESTENABLE, random.chance(30));
    renderState(D3DRS_ALPHAFUNC, random.pick(kCompares));
    renderState(D3DRS_ALPHAREF, random.chance(90) ? random.below(256) : random.bits());
    renderState(D3DRS_ALPHABLENDENABLE, random.chance(50));
    if (random.chance(50)) {
      renderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      renderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    } else {
      renderState(D3DRS_SRCBLEND, random.pick(kBlends));
      renderState(D3DRS_DESTBLEND, random.pick(kBlends));
    }
    renderState(D3DRS_BLENDOP, random.chance(80) ? static_cast<DWORD>(D3DBLENDOP_ADD) : random.pick(kBlendOps));
    renderState(D3DRS_COLORWRITEENABLE, random.chance(85) ? 0xF : random.below(16));
  }

  void setRasterStates(Random& random) {
    renderState(D3DRS_CULLMODE, D3DCULL_NONE + random.below(3));
    renderState(D3DRS_SHADEMODE, random.chance(20) ? D3DSHADE_FLAT : D3DSHADE_GOURAUD);
    renderState(D3DRS_FILLMODE,
                random.chance(92) ? static_cast<DWORD>(D3DFILL_SOLID) : D3DFILL_POINT + random.below(2));
    renderState(D3DRS_SPECULARENABLE, random.chance(25));
    renderState(D3DRS_TEXTUREFACTOR, random.bits());
    renderState(D3DRS_LASTPIXEL, random.chance(50));
    renderState(D3DRS_DITHERENABLE, random.chance(50));
  }

  // Table fog reads z (pretransformed vertices) or w, so its start and end fit either.
  void setFog(Random& random) {
    renderState(D3DRS_FOGENABLE, random.chance(40));
    renderState(D3DRS_FOGTABLEMODE, random.pick(kFogModes));
    renderState(D3DRS_FOGVERTEXMODE, random.pick(kFogModes));
    renderState(D3DRS_RANGEFOGENABLE, random.chance(30));
    renderState(D3DRS_FOGCOLOR, random.bits());
    float scale = random.chance(50) ? 1.0f : 40.0f;
    float start = random.uniform(-0.2f, 0.8f) * scale;
    renderState(D3DRS_FOGSTART, floatBits(start));
    renderState(D3DRS_FOGEND, floatBits(random.chance(5) ? start : start + random.uniform(0.05f, 1.0f) * scale));
    renderState(D3DRS_FOGDENSITY, floatBits(random.uniform(0.0f, 4.0f) / scale));
  }

  // One stage that modulates or selects the texture and the diffuse colour or factor, over a
  // 32-bit texture most of the time: what most draws of a game set, and the fast route takes.
  void setCommonStage(Random& random) {
    constexpr DWORD kOps[] = {D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTOP_SELECTARG1, D3DTOP_SELECTARG2};
    DWORD second = random.chance(80) ? D3DTA_DIFFUSE : D3DTA_TFACTOR;
    stageState(0, D3DTSS_COLOROP, random.pick(kOps));
    stageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    stageState(0, D3DTSS_COLORARG2, second);
    stageState(0, D3DTSS_ALPHAOP, random.pick(kOps));
    stageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    stageState(0, D3DTSS_ALPHAARG2, second);
    stageState(0, D3DTSS_RESULTARG, D3DTA_CURRENT);
    setSampler(random, 0, random.chance(70) ? random.below(5) : random.below(std::size(kTextures)));
    stageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    stageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }

  DWORD randomArgument(Random& random) {
    DWORD arg = random.pick(kStageArgs);
    if (random.chance(15)) arg |= D3DTA_COMPLEMENT;
    if (random.chance(15)) arg |= D3DTA_ALPHAREPLICATE;
    return arg;
  }

  void setRandomStages(Random& random) {
    uint32_t stages = 1 + random.below(kMaxStages);
    for (DWORD k = 0; k < stages; ++k) {
      stageState(k, D3DTSS_COLOROP, random.pick(kStageOps));
      stageState(k, D3DTSS_ALPHAOP, random.pick(kStageOps));
      for (D3DTEXTURESTAGESTATETYPE arg :
           {D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_COLORARG0, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_ALPHAARG0})
        stageState(k, arg, randomArgument(random));
      stageState(k, D3DTSS_RESULTARG, random.chance(80) ? D3DTA_CURRENT : D3DTA_TEMP);
      setSampler(random, k, random.below(std::size(kTextures)));
    }
    stageState(stages, D3DTSS_COLOROP, D3DTOP_DISABLE);
    stageState(stages, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }

  void setSampler(Random& random, DWORD stage, uint32_t textureIndex) {
    bool bound = random.chance(95);  // a stage may read a texture it does not have
    device_->SetTexture(stage, bound ? textures_[textureIndex] : nullptr);
    trace_ << "texture " << stage << '=' << (bound ? static_cast<int>(textureIndex) : -1) << ' ';
    stageState(stage, D3DTSS_MAGFILTER, random.pick(kFilters));
    stageState(stage, D3DTSS_MINFILTER, random.pick(kFilters));
    stageState(stage, D3DTSS_MIPFILTER, random.pick(kMipFilters));
    stageState(stage, D3DTSS_ADDRESSU, random.pick(kAddresses));
    stageState(stage, D3DTSS_ADDRESSV,
               random.chance(60) ? random.pick(kAddresses) : static_cast<DWORD>(D3DTADDRESS_WRAP));
    stageState(stage, D3DTSS_BORDERCOLOR, random.bits());
    stageState(stage, D3DTSS_MIPMAPLODBIAS, floatBits(random.chance(80) ? 0.0f : random.uniform(-2.0f, 2.0f)));
    stageState(stage, D3DTSS_MAXMIPLEVEL, random.chance(80) ? 0 : random.below(5));
    stageState(stage, D3DTSS_TEXCOORDINDEX, random.chance(60) ? stage % 2 : random.below(2));
  }

  D3DCOLOR randomColor(Random& random) { return random.chance(20) ? 0xFF000000u | random.bits() : random.bits(); }

  // Vertices anywhere over the target and beyond it, or clustered in small triangles; depths in
  // and out of the depth range.
  ScreenVertex screenVertex(Random& random, float centreX, float centreY, float spread) {
    ScreenVertex v;
    v.x = centreX + random.uniform(-spread, spread);
    v.y = centreY + random.uniform(-spread, spread);
    v.z = random.chance(90) ? random.uniform(0.0f, 1.0f) : random.uniform(-0.2f, 1.2f);
    v.rhw = random.uniform(0.05f, 2.0f);
    v.diffuse = randomColor(random);
    v.specular = random.bits();
    for (float& t : v.tex) t = random.uniform(-1.5f, 2.5f);
    return v;
  }

  // In front of the camera mostly, some behind the near plane or past the far one (clipped).
  WorldVertex worldVertex(Random& random, float centreX, float centreY, float centreZ, float spread) {
    WorldVertex v;
    v.z = centreZ + random.uniform(-spread, spread);
    v.x = centreX * centreZ + random.uniform(-spread, spread);
    v.y = centreY * centreZ + random.uniform(-spread, spread);
    float nx = random.uniform(-1, 1), ny = random.uniform(-1, 1), nz = random.uniform(-1, 1);
    float length = std::sqrt(nx * nx + ny * ny + nz * nz) + 1e-3f;
    v.nx = nx / length;
    v.ny = ny / length;
    v.nz = nz / length;
    v.diffuse = randomColor(random);
    v.specular = random.bits();
    for (float& t : v.tex) t = random.uniform(-1.5f, 2.5f);
    return v;
  }

  // A perspective projection (w-friendly: table fog reads w) or, now and then, an orthographic one.
  void setTransforms(Random& random) {
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    device_->SetTransform(D3DTS_WORLD, &identity);
    device_->SetTransform(D3DTS_VIEW, &identity);
    D3DMATRIX projection{};
    constexpr float kNear = 1.0f, kFar = 60.0f;
    bool perspective = random.chance(85);
    if (perspective) {
      projection._11 = static_cast<float>(kHeight) / kWidth;
      projection._22 = 1.0f;
      projection._33 = kFar / (kFar - kNear);
      projection._34 = 1.0f;
      projection._43 = -kNear * kFar / (kFar - kNear);
    } else {
      projection._11 = 1.0f / 40.0f;
      projection._22 = 1.0f / 24.0f;
      projection._33 = 1.0f / (kFar - kNear);
      projection._43 = -kNear / (kFar - kNear);
      projection._44 = 1.0f;
    }
    device_->SetTransform(D3DTS_PROJECTION, &projection);
    trace_ << (perspective ? "perspective " : "orthographic ");
  }

  void setLighting(Random& random) {
    bool lit = random.chance(30);
    renderState(D3DRS_LIGHTING, lit);
    if (!lit) return;
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {random.uniform(0, 1), random.uniform(0, 1), random.uniform(0, 1), 1.0f};
    light.Specular = {random.uniform(0, 1), random.uniform(0, 1), random.uniform(0, 1), 1.0f};
    light.Direction = {random.uniform(-1, 1), random.uniform(-1, 1), 1.0f};
    device_->SetLight(0, &light);
    device_->LightEnable(0, TRUE);
    D3DMATERIAL8 material{};
    material.Diffuse = {random.uniform(0, 1), random.uniform(0, 1), random.uniform(0, 1), random.uniform(0, 1)};
    material.Ambient = {random.uniform(0, 1), random.uniform(0, 1), random.uniform(0, 1), 1.0f};
    material.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    material.Power = random.uniform(1.0f, 30.0f);
    device_->SetMaterial(&material);
    renderState(D3DRS_AMBIENT, random.bits());
    renderState(D3DRS_COLORVERTEX, random.chance(50));
  }

  void drawGeometry(Random& random, UINT primitives, bool small) {
    D3DPRIMITIVETYPE type = random.pick(kPrimitives);
    UINT vertexCount = verticesOf(type, primitives);
    bool pretransformed = random.chance(60);
    bool indexed = random.chance(25);
    trace_ << "draw " << draws_ + 1 << ": type " << type << " primitives " << primitives
           << (small ? " small" : " large") << (pretransformed ? " pretransformed" : " transformed")
           << (indexed ? " indexed" : "") << ' ';
    std::vector<ScreenVertex> screen;
    std::vector<WorldVertex> world;
    if (pretransformed) {
      device_->SetVertexShader(kScreenFvf);
      for (UINT i = 0; i < vertexCount; ++i) {
        bool newCluster = !small || i % 3 == 0 || screen.empty();
        float cx = newCluster ? random.uniform(-16.0f, kWidth + 16.0f) : screen.back().x;
        float cy = newCluster ? random.uniform(-16.0f, kHeight + 16.0f) : screen.back().y;
        screen.push_back(screenVertex(random, small ? cx : kWidth / 2.0f, small ? cy : kHeight / 2.0f,
                                      small ? 6.0f : kWidth * 0.75f));
      }
    } else {
      device_->SetVertexShader(kWorldFvf);
      setTransforms(random);
      setLighting(random);
      float cx = random.uniform(-1.0f, 1.0f), cy = random.uniform(-1.0f, 1.0f), cz = random.uniform(0.5f, 50.0f);
      for (UINT i = 0; i < vertexCount; ++i) {
        if (small && i % 3 == 0) cx = random.uniform(-1.0f, 1.0f), cy = random.uniform(-1.0f, 1.0f);
        world.push_back(worldVertex(random, cx, cy, cz, small ? 0.3f + cz * 0.02f : cz * 0.9f));
      }
    }
    const void* vertices = pretransformed ? static_cast<const void*>(screen.data()) : world.data();
    UINT stride = pretransformed ? sizeof(ScreenVertex) : sizeof(WorldVertex);
    std::vector<uint16_t> indices(indexed ? vertexCount : 0);
    for (uint16_t& index : indices) index = static_cast<uint16_t>(random.below(vertexCount));
    if (++draws_ > drawsPerFrame()) {
      trace_ << "left out\n";
      return;  // every number of the frame still drawn from the seed
    }
    HRESULT result = indexed ? device_->DrawIndexedPrimitiveUP(type, 0, vertexCount, primitives, indices.data(),
                                                               D3DFMT_INDEX16, vertices, stride)
                             : device_->DrawPrimitiveUP(type, primitives, vertices, stride);
    trace_ << "-> " << result << "\n";
  }

  IDirect3D8* d3d_ = nullptr;
  IDirect3DDevice8* device_ = nullptr;
  std::vector<IDirect3DSurface8*> colorTargets_;  // [0]: the back buffer
  std::vector<IDirect3DSurface8*> depthTargets_;  // [0]: the automatic depth surface
  std::vector<IDirect3DTexture8*> textures_;
  std::ostringstream trace_;
  size_t colorBytes_ = 0;
  uint32_t draws_ = 0;  // in this frame
  std::string failure_;
};

void resetStandIns() {
  w32test::reset();
  d3d8test::reset();
}

// The child's work: every frame on the general path, on one thread, written length first.
int writeReferenceFrames(const char* path) {
  resetStandIns();
  FrameDrawer drawer(1);
  if (!drawer.failure().empty()) {
    std::fprintf(stderr, "reference frames: %s\n", drawer.failure().c_str());
    return 1;
  }
  std::ofstream out(path, std::ios::binary);
  for (uint32_t i = 0; i < frameCount(); ++i) {
    std::vector<uint8_t> bytes = drawer.draw(firstSeed() + i);
    uint64_t size = bytes.size();
    out.write(reinterpret_cast<const char*>(&size), sizeof size);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
  }
  return out.good() ? 0 : 1;
}

// Runs this program again with the general path forced and reads the frames it wrote.
std::vector<std::vector<uint8_t>> referenceFrames(std::string* error) {
  ScratchFolder folder("kw-route-frames-");
  if (!folder.made()) {
    *error = "cannot make a scratch folder";
    return {};
  }
  std::string file = folder / "frames";
  std::vector<std::string> variables = {std::string(kReferenceFileVariable) + "=" + file, "KW_SWR_GENERIC=1"};
  // The renderer's own choices (instruction sets, routes, threads) stay at their defaults there:
  // the reference is the same whichever route this process is made to take.
  std::vector<char*> environment;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, kRendererVariablePrefix, std::strlen(kRendererVariablePrefix)) != 0) environment.push_back(*e);
  for (std::string& v : variables) environment.push_back(&v[0]);
  environment.push_back(nullptr);
  char program[] = "/proc/self/exe";
  char* arguments[] = {program, nullptr};
  pid_t child;
  if (posix_spawn(&child, program, nullptr, nullptr, arguments, environment.data()) != 0) {
    *error = "cannot start the reference process";
    return {};
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = "the reference process failed (status " + std::to_string(status) + ")";
    return {};
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<std::vector<uint8_t>> frames;
  uint64_t size;
  while (in.read(reinterpret_cast<char*>(&size), sizeof size)) {
    std::vector<uint8_t> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    frames.push_back(std::move(bytes));
  }
  if (frames.size() != frameCount())
    *error = "the reference process wrote " + std::to_string(frames.size()) + " frames";
  return frames;
}

// Where the two frames first differ: the surface, the pixel and its bytes both ways.
std::string firstDifference(const std::vector<uint8_t>& fast, const std::vector<uint8_t>& general, size_t colorBytes) {
  if (fast.size() != general.size())
    return "sizes differ: " + std::to_string(fast.size()) + " and " + std::to_string(general.size());
  size_t at = 0;
  while (fast[at] == general[at]) ++at;
  size_t differing = 0;
  for (size_t i = at; i < fast.size(); ++i) differing += fast[i] != general[i];
  bool inTarget = at < colorBytes;
  size_t surfaceBytes = inTarget ? colorBytes : fast.size() - colorBytes;
  size_t pixelBytes = surfaceBytes / (kWidth * kHeight);
  size_t offset = inTarget ? at : at - colorBytes;
  size_t pixel = offset / pixelBytes, first = at - offset % pixelBytes;
  std::ostringstream text;
  text << differing << " bytes differ; the first in the " << (inTarget ? "target" : "depth buffer") << " at ("
       << pixel % kWidth << ", " << pixel / kWidth << "), byte " << offset % pixelBytes << " of " << pixelBytes
       << ": fast" << std::hex;
  for (size_t k = 0; k < pixelBytes; ++k) text << ' ' << int{fast[first + k]};
  text << ", general";
  for (size_t k = 0; k < pixelBytes; ++k) text << ' ' << int{general[first + k]};
  return text.str();
}

TEST(RandomFrames, FastRouteLeavesTheGeneralPathsBytesOnOneAndFourThreads) {
  std::string error;
  std::vector<std::vector<uint8_t>> general = referenceFrames(&error);
  ASSERT_TRUE(error.empty()) << error;
  for (int threads : {1, 4}) {
    resetStandIns();
    FrameDrawer drawer(threads);
    ASSERT_TRUE(drawer.failure().empty()) << drawer.failure();
    int differences = 0;
    for (uint32_t i = 0; i < frameCount() && differences < kReportedDifferences; ++i) {
      uint32_t seed = firstSeed() + i;
      std::vector<uint8_t> fast = drawer.draw(seed);
      if (fast == general[i]) continue;
      ++differences;
      ADD_FAILURE() << "frame of seed " << seed << " on " << threads
                    << " threads: " << firstDifference(fast, general[i], drawer.colorBytes()) << "\nwhat it drew:\n"
                    << drawer.trace();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* path = std::getenv(kReferenceFileVariable)) return writeReferenceFrames(path);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

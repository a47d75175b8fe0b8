// Texture sampling: addressing (WRAP, MIRROR, CLAMP, BORDER, MIRRORONCE), POINT and LINEAR
// filtering, mip level selection and the texel formats. Compressed levels are decoded once with
// libsquish and sampled as plain RGBA.
#include <squish.h>

#include <cmath>

#include "pipeline.h"
#include "pixel_formats.h"
#include "span_routines.h"

namespace swr {
namespace {

// ---- addressing --------------------------------------------------------------------------------

// Maps a texel index onto the level; false: outside (BORDER), use the border colour.
[[gnu::always_inline]] inline bool addressTexel(DWORD mode, int& i, int size) {
  if (i >= 0 && i < size) return true;
  switch (mode) {
    case D3DTADDRESS_WRAP:
      i %= size;
      if (i < 0) i += size;
      return true;
    case D3DTADDRESS_MIRROR: {
      int period = 2 * size;
      int m = i % period;
      if (m < 0) m += period;
      i = m < size ? m : period - 1 - m;
      return true;
    }
    case D3DTADDRESS_BORDER:
      return false;
    case D3DTADDRESS_MIRRORONCE:
      if (i < 0) i = -1 - i;
      if (i >= size) i = size - 1;
      return true;
    default:  // CLAMP
      i = i < 0 ? 0 : size - 1;
      return true;
  }
}

// Texture coordinates far outside the texture are brought near it first, so that the float to
// integer conversion below cannot overflow.
inline float limitCoordinate(float t) {
  constexpr float kLimit = 65536.0f;  // times the largest level size, a texel index inside int range
  t = t > -kLimit ? t : -kLimit;  // also NaN
  return t < kLimit ? t : kLimit;
}

inline int floorToInt(float t) {
  int i = static_cast<int>(t);
  return i - (t < static_cast<float>(i) ? 1 : 0);
}

// The texel a POINT sample takes along one axis. MIRROR reflects the coordinate itself, so a
// coordinate on the mirror line picks the texel before it in the mirrored direction.
inline int pointTexel(DWORD mode, float coordinate, int size) {
  float t = limitCoordinate(coordinate) * static_cast<float>(size);
  if (mode != D3DTADDRESS_MIRROR) return floorToInt(t);
  float period = 2.0f * static_cast<float>(size);
  float m = t - std::floor(t / period) * period;
  if (m >= static_cast<float>(size)) m = period - m;
  int i = static_cast<int>(std::floor(m));
  return i >= size ? size - 1 : i;
}

// The coordinate a LINEAR sample scales: limited, and under WRAP and MIRROR on sizes that are
// powers of two without its whole periods (exactly), so that far coordinates keep their fraction
// (the vector sampler takes the same steps).
inline float linearCoordinate(DWORD mode, float coordinate, int size) {
  float t = limitCoordinate(coordinate);
  if ((size & (size - 1)) != 0) return t;
  if (mode == D3DTADDRESS_WRAP) return t - std::floor(t);
  if (mode == D3DTADDRESS_MIRROR) return t - 2.0f * std::floor(t * 0.5f);
  return t;
}

// LINEAR filtering weighs texels in 1/256, as the reference does: the fixed-point texel coordinate
// along one axis (t in texels, less half a texel), its texel index and the next texel's weight.
// Rounded to nearest, as the vector sampler rounds, in 64 bits: a limited coordinate on a large
// level reaches 2^37 in fixed point, and wrapping to 32 bits would sample far from the edge.
inline int fixedTexelCoordinate(float t, int& index) {
  long long fixed = std::llrint(t * 256.0f);
  index = static_cast<int>(fixed >> 8);  // arithmetic: floor for negative coordinates
  return static_cast<int>(fixed & 0xFF);
}

// The two texel indices a LINEAR sample blends along one axis; false when one of them lies on the
// border (BORDER addressing), which the caller handles texel by texel.
[[gnu::always_inline]] inline bool linearAxis(DWORD mode, int i, int size, int& i0, int& i1) {
  if (i >= 0 && i + 1 < size) {
    i0 = i;
    i1 = i + 1;
    return true;
  }
  if (mode == D3DTADDRESS_WRAP && (size & (size - 1)) == 0) {
    i0 = i & (size - 1);
    i1 = (i + 1) & (size - 1);
    return true;
  }
  i0 = i;
  i1 = i + 1;
  return addressTexel(mode, i0, size) && addressTexel(mode, i1, size);
}

// ---- texel decoding ----------------------------------------------------------------------------

template <TexelFormat F>
struct Texel;

template <>
struct Texel<TexelFormat::A8R8G8B8> {
  static void read(const MipLevel& l, const PALETTEENTRY*, int x, int y, float out[4]) {
    uint32_t w;
    std::memcpy(&w, l.bits + static_cast<size_t>(y) * l.pitch + x * 4, 4);
    out[0] = fromByte((w >> 16) & 0xFF);
    out[1] = fromByte((w >> 8) & 0xFF);
    out[2] = fromByte(w & 0xFF);
    out[3] = fromByte(w >> 24);
  }
};
template <>
struct Texel<TexelFormat::X8R8G8B8> {
  static void read(const MipLevel& l, const PALETTEENTRY* p, int x, int y, float out[4]) {
    Texel<TexelFormat::A8R8G8B8>::read(l, p, x, y, out);
    out[3] = 1.0f;
  }
};
template <>
struct Texel<TexelFormat::R8G8B8A8Bytes> {
  static void read(const MipLevel& l, const PALETTEENTRY*, int x, int y, float out[4]) {
    const uint8_t* t = l.bits + static_cast<size_t>(y) * l.pitch + x * 4;
    out[0] = fromByte(t[0]);
    out[1] = fromByte(t[1]);
    out[2] = fromByte(t[2]);
    out[3] = fromByte(t[3]);
  }
};

inline uint32_t read16(const MipLevel& l, int x, int y) {
  uint16_t w;
  std::memcpy(&w, l.bits + static_cast<size_t>(y) * l.pitch + x * 2, 2);
  return w;
}

template <>
struct Texel<TexelFormat::R5G6B5> {
  static void read(const MipLevel& l, const PALETTEENTRY*, int x, int y, float out[4]) {
    uint32_t w = read16(l, x, y);
    out[0] = fromByte(widen5(w >> 11));
    out[1] = fromByte(widen6((w >> 5) & 0x3F));
    out[2] = fromByte(widen5(w & 0x1F));
    out[3] = 1.0f;
  }
};
template <>
struct Texel<TexelFormat::A1R5G5B5> {
  static void read(const MipLevel& l, const PALETTEENTRY*, int x, int y, float out[4]) {
    uint32_t w = read16(l, x, y);
    out[0] = fromByte(widen5((w >> 10) & 0x1F));
    out[1] = fromByte(widen5((w >> 5) & 0x1F));
    out[2] = fromByte(widen5(w & 0x1F));
    out[3] = (w & 0x8000) ? 1.0f : 0.0f;
  }
};
template <>
struct Texel<TexelFormat::X1R5G5B5> {
  static void read(const MipLevel& l, const PALETTEENTRY* p, int x, int y, float out[4]) {
    Texel<TexelFormat::A1R5G5B5>::read(l, p, x, y, out);
    out[3] = 1.0f;
  }
};
template <>
struct Texel<TexelFormat::A4R4G4B4> {
  static void read(const MipLevel& l, const PALETTEENTRY*, int x, int y, float out[4]) {
    uint32_t w = read16(l, x, y);
    out[0] = fromByte(widen4((w >> 8) & 0xF));
    out[1] = fromByte(widen4((w >> 4) & 0xF));
    out[2] = fromByte(widen4(w & 0xF));
    out[3] = fromByte(widen4(w >> 12));
  }
};
// A8 has no colour: it reads as black with the stored alpha.
template <>
struct Texel<TexelFormat::A8> {
  static void read(const MipLevel& l, const PALETTEENTRY*, int x, int y, float out[4]) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = fromByte(l.bits[static_cast<size_t>(y) * l.pitch + x]);
  }
};
template <>
struct Texel<TexelFormat::L8> {
  static void read(const MipLevel& l, const PALETTEENTRY*, int x, int y, float out[4]) {
    out[0] = out[1] = out[2] = fromByte(l.bits[static_cast<size_t>(y) * l.pitch + x]);
    out[3] = 1.0f;
  }
};
template <>
struct Texel<TexelFormat::A8L8> {
  static void read(const MipLevel& l, const PALETTEENTRY*, int x, int y, float out[4]) {
    uint32_t w = read16(l, x, y);
    out[0] = out[1] = out[2] = fromByte(w & 0xFF);
    out[3] = fromByte(w >> 8);
  }
};
// Direct3D 8 palettes carry alpha in peFlags.
template <>
struct Texel<TexelFormat::P8> {
  static void read(const MipLevel& l, const PALETTEENTRY* palette, int x, int y, float out[4]) {
    uint8_t index = l.bits[static_cast<size_t>(y) * l.pitch + x];
    if (!palette) {
      out[0] = out[1] = out[2] = 0.0f;
      out[3] = 1.0f;
      return;
    }
    const PALETTEENTRY& e = palette[index];
    out[0] = fromByte(e.peRed);
    out[1] = fromByte(e.peGreen);
    out[2] = fromByte(e.peBlue);
    out[3] = fromByte(e.peFlags);
  }
};

template <TexelFormat F>
inline void fetch(const SamplerState& s, const MipLevel& l, int x, int y, float out[4]) {
  bool inside = addressTexel(s.addressU, x, l.width);
  inside = addressTexel(s.addressV, y, l.height) && inside;
  if (!inside) {
    out[0] = s.border[0];
    out[1] = s.border[1];
    out[2] = s.border[2];
    out[3] = s.border[3];
    return;
  }
  Texel<F>::read(l, s.palette, x, y, out);
}

template <TexelFormat F>
[[gnu::always_inline]] inline void samplePoint(const SamplerState& s, const MipLevel& l, float u, float v,
                                               float out[4]) {
  fetch<F>(s, l, pointTexel(s.addressU, u, l.width), pointTexel(s.addressV, v, l.height), out);
}

// Channel in 0..1 back to its 8-bit value (texels, palettes and borders all hold 8-bit values).
inline float byteValue(float c) { return std::floor(c * 255.0f + 0.5f); }

// The bilinear blend of four 8-bit values with weights in 1/256: the sum is exact, and the result
// is rounded to 8 bits.
inline float blendFixed(float t00, float t10, float t01, float t11, float u1, float v1) {
  float u0 = 256.0f - u1, v0 = 256.0f - v1;
  float top = byteValue(t00) * u0 + byteValue(t10) * u1;
  float bottom = byteValue(t01) * u0 + byteValue(t11) * u1;
  return std::floor((top * v0 + bottom * v1) * (1.0f / 65536.0f) + 0.5f) * (1.0f / 255.0f);
}

// Two levels' samples blended as the reference blends them: the fraction truncated to 1/256, the
// levels' 8-bit values weighed and rounded once.
inline void blendLevels(float out[4], const float next[4], float fraction) {
  const int w = static_cast<int>(fraction * 256.0f);
  for (int c = 0; c < 4; ++c) {
    const int c0 = static_cast<int>(byteValue(out[c])), c1 = static_cast<int>(byteValue(next[c]));
    out[c] = static_cast<float>((c0 * (256 - w) + c1 * w + 128) >> 8) * (1.0f / 255.0f);
  }
}

template <TexelFormat F>
[[gnu::always_inline]] inline void sampleLinear(const SamplerState& s, const MipLevel& l, float u, float v,
                                                float out[4]) {
  float tu = linearCoordinate(s.addressU, u, l.width) * static_cast<float>(l.width) - 0.5f;
  float tv = linearCoordinate(s.addressV, v, l.height) * static_cast<float>(l.height) - 0.5f;
  int x, y;
  float au = static_cast<float>(fixedTexelCoordinate(tu, x));
  float av = static_cast<float>(fixedTexelCoordinate(tv, y));
  float t00[4], t10[4], t01[4], t11[4];
  int x0, x1, y0, y1;
  if (linearAxis(s.addressU, x, l.width, x0, x1) && linearAxis(s.addressV, y, l.height, y0, y1)) {
    Texel<F>::read(l, s.palette, x0, y0, t00);
    Texel<F>::read(l, s.palette, x1, y0, t10);
    Texel<F>::read(l, s.palette, x0, y1, t01);
    Texel<F>::read(l, s.palette, x1, y1, t11);
  } else {
    fetch<F>(s, l, x, y, t00);
    fetch<F>(s, l, x + 1, y, t10);
    fetch<F>(s, l, x, y + 1, t01);
    fetch<F>(s, l, x + 1, y + 1, t11);
  }
  for (int c = 0; c < 4; ++c) out[c] = blendFixed(t00[c], t10[c], t01[c], t11[c], au, av);
}

template <TexelFormat F>
inline void sampleLevel(const SamplerState& s, DWORD filter, int level, float u, float v, float out[4]) {
  if (filter == D3DTEXF_POINT || filter == D3DTEXF_NONE)
    samplePoint<F>(s, s.levels[level], u, v, out);
  else
    sampleLinear<F>(s, s.levels[level], u, v, out);
}

// One pixel with level selection: magnification at lod <= 0, else minification with the mip
// filter choosing or blending levels.
template <TexelFormat F>
inline void sampleWithLod(const SamplerState& s, float u, float v, float lod, float out[4]) {
  int last = s.levelCount - 1;
  if (!(lod > 0.0f)) {
    sampleLevel<F>(s, s.magFilter, s.firstLevel, u, v, out);
    return;
  }
  if (s.mipFilter == D3DTEXF_NONE || s.levelCount <= 1) {
    sampleLevel<F>(s, s.minFilter, s.firstLevel, u, v, out);
    return;
  }
  if (lod > 64.0f) lod = 64.0f;
  if (s.mipFilter == D3DTEXF_POINT) {
    int level = s.firstLevel + static_cast<int>(std::floor(lod + 0.5f));
    sampleLevel<F>(s, s.minFilter, level > last ? last : level, u, v, out);
    return;
  }
  float base = std::floor(lod);
  int level = s.firstLevel + static_cast<int>(base);
  if (level >= last) {
    sampleLevel<F>(s, s.minFilter, last, u, v, out);
    return;
  }
  float second[4];
  sampleLevel<F>(s, s.minFilter, level, u, v, out);
  sampleLevel<F>(s, s.minFilter, level + 1, u, v, second);
  blendLevels(out, second, lod - base);
}

template <TexelFormat F, SampleMode M>
void sampleSpan(const SamplerState& s, const float* u, const float* v, const float* lod, int count, float* r, float* g,
                float* b, float* a) {
  const MipLevel& level = s.levels[s.firstLevel];
  float t[4];
  for (int i = 0; i < count; ++i) {
    if (M == SampleMode::Levels)
      sampleWithLod<F>(s, u[i], v[i], lod[i], t);
    else if (M == SampleMode::Linear)
      sampleLinear<F>(s, level, u[i], v[i], t);
    else
      samplePoint<F>(s, level, u[i], v[i], t);
    r[i] = t[0];
    g[i] = t[1];
    b[i] = t[2];
    a[i] = t[3];
  }
}

template <TexelFormat F>
SampleSpanFn samplerOf(SampleMode mode) {
  switch (mode) {
    case SampleMode::Levels:
      return sampleSpan<F, SampleMode::Levels>;
    case SampleMode::Linear:
      return sampleSpan<F, SampleMode::Linear>;
    default:
      return sampleSpan<F, SampleMode::Point>;
  }
}

bool isCompressed(D3DFORMAT f) {
  return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

bool texelFormatOf(D3DFORMAT f, TexelFormat& out) {
  switch (f) {
    case D3DFMT_A8R8G8B8:
      out = TexelFormat::A8R8G8B8;
      return true;
    case D3DFMT_X8R8G8B8:
      out = TexelFormat::X8R8G8B8;
      return true;
    case D3DFMT_R5G6B5:
      out = TexelFormat::R5G6B5;
      return true;
    case D3DFMT_X1R5G5B5:
      out = TexelFormat::X1R5G5B5;
      return true;
    case D3DFMT_A1R5G5B5:
      out = TexelFormat::A1R5G5B5;
      return true;
    case D3DFMT_A4R4G4B4:
      out = TexelFormat::A4R4G4B4;
      return true;
    case D3DFMT_A8:
      out = TexelFormat::A8;
      return true;
    case D3DFMT_L8:
      out = TexelFormat::L8;
      return true;
    case D3DFMT_A8L8:
      out = TexelFormat::A8L8;
      return true;
    case D3DFMT_P8:
      out = TexelFormat::P8;
      return true;
    default:
      if (isCompressed(f)) {
        out = TexelFormat::R8G8B8A8Bytes;
        return true;
      }
      return false;
  }
}

int squishFlags(D3DFORMAT f) {
  if (f == D3DFMT_DXT1) return squish::kDxt1;
  if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) return squish::kDxt3;
  return squish::kDxt5;
}

uint64_t hashBytes(const uint8_t* data, size_t size) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ size;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    h = (h ^ word) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  for (; i < size; ++i) h = (h ^ data[i]) * 0x100000001B3ull;
  return h;
}

size_t compressedSize(const Surface& level) {
  int blockRows = (level.height + 3) / 4;
  return static_cast<size_t>(level.pitch) * blockRows;
}

}  // namespace

SampleSpanFn generalSampler(TexelFormat format, SampleMode mode) {
  switch (format) {
    case TexelFormat::A8R8G8B8:
      return samplerOf<TexelFormat::A8R8G8B8>(mode);
    case TexelFormat::X8R8G8B8:
      return samplerOf<TexelFormat::X8R8G8B8>(mode);
    case TexelFormat::R5G6B5:
      return samplerOf<TexelFormat::R5G6B5>(mode);
    case TexelFormat::X1R5G5B5:
      return samplerOf<TexelFormat::X1R5G5B5>(mode);
    case TexelFormat::A1R5G5B5:
      return samplerOf<TexelFormat::A1R5G5B5>(mode);
    case TexelFormat::A4R4G4B4:
      return samplerOf<TexelFormat::A4R4G4B4>(mode);
    case TexelFormat::A8:
      return samplerOf<TexelFormat::A8>(mode);
    case TexelFormat::L8:
      return samplerOf<TexelFormat::L8>(mode);
    case TexelFormat::A8L8:
      return samplerOf<TexelFormat::A8L8>(mode);
    case TexelFormat::P8:
      return samplerOf<TexelFormat::P8>(mode);
    default:
      return samplerOf<TexelFormat::R8G8B8A8Bytes>(mode);
  }
}

struct DecodeCache::Entry {
  const uint8_t* bits;
  int width, height;
  D3DFORMAT format;
  uint64_t hash;
  std::shared_ptr<const std::vector<uint8_t>> pixels;
};

DecodeCache::DecodeCache() = default;
DecodeCache::~DecodeCache() = default;

// Decodes one compressed level to RGBA bytes, 4 per texel, rows of width texels.
std::shared_ptr<const std::vector<uint8_t>> DecodeCache::decode(const Surface& level) {
  uint64_t hash = hashBytes(level.bits, compressedSize(level));
  for (Entry& e : entries_) {
    if (e.bits == level.bits && e.width == level.width && e.height == level.height && e.format == level.format &&
        e.hash == hash)
      return e.pixels;
  }
  auto pixels = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(level.width) * level.height * 4);
  int flags = squishFlags(level.format);
  int blockBytes = level.format == D3DFMT_DXT1 ? 8 : 16;
  int blocksWide = (level.width + 3) / 4, blocksHigh = (level.height + 3) / 4;
  for (int by = 0; by < blocksHigh; ++by) {
    for (int bx = 0; bx < blocksWide; ++bx) {
      if ((bx + 1) * blockBytes > level.pitch) break;
      const uint8_t* block = level.bits + static_cast<size_t>(by) * level.pitch + bx * blockBytes;
      squish::u8 rgba[64];
      squish::Decompress(rgba, block, flags);
      for (int py = 0; py < 4; ++py) {
        int y = by * 4 + py;
        if (y >= level.height) break;
        for (int px = 0; px < 4; ++px) {
          int x = bx * 4 + px;
          if (x >= level.width) break;
          std::memcpy(pixels->data() + (static_cast<size_t>(y) * level.width + x) * 4, rgba + (py * 4 + px) * 4, 4);
        }
      }
    }
  }
  // Forget entries no draw holds any more before adding one.
  constexpr size_t kMaxEntries = 256;
  if (entries_.size() >= kMaxEntries) {
    for (size_t i = 0; i < entries_.size();) {
      if (entries_[i].pixels.use_count() == 1) {
        entries_[i] = std::move(entries_.back());
        entries_.pop_back();
      } else {
        ++i;
      }
    }
  }
  entries_.push_back(Entry{level.bits, level.width, level.height, level.format, hash, pixels});
  return pixels;
}

void buildSampler(const Texture& texture, const DWORD* ss, DecodeCache& cache, SamplerState& out) {
  out = SamplerState{};
  out.levelCount = 0;
  if (texture.levelCount <= 0 || !texture.levels[0].bits) return;
  D3DFORMAT format = texture.levels[0].format;
  if (!texelFormatOf(format, out.format)) return;
  int count = texture.levelCount < kMaxMipLevels ? texture.levelCount : kMaxMipLevels;
  for (int i = 0; i < count; ++i) {
    const Surface& level = texture.levels[i];
    if (!level.bits || level.width <= 0 || level.height <= 0) break;
    MipLevel& m = out.levels[i];
    m.width = level.width;
    m.height = level.height;
    if (isCompressed(format)) {
      auto decoded = cache.decode(level);
      out.decodedLevels.push_back(decoded);
      m.bits = decoded->data();
      m.pitch = level.width * 4;
    } else {
      m.bits = level.bits;
      m.pitch = level.pitch;
    }
    out.levelCount = i + 1;
  }
  if (out.levelCount == 0) return;
  out.palette = texture.palette;
  out.addressU = ss[D3DTSS_ADDRESSU];
  out.addressV = ss[D3DTSS_ADDRESSV];
  D3DCOLOR border = ss[D3DTSS_BORDERCOLOR];
  out.border[0] = fromByte((border >> 16) & 0xFF);
  out.border[1] = fromByte((border >> 8) & 0xFF);
  out.border[2] = fromByte(border & 0xFF);
  out.border[3] = fromByte(border >> 24);
  out.magFilter = ss[D3DTSS_MAGFILTER] == D3DTEXF_POINT ? D3DTEXF_POINT : D3DTEXF_LINEAR;
  out.minFilter = ss[D3DTSS_MINFILTER] == D3DTEXF_POINT ? D3DTEXF_POINT : D3DTEXF_LINEAR;
  if (ss[D3DTSS_MAGFILTER] == D3DTEXF_NONE) out.magFilter = D3DTEXF_POINT;
  if (ss[D3DTSS_MINFILTER] == D3DTEXF_NONE) out.minFilter = D3DTEXF_POINT;
  out.mipFilter = ss[D3DTSS_MIPFILTER] == D3DTEXF_POINT  ? D3DTEXF_POINT
                  : ss[D3DTSS_MIPFILTER] == D3DTEXF_NONE ? D3DTEXF_NONE
                                                         : D3DTEXF_LINEAR;
  out.lodBias = dwordAsFloat(ss[D3DTSS_MIPMAPLODBIAS]);
  if (!std::isfinite(out.lodBias)) out.lodBias = 0.0f;
  DWORD maxLevel = ss[D3DTSS_MAXMIPLEVEL];
  out.firstLevel = maxLevel < static_cast<DWORD>(out.levelCount) ? static_cast<int>(maxLevel) : out.levelCount - 1;
  bool mipmapped = out.mipFilter != D3DTEXF_NONE && out.levelCount - out.firstLevel > 1;
  out.needsLod = mipmapped || out.minFilter != out.magFilter;
}

}  // namespace swr

// Keys of the two parts of the per-draw decode, and the cache of decoded pixel states.
#include "state_cache.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace swr {
namespace {

// clang-format off
// The render states buildPixelState reads, the texture factor apart (it is patched in).
constexpr D3DRENDERSTATETYPE kPixelRenderStates[] = {
    D3DRS_ZENABLE,          D3DRS_ZWRITEENABLE,     D3DRS_ZFUNC,         D3DRS_ZBIAS,
    D3DRS_SHADEMODE,        D3DRS_SPECULARENABLE,   D3DRS_FOGENABLE,     D3DRS_FOGTABLEMODE,
    D3DRS_FOGSTART,         D3DRS_FOGEND,           D3DRS_FOGDENSITY,    D3DRS_FOGCOLOR,
    D3DRS_ALPHATESTENABLE,  D3DRS_ALPHAFUNC,        D3DRS_ALPHAREF,      D3DRS_ALPHABLENDENABLE,
    D3DRS_SRCBLEND,         D3DRS_DESTBLEND,        D3DRS_BLENDOP,       D3DRS_COLORWRITEENABLE,
};

// The render states buildVertexState, the clip setup and the primitive setup read.
constexpr D3DRENDERSTATETYPE kVertexRenderStates[] = {
    D3DRS_LIGHTING,               D3DRS_NORMALIZENORMALS,        D3DRS_LOCALVIEWER,
    D3DRS_COLORVERTEX,            D3DRS_DIFFUSEMATERIALSOURCE,   D3DRS_SPECULARMATERIALSOURCE,
    D3DRS_AMBIENTMATERIALSOURCE,  D3DRS_EMISSIVEMATERIALSOURCE,  D3DRS_AMBIENT,
    D3DRS_SPECULARENABLE,         D3DRS_FOGENABLE,               D3DRS_FOGTABLEMODE,
    D3DRS_FOGVERTEXMODE,          D3DRS_RANGEFOGENABLE,          D3DRS_FOGSTART,
    D3DRS_FOGEND,                 D3DRS_FOGDENSITY,              D3DRS_CLIPPLANEENABLE,
    D3DRS_CLIPPING,               D3DRS_CULLMODE,                D3DRS_FILLMODE,
    D3DRS_LASTPIXEL,              D3DRS_POINTSIZE,
};
// clang-format on

// Cache sizes: entries are whole pixel states (a few KB each).
constexpr size_t kMaxEntries = 256;
constexpr size_t kMaxFactorCopies = 1024;

bool stageEndsCascade(const DWORD* stage) {
  return stage[D3DTSS_COLOROP] == D3DTOP_DISABLE || stage[D3DTSS_COLOROP] == 0;
}

void addPointer(StateKey& key, const void* p) { key.addBytes(&p, sizeof p); }

constexpr size_t kPointerWords = sizeof(void*) / 4;
constexpr size_t kSurfaceWords = kPointerWords + 4;

uint32_t* putBytes(uint32_t* out, const void* data, size_t bytes) {  // bytes: a multiple of 4
  std::memcpy(out, data, bytes);
  return out + bytes / 4;
}

// A surface as kSurfaceWords words: its memory and shape.
uint32_t* putSurface(uint32_t* out, const Surface& s) {
  out = putBytes(out, &s.bits, sizeof s.bits);
  *out++ = static_cast<uint32_t>(s.width);
  *out++ = static_cast<uint32_t>(s.height);
  *out++ = static_cast<uint32_t>(s.pitch);
  *out++ = static_cast<uint32_t>(s.format);
  return out;
}

void addSurface(StateKey& key, const Surface& s) {
  uint32_t words[kSurfaceWords];
  key.addBytes(words, static_cast<size_t>(putSurface(words, s) - words) * 4);
}

void addTexture(StateKey& key, const Texture* t) {
  if (!t) {
    key.add(0);
    return;
  }
  if (t->identity != 0) {
    key.add(2);
    key.addBytes(&t->identity, sizeof t->identity);
    addPointer(key, t->palette);
    return;
  }
  key.add(1);
  int levels = t->levelCount < kMaxMipLevels ? t->levelCount : kMaxMipLevels;
  key.add(static_cast<uint32_t>(levels));
  addPointer(key, t->palette);
  for (int i = 0; i < levels; ++i) addSurface(key, t->levels[i]);
}

void addMatrix(StateKey& key, const D3DMATRIX& m) { key.addBytes(&m, sizeof m); }

// A pixel state whose reference counts lie on a cache line of their own: the recording thread
// changes them at every change of state while the rasterisers read the state.
struct alignas(64) PaddedPixelState {
  explicit PaddedPixelState(const PixelState& from) : state(from) {}
  PixelState state;
};

std::shared_ptr<PixelState> newPixelState(const PixelState& from) {
  auto padded = std::make_shared<PaddedPixelState>(from);
  return std::shared_ptr<PixelState>(padded, &padded->state);
}

bool holdsDecodedLevels(const PixelState& p) {
  for (int k = 0; k < p.samplerCount; ++k)
    if (!p.samplers[k].decodedLevels.empty()) return true;
  return false;
}

}  // namespace

unsigned decodePartsOf(D3DRENDERSTATETYPE state) {
  static const auto parts = [] {
    std::array<uint8_t, 256> table{};
    for (D3DRENDERSTATETYPE pixel : kPixelRenderStates) table[pixel] |= kPixelDecode;
    for (D3DRENDERSTATETYPE vertex : kVertexRenderStates) table[vertex] |= kVertexDecode;
    return table;
  }();
  return static_cast<unsigned>(state) < parts.size() ? parts[state] : 0u;
}

// What a sampler is built from (not which object holds it), for every stage: a texture bound
// beyond the cascade costs a decode, not a wrong pixel.
void pixelResourcesOf(const PipelineState& s, StateKey& key) {
  // Every draw gathers these: written into one run and added at once, with the same words
  // addTexture and addSurface give.
  uint32_t words[kMaxTextureStages * (3 + kPointerWords) + 2 * kSurfaceWords];
  uint32_t* out = words;
  for (const Texture* t : s.textures) {
    if (!t) {
      *out++ = 0;
    } else if (t->identity != 0) {
      *out++ = 2;
      out = putBytes(out, &t->identity, sizeof t->identity);
      out = putBytes(out, &t->palette, sizeof t->palette);
    } else {
      key.addBytes(words, static_cast<size_t>(out - words) * 4);
      out = words;
      addTexture(key, t);
    }
  }
  out = putSurface(out, s.colorTarget);
  out = putSurface(out, s.depthStencil);
  key.addBytes(words, static_cast<size_t>(out - words) * 4);
}

void pixelStatesOf(const PipelineState& s, bool pretransformed, StateKey& key) {
  // The cascade up to and with the stage that ends it: operations and sampler states.
  for (int k = 0; k < kMaxTextureStages; ++k) {
    key.addBytes(s.stageState[k], sizeof s.stageState[k]);
    if (stageEndsCascade(s.stageState[k])) break;
  }
  for (D3DRENDERSTATETYPE state : kPixelRenderStates) key.add(s.renderState[state]);
  key.add(s.viewport.X);
  key.add(s.viewport.Y);
  key.add(s.viewport.Width);
  key.add(s.viewport.Height);
  key.add(s.projection._34 == 1.0f);  // w-friendly projection: w-based table fog
  key.add(pretransformed);
}

void vertexResourcesOf(const PipelineState& s, StateKey& key) {
  key.add(static_cast<uint32_t>(s.colorTarget.width));
  key.add(static_cast<uint32_t>(s.colorTarget.height));
}

void vertexStatesOf(const PipelineState& s, StateKey& key) {
  key.add(s.fvf);
  addMatrix(key, s.world);
  addMatrix(key, s.view);
  addMatrix(key, s.projection);
  key.addBytes(&s.material, sizeof s.material);
  for (D3DRENDERSTATETYPE state : kVertexRenderStates) key.add(s.renderState[state]);
  int lights = s.lightCount < kMaxActiveLights ? s.lightCount : kMaxActiveLights;
  key.add(static_cast<uint32_t>(lights));
  key.addBytes(s.lights, sizeof(ActiveLight) * static_cast<size_t>(lights));
  // Coordinates are produced for stages of the pixel cascade only.
  for (int k = 0; k < kMaxTextureStages; ++k) {
    const DWORD* stage = s.stageState[k];
    key.add(stage[D3DTSS_TEXCOORDINDEX]);
    key.add(stage[D3DTSS_TEXTURETRANSFORMFLAGS]);
    addMatrix(key, s.textureTransform[k]);
    if (stageEndsCascade(stage)) break;
  }
  // Specular is computed when a stage before the first disabled one reads it.
  for (int k = 0; k < kMaxTextureStages; ++k) {
    const DWORD* stage = s.stageState[k];
    key.add(stage[D3DTSS_COLOROP]);
    if (stage[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
    key.add(stage[D3DTSS_COLORARG1]);
    key.add(stage[D3DTSS_COLORARG2]);
    key.add(stage[D3DTSS_ALPHAARG1]);
    key.add(stage[D3DTSS_ALPHAARG2]);
  }
  if (s.renderState[D3DRS_CLIPPLANEENABLE] != 0) key.addBytes(s.clipPlane, sizeof s.clipPlane);
  key.addBytes(&s.viewport, sizeof s.viewport);
}

const std::shared_ptr<PixelState>& PixelStateCache::find(const StateKey& key, const PipelineState& state,
                                                         bool pretransformed, DecodeCache& decodeCache) {
  Entry& entry = entryFor(key, state, pretransformed, decodeCache);
  DWORD factor = state.renderState[D3DRS_TEXTUREFACTOR];
  // A state that never reads the factor serves every factor as it is.
  if (factor == entry.decodedFactor || !entry.decoded->usesFactor) return entry.decoded;
  return withFactor(entry, factor);
}

PixelStateCache::Entry& PixelStateCache::entryFor(const StateKey& key, const PipelineState& state, bool pretransformed,
                                                  DecodeCache& decodeCache) {
  ++uses_;
  // Draws mostly repeat the last state or go back to the one before it.
  for (size_t recent : {lastEntry_, previousEntry_})
    if (recent < entries_.size() && key.matches(entries_[recent]->key.data(), entries_[recent]->key.size()))
      return use(recent);
  uint64_t hash = key.hash();
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entryHashes_[i] == hash && key.matches(entries_[i]->key.data(), entries_[i]->key.size())) return use(i);
  // A full cache makes room by reusing its least recently used entry.
  std::unique_ptr<Entry> entry;
  if (entries_.size() >= kMaxEntries) {
    size_t oldest = static_cast<size_t>(std::min_element(entryUses_.begin(), entryUses_.end()) - entryUses_.begin());
    entry = std::move(entries_[oldest]);
    remove(oldest);
    entry->byFactor.clear();
  } else {
    entry = std::make_unique<Entry>();
  }
  entry->key.assign(key.words(), key.words() + key.size());
  // Batches may still hold the state an entry had: decode into a fresh one then.
  if (entry->decoded && entry->decoded.use_count() == 1)
    *entry->decoded = PixelState{};
  else
    entry->decoded = newPixelState(PixelState{});
  buildPixelState(state, pretransformed, decodeCache, *entry->decoded);
  entry->decodedFactor = state.renderState[D3DRS_TEXTUREFACTOR];
  entries_.push_back(std::move(entry));
  entryHashes_.push_back(hash);
  entryUses_.push_back(0);
  return use(entries_.size() - 1);
}

PixelStateCache::Entry& PixelStateCache::use(size_t index) {
  if (index != lastEntry_) {
    previousEntry_ = lastEntry_;
    lastEntry_ = index;
  }
  entryUses_[index] = uses_;
  return *entries_[index];
}

// Removes an entry (the last one takes its place).
void PixelStateCache::remove(size_t index) {
  entries_[index] = std::move(entries_.back());
  entries_.pop_back();
  entryHashes_[index] = entryHashes_.back();
  entryHashes_.pop_back();
  entryUses_[index] = entryUses_.back();
  entryUses_.pop_back();
}

const std::shared_ptr<PixelState>& PixelStateCache::withFactor(Entry& entry, DWORD factor) {
  if (const std::shared_ptr<PixelState>* found = entry.byFactor.find(factor)) return *found;
  size_t copies = 0;
  for (const auto& e : entries_) copies += e->byFactor.size();
  // Past the bound, the copies start afresh (batches keep those they still hold alive).
  if (copies >= kMaxFactorCopies)
    for (auto& e : entries_) e->byFactor.clear();
  std::shared_ptr<PixelState> copy = newPixelState(*entry.decoded);
  decodeTextureFactor(factor, copy->textureFactor);
  return entry.byFactor.insert(factor, std::move(copy));
}

const std::shared_ptr<PixelState>* PixelStateCache::FactorCopies::find(DWORD factor) const {
  if (slots_.empty()) return nullptr;
  for (size_t i = slotOf(factor);; i = (i + 1) & (slots_.size() - 1)) {
    const Slot& slot = slots_[i];
    if (!slot.state) return nullptr;
    if (slot.factor == factor) return &slot.state;
  }
}

const std::shared_ptr<PixelState>& PixelStateCache::FactorCopies::insert(DWORD factor,
                                                                         std::shared_ptr<PixelState> state) {
  // At most half full, so that probes stay short and always end at a free slot.
  if (2 * (count_ + 1) > slots_.size()) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
    count_ = 0;
    for (Slot& slot : old)
      if (slot.state) insert(slot.factor, std::move(slot.state));
  }
  size_t i = slotOf(factor);
  while (slots_[i].state) i = (i + 1) & (slots_.size() - 1);
  slots_[i] = Slot{factor, std::move(state)};
  ++count_;
  return slots_[i].state;
}

void PixelStateCache::FactorCopies::clear() {
  slots_.clear();
  count_ = 0;
}

void PixelStateCache::forgetDecodedLevels() {
  for (size_t i = 0; i < entries_.size();) {
    if (holdsDecodedLevels(*entries_[i]->decoded))
      remove(i);
    else
      ++i;
  }
}

}  // namespace swr

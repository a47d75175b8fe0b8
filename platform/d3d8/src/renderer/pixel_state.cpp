// Decoding of the pixel-stage state of a draw: the texture-stage cascade and its samplers, fog,
// the tests, blending and the targets, done once per change of state.
#include <algorithm>

#include "pipeline.h"
#include "pixel_formats.h"
#include "state_cache.h"

namespace swr {
namespace {

bool argumentUsed(DWORD op, int slot) {  // slot 0: arg1, 1: arg2, 2: arg0
  switch (op) {
    case D3DTOP_SELECTARG1:
      return slot == 0;
    case D3DTOP_SELECTARG2:
      return slot == 1;
    case D3DTOP_MULTIPLYADD:
    case D3DTOP_LERP:
      return true;
    default:
      return slot != 2;
  }
}

bool readsTexture(DWORD op, const DWORD args[3]) {
  if (op == D3DTOP_DISABLE) return false;
  if (op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM) return true;
  for (int slot = 0; slot < 3; ++slot)
    if (argumentUsed(op, slot) && (args[slot] & D3DTA_SELECTMASK) == D3DTA_TEXTURE) return true;
  return false;
}

bool readsTemp(DWORD op, const DWORD args[3]) {
  if (op == D3DTOP_DISABLE) return false;
  for (int slot = 0; slot < 3; ++slot)
    if (argumentUsed(op, slot) && (args[slot] & D3DTA_SELECTMASK) == D3DTA_TEMP) return true;
  return false;
}

bool hasLevels(const Texture* t) { return t && t->levelCount > 0 && t->levels[0].bits; }

void colorToFloats(D3DCOLOR c, float out[4]) {
  out[0] = fromByte((c >> 16) & 0xFF);
  out[1] = fromByte((c >> 8) & 0xFF);
  out[2] = fromByte(c & 0xFF);
  out[3] = fromByte(c >> 24);
}

// The part of the viewport inside the target (and the depth buffer, which may be smaller).
void scissorOf(const PipelineState& s, bool useDepth, int out[4]) {
  int64_t x0 = s.viewport.X, y0 = s.viewport.Y;
  int64_t x1 = x0 + s.viewport.Width, y1 = y0 + s.viewport.Height;
  int64_t w = s.colorTarget.width, h = s.colorTarget.height;
  if (useDepth) {
    w = std::min<int64_t>(w, s.depthStencil.width);
    h = std::min<int64_t>(h, s.depthStencil.height);
  }
  out[0] = static_cast<int>(std::clamp<int64_t>(x0, 0, w));
  out[1] = static_cast<int>(std::clamp<int64_t>(y0, 0, h));
  out[2] = static_cast<int>(std::clamp<int64_t>(x1, 0, w));
  out[3] = static_cast<int>(std::clamp<int64_t>(y1, 0, h));
}

void buildStages(const PipelineState& s, DecodeCache& cache, PixelState& p) {
  p.stageCount = 0;
  p.samplerCount = 0;
  p.anyLod = false;
  p.usesTemp = false;
  p.usesFactor = false;
  int lastTexStage = -1;
  for (int k = 0; k < kMaxTextureStages; ++k) {
    const DWORD* ss = s.stageState[k];
    if (ss[D3DTSS_COLOROP] == D3DTOP_DISABLE || ss[D3DTSS_COLOROP] == 0) break;
    StageSetup& st = p.stages[k];
    st = StageSetup{};
    st.colorOp = ss[D3DTSS_COLOROP];
    st.colorArg[0] = ss[D3DTSS_COLORARG1];
    st.colorArg[1] = ss[D3DTSS_COLORARG2];
    st.colorArg[2] = ss[D3DTSS_COLORARG0];
    st.alphaOp = ss[D3DTSS_ALPHAOP];
    st.alphaArg[0] = ss[D3DTSS_ALPHAARG1];
    st.alphaArg[1] = ss[D3DTSS_ALPHAARG2];
    st.alphaArg[2] = ss[D3DTSS_ALPHAARG0];
    st.resultArg = ss[D3DTSS_RESULTARG];
    bool colorTex = readsTexture(st.colorOp, st.colorArg);
    bool alphaTex = readsTexture(st.alphaOp, st.alphaArg);
    bool textured = hasLevels(s.textures[k]);
    if ((colorTex || alphaTex) && textured) {
      SamplerState& sampler = p.samplers[p.samplerCount];
      buildSampler(*s.textures[k], ss, cache, sampler);
      if (sampler.levelCount > 0) {
        st.sampler = p.samplerCount;
        p.samplerStage[p.samplerCount++] = k;
        p.anyLod = p.anyLod || sampler.needsLod;
        lastTexStage = k;
      }
    }
    // A stage that reads a texture it does not have passes its input through (measured
    // behaviour of Direct3D 8 devices); the cascade goes on with the next stage.
    st.colorPassThrough = colorTex && st.sampler < 0;
    st.alphaPassThrough = alphaTex && st.sampler < 0;
    for (int slot = 0; slot < 3; ++slot)
      p.usesFactor = p.usesFactor || (st.colorArg[slot] & D3DTA_SELECTMASK) == D3DTA_TFACTOR ||
                     (st.alphaArg[slot] & D3DTA_SELECTMASK) == D3DTA_TFACTOR;
    p.usesFactor = p.usesFactor || st.colorOp == D3DTOP_BLENDFACTORALPHA || st.alphaOp == D3DTOP_BLENDFACTORALPHA;
    p.usesTemp = p.usesTemp || readsTemp(st.colorOp, st.colorArg) || readsTemp(st.alphaOp, st.alphaArg) ||
                 (st.resultArg & D3DTA_SELECTMASK) == D3DTA_TEMP;
    p.stageCount = k + 1;
  }
  p.varyingCount = kVarTex + 2 * (lastTexStage + 1);
}

}  // namespace

void decodeTextureFactor(D3DCOLOR factor, float out[4]) { colorToFloats(factor, out); }

// Every input read here must be in pixelResourcesOf or pixelStatesOf (state_cache.cpp), the
// texture factor apart: a decoded state is reused for as long as those stay the same.
void buildPixelState(const PipelineState& s, bool pretransformed, DecodeCache& cache, PixelState& p) {
  const DWORD* rs = s.renderState;
  p.color = s.colorTarget;
  bool depthOn = rs[D3DRS_ZENABLE] != D3DZB_FALSE && s.depthStencil.bits &&
                 depthLayout(s.depthStencil.format) != DepthLayout::Unsupported;
  p.depth = depthOn ? s.depthStencil : Surface{};
  p.depthTest = depthOn;
  p.depthWrite = depthOn && rs[D3DRS_ZWRITEENABLE] != 0;
  p.depthFunc = rs[D3DRS_ZFUNC];
  // ZBIAS 0..16 pulls coplanar geometry towards the viewer in steps of 2^-16 of the depth range.
  p.depthBias = -static_cast<float>(std::min<DWORD>(rs[D3DRS_ZBIAS], 16)) * (1.0f / 65536.0f);
  scissorOf(s, depthOn, p.scissor);

  p.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
  buildStages(s, cache, p);
  colorToFloats(rs[D3DRS_TEXTUREFACTOR], p.textureFactor);
  p.specularAdd = rs[D3DRS_SPECULARENABLE] != 0;
  p.needsSpecular = p.specularAdd;
  for (int k = 0; k < p.stageCount; ++k)
    for (int slot = 0; slot < 3; ++slot)
      if ((p.stages[k].colorArg[slot] & D3DTA_SELECTMASK) == D3DTA_SPECULAR ||
          (p.stages[k].alphaArg[slot] & D3DTA_SELECTMASK) == D3DTA_SPECULAR)
        p.needsSpecular = true;

  p.fog = FogKind::None;
  if (rs[D3DRS_FOGENABLE]) {
    p.fogTableMode = rs[D3DRS_FOGTABLEMODE];
    if (p.fogTableMode == D3DFOG_NONE) {
      p.fog = FogKind::Vertex;  // the per-vertex factor (specular alpha)
    } else {
      // Table fog is w-based when the projection is w-friendly; pretransformed vertices use z.
      bool wFriendly = s.projection._34 == 1.0f;
      p.fog = (!pretransformed && wFriendly) ? FogKind::TableW : FogKind::TableZ;
    }
    p.fogStart = dwordAsFloat(rs[D3DRS_FOGSTART]);
    p.fogEnd = dwordAsFloat(rs[D3DRS_FOGEND]);
    p.fogDensity = dwordAsFloat(rs[D3DRS_FOGDENSITY]);
    float fog[4];
    colorToFloats(rs[D3DRS_FOGCOLOR], fog);
    for (int k = 0; k < 3; ++k) p.fogColor[k] = fog[k];
  }

  p.alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
  p.alphaFunc = rs[D3DRS_ALPHAFUNC];
  p.alphaRef = rs[D3DRS_ALPHAREF] & 0xFF;  // only the low 8 bits count

  p.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
  p.srcBlend = rs[D3DRS_SRCBLEND];
  p.destBlend = rs[D3DRS_DESTBLEND];
  p.blendOp = rs[D3DRS_BLENDOP];
  p.writeMask = rs[D3DRS_COLORWRITEENABLE] & 0xF;
  p.usedVaryings = 0;
  if (!p.flat) p.usedVaryings |= 0xFu << kVarDiffuse;
  if (!p.flat && p.needsSpecular) p.usedVaryings |= 0x7u << kVarSpecular;
  if (p.fog == FogKind::Vertex) p.usedVaryings |= 1u << kVarFog;
  for (int k = 0; k < p.samplerCount; ++k) p.usedVaryings |= 3u << (kVarTex + 2 * p.samplerStage[k]);
  routePixelState(p, pixelRouteFromEnvironment());
}

}  // namespace swr

/*
 * Fills state arrays and a whole pipeline state with Direct3D 8 defaults. The two writers zero the
 * caller's array first and then set named entries, so a state they don't name reads as zero.
 * defaultPipelineState runs both over a cleared PipelineState and adds identity matrices, which
 * zeroing alone would not give.
 */
#include "default_states.h"

#include <algorithm>
#include <cstring>

namespace swr {
namespace {

// Render states are DWORDs, so float-valued ones hold the bit pattern of the float: 1.0f is stored
// as 0x3F800000, not as 1.
DWORD floatBits(float value) {
  DWORD bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

D3DMATRIX identityMatrix() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Largest point size of the stand-in's default capabilities.
constexpr float kDefaultMaxPointSize = 255.0f;

}  // namespace

// `rs` must have room for kRenderStateCount entries, because the fill writes them all. Alpha
// blending, alpha test, fog and stencil stay off through that fill.
void writeDefaultRenderStates(DWORD* rs, bool autoDepthStencil, float maxPointSize) {
  std::fill(rs, rs + kRenderStateCount, 0u);
  rs[D3DRS_ZENABLE] = autoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = TRUE;
  rs[D3DRS_LASTPIXEL] = TRUE;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  // D3DRS_FOGSTART keeps the zero of the fill, so the default fog range is 0 to 1.
  rs[D3DRS_FOGEND] = floatBits(1.0f);
  rs[D3DRS_FOGDENSITY] = floatBits(1.0f);
  rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILMASK] = 0xFFFFFFFF;
  rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_CLIPPING] = TRUE;
  rs[D3DRS_LIGHTING] = TRUE;
  rs[D3DRS_COLORVERTEX] = TRUE;
  rs[D3DRS_LOCALVIEWER] = TRUE;
  rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs[D3DRS_POINTSIZE] = floatBits(1.0f);
  rs[D3DRS_POINTSCALE_A] = floatBits(1.0f);
  rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
  rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
  rs[D3DRS_PATCHSEGMENTS] = floatBits(1.0f);
  rs[D3DRS_DEBUGMONITORTOKEN] = 0xBAADCAFE;
  rs[D3DRS_POINTSIZE_MAX] = floatBits(maxPointSize);
  rs[D3DRS_COLORWRITEENABLE] = 0xF;
  rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  rs[D3DRS_POSITIONORDER] = D3DORDER_CUBIC;
  rs[D3DRS_NORMALORDER] = D3DORDER_LINEAR;
}

void writeDefaultStageStates(DWORD* ss, DWORD stage) {
  std::fill(ss, ss + kStageStateCount, 0u);
  // Only stage 0 is active. The disabled colour operation of stage 1 ends the cascade there.
  ss[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
  ss[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
  ss[D3DTSS_COLORARG2] = D3DTA_CURRENT;
  ss[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
  ss[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
  ss[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
  // Each stage reads the coordinate set of its own number.
  ss[D3DTSS_TEXCOORDINDEX] = stage;
  ss[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
  ss[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
  ss[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
  ss[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
  ss[D3DTSS_MINFILTER] = D3DTEXF_POINT;
  ss[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
  ss[D3DTSS_MAXANISOTROPY] = 1;
  ss[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
  ss[D3DTSS_COLORARG0] = D3DTA_CURRENT;
  ss[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
  ss[D3DTSS_RESULTARG] = D3DTA_CURRENT;
}

PipelineState defaultPipelineState() {
  PipelineState s;
  // Must come before the writers, whose values it would erase. It also requires that all-zero
  // bytes stay a valid value for every member of PipelineState.
  std::memset(static_cast<void*>(&s), 0, sizeof s);
  writeDefaultRenderStates(s.renderState, true, kDefaultMaxPointSize);
  for (int stage = 0; stage < kMaxTextureStages; ++stage) {
    writeDefaultStageStates(s.stageState[stage], static_cast<DWORD>(stage));
    s.textureTransform[stage] = identityMatrix();
  }
  s.world = s.view = s.projection = identityMatrix();
  return s;
}

}  // namespace swr

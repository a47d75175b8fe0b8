// One 4x4 block of a DXT format to and from 16 ARGB texels, through libsquish.
#pragma once

#include <cstdint>

#include "d3d8.h"

namespace d3dx {

constexpr uint32_t kBlockEdge = 4;
constexpr uint32_t kBlockTexels = kBlockEdge * kBlockEdge;

// Decodes one block into 16 texels in row order. DXT1 follows the documented rule: four colours
// when colour0 > colour1, otherwise three colours and transparent black.
void decodeBlock(D3DFORMAT format, const uint8_t* block, D3DCOLOR out[kBlockTexels]);

// Encodes 16 texels; only texels whose bit is set in `validMask` (bit i = texel i) count, the
// others lie outside the surface. DXT1 marks texels with alpha below 128 transparent
// (three-colour mode), so colour-keyed pictures keep their holes.
void encodeBlock(D3DFORMAT format, const D3DCOLOR in[kBlockTexels], uint32_t validMask, uint8_t* block);

}  // namespace d3dx

// Pixel-format facts the front end needs: sizes, pitches, and conversion to and from 32-bit
// colour for read-back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d3d8types.h"

namespace d3d8impl {

// These six take a format as the number a caller passed (see enumBits): they check it.
bool isDepthFormat(DWORD format);
bool isCompressedFormat(DWORD format);  // DXT1-5: stored in 4x4 blocks
bool isPackedYuvFormat(DWORD format);  // YUY2, UYVY: pixel pairs of 4 bytes
bool isColourFormat(DWORD format);  // a format the front end can size and read back
bool isSizedFormat(DWORD format);  // any format the front end can lay out in memory
UINT bytesPerPixel(DWORD format);  // 0 for compressed and unknown formats
UINT bytesPerBlock(D3DFORMAT format);  // DXT1 8, DXT2-5 16
// Bytes of one row (of blocks, for DXT) and the number of rows (of blocks) of a surface.
UINT tightPitch(D3DFORMAT format, UINT width);
// Bytes from the start of a row to pixel x (to the pixel pair holding it, for YUY2 and UYVY).
UINT rowOffset(D3DFORMAT format, UINT x);
UINT rowCount(D3DFORMAT format, UINT height);
// Bytes of a whole surface, counted without overflow; 0 when a row (with the padding) is too
// long for a pitch, which is an INT.
uint64_t surfaceByteCount(D3DFORMAT format, UINT width, UINT height, int pitchPadding);

// One pixel as 0xAARRGGBB; channels are widened by bit replication, absent alpha reads 0xFF.
D3DCOLOR readPixel(D3DFORMAT format, const uint8_t* pixel);
// Each channel of `count` pixels of `now` becomes (now * written + before * (samples - written))
// / samples: the resolved colour of pixels whose draw reached `written` of their samples.
void mixSamples(D3DFORMAT format, const uint8_t* before, uint8_t* now, UINT count, UINT written, UINT samples);
// Depth value 0..1 of one depth-format pixel.
float readDepthValue(D3DFORMAT format, const uint8_t* pixel);

}  // namespace d3d8impl

#ifndef KW_HOST_PROCEDURAL_TEXTURES_H
#define KW_HOST_PROCEDURAL_TEXTURES_H

#include <cstdint>
#include <functional>
#include <memory>

#include "kwTexture.h"

class kwCRenderContext;

// Engine textures whose pixels are computed in code and loaded through an
// image of the active render context.
namespace proceduralTextures {

// 0xAARRGGBB of the texel at (x, y) of an edge x edge texture.
using Texels = std::function<uint32_t(int x, int y, int edge)>;

std::unique_ptr<kwCTexture> make(kwCRenderContext& context, const char* name, int edge, const Texels& texels);

// Two-tone squares, `cells` per side.
Texels checker(uint32_t light, uint32_t dark, int cells);
// From `top` at the first row to `bottom` at the last, with faint stripes
// across so that the surface shows how it is mapped.
Texels gradient(uint32_t top, uint32_t bottom);
// A grid x grid sheet of soft round spots for particles, one tint a cell;
// the alpha falls off towards each spot's rim.
Texels particleSheet(int grid);
// One soft white glow, brightest in the middle.
Texels glow();

}  // namespace proceduralTextures

#endif

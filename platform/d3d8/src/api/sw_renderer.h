// The renderer's interface as the front end sees it.
#pragma once

#include "pixel_store.h"
#include "renderer.h"

namespace d3d8impl {

// The renderer's view of a surface's pixels; the store keeps owning them.
inline swr::Surface storeView(PixelStore& pixels) {
  swr::Surface view;
  view.bits = pixels.bytes.data();
  view.width = static_cast<int>(pixels.width);
  view.height = static_cast<int>(pixels.height);
  view.pitch = static_cast<int>(pixels.pitch);
  view.format = pixels.format;
  return view;
}

}  // namespace d3d8impl

#include "kwD3D8Video.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <limits>

#include "kwD3D8Context.h"
#include "kwD3D8Image.h"
#include "kwD3D8Texture.h"
#include "kwDeviceGlobals.h"
#include "kwEngineCodes.h"
#include "kwImage.h"
#include "kwMaterial.h"

kwCD3D8VideoPlayer* videoPlayer = nullptr;
HBINK video = nullptr;
kwCD3D8VideoTexture* kwCD3D8VideoPlayer::videoTexture = nullptr;
kwCD3D8Context* kwCD3D8VideoPlayer::videoContext = nullptr;

// ---- the video texture --------------------------------------------------------------------

// Made without mip-maps: frames are written into level 0 only, and a chain
// would show stale levels wherever the quad is minified.
kwCD3D8VideoTexture::kwCD3D8VideoTexture() : kwCTexture(false, kwCName("video"), false) {}

kwCD3D8VideoTexture::~kwCD3D8VideoTexture() = default;

// ---- the player ---------------------------------------------------------------------------

int32_t kwCD3D8VideoPlayer::binkVolume(float volume) {
  if (std::isnan(volume)) return 0;
  const double scaled = double(volume) * kFullVolume;
  if (scaled >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (scaled <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(scaled);
}

int32_t kwCD3D8VideoPlayer::textureEdge(uint32_t width, uint32_t height) {
  return powerOfTwoAtLeast(std::max(width, height));
}

kwCD3D8VideoPlayer::kwCD3D8VideoPlayer(kwCD3D8Context* context, const kwCName& file, float volume) {
  videoContext = context;
  BinkSetSoundSystem(BinkOpenDirectSound, 0);
  BinkSetSimulate(kSimulatedDataRate);
  // An empty name (the engine gave none) is a file that cannot be opened.
  if (*file.getString()) video = BinkOpen(file.getString(), BINKSIMULATE);
  if (!video) return;
  // A damaged size would ask for a giant texture (or never end the edge
  // search): such a video is not played.
  if (video->Width == 0 || video->Height == 0 || video->Width > kMaxVideoEdge || video->Height > kMaxVideoEdge) {
    BinkClose(video);
    video = nullptr;
    return;
  }
  BinkSetVolume(video, 0, binkVolume(volume));
  prepareVideoTexture();
}

// A square texture in the back buffer's format, cleared to transparent black;
// when the device texture cannot take it, frames go to the back buffer.
void kwCD3D8VideoPlayer::prepareVideoTexture() {
  const int32_t edge = textureEdge(video->Width, video->Height);
  kwCScopedImage image(videoContext, "poo");
  if (!image) return;
  image->setPixelFormat(videoContext->getPixelFormat(), nullptr);
  image->setSize(edge, edge);

  videoTexture = new (std::nothrow) kwCD3D8VideoTexture();
  if (videoTexture) {
    videoTexture->load(image.get(), false);
    kwCDeviceTexture* deviceTexture = videoTexture->getDeviceTexture();
    if (!deviceTexture || !deviceTexture->load(image.get(), false)) {
      dropVideoTexture();
    } else {
      deviceTexture->select();
      deviceTexture->lock(0, 0, 0, 0);
      deviceTexture->fill(kwCColour(0, 0, 0, 0));
      deviceTexture->unlock();
    }
  }
}

kwCD3D8VideoPlayer::~kwCD3D8VideoPlayer() {
  if (video) BinkClose(video);
  dropVideoTexture();
  video = nullptr;
  videoContext = nullptr;
}

// The pointer is cleared first: the engine texture's destructor destroys its
// device texture through the context, which asks the player about it. When
// the context has destroyed that device texture already, the destructor
// gives the old pointer back and the context finds nothing under it, since
// nothing was made in between.
void kwCD3D8VideoPlayer::dropVideoTexture() {
  kwCD3D8VideoTexture* texture = videoTexture;
  videoTexture = nullptr;
  delete texture;
}

bool kwCD3D8VideoPlayer::receivesFramesIn(const kwCDeviceTexture* deviceTexture) {
  return videoTexture && deviceTexture && videoTexture->getDeviceTexture() == deviceTexture;
}

bool kwCD3D8VideoPlayer::showFrame() {
  if (!video) return false;
  if (BinkWait(video)) return true;  // the next frame is not yet due
  BinkDoFrame(video);

  IDirect3DTexture8* texture = usableTexture();
  copyFrame(texture);
  if (texture) drawVideoTexture();
  if (IDirect3DDevice8* device = deviceGlobals.device) device->Present(nullptr, nullptr, nullptr, nullptr);

  // Past the end counts as the end too (a video of 0 frames, say).
  if (video->FrameNum >= video->Frames) return false;
  BinkNextFrame(video);
  return true;
}

// A video texture without a Direct3D texture (its creation failed) is no
// video texture: frames then go to the back buffer. The player holds no
// video texture once the context destroyed its device texture (a
// display-mode change destroys every texture): the context says so.
IDirect3DTexture8* kwCD3D8VideoPlayer::usableTexture() {
  if (!videoTexture) return nullptr;
  auto* deviceTexture = static_cast<kwCD3D8Texture*>(videoTexture->getDeviceTexture());
  return deviceTexture ? deviceTexture->getD3DTexture() : nullptr;
}

void kwCD3D8VideoPlayer::copyFrame(IDirect3DTexture8* texture) {
  IDirect3DSurface8* surface = nullptr;
  if (texture) {
    if (FAILED(texture->GetSurfaceLevel(0, &surface))) surface = nullptr;
  } else {
    surface = deviceGlobals.backBuffer;
  }
  if (!surface) return;

  // Bink writes Width x Height pixels wherever it is pointed: a frame larger
  // than its target is not copied at all.
  D3DSURFACE_DESC desc = {};
  const bool fits = SUCCEEDED(surface->GetDesc(&desc)) && video->Width <= desc.Width && video->Height <= desc.Height;
  const RECT frame = {0, 0, static_cast<LONG>(video->Width), static_cast<LONG>(video->Height)};
  D3DLOCKED_RECT locked = {};
  if (fits && SUCCEEDED(surface->LockRect(&locked, texture ? &frame : nullptr, 0))) {
    BinkCopyToBuffer(video, locked.pBits, locked.Pitch, video->Height, 0, 0,
                     static_cast<U32>(BinkDX8SurfaceType(surface)));
    surface->UnlockRect();
  }
  if (texture) surface->Release();
}

// The video texture over the whole viewport, in a scene of its own.
void kwCD3D8VideoPlayer::drawVideoTexture() {
  IDirect3DDevice8* device = deviceGlobals.device;
  if (!device) return;
  videoContext->selectCamera(videoContext->getCamera(0));
  videoContext->selectWindow(videoContext->getWindow(0));
  const float width = static_cast<float>(deviceGlobals.viewport.Width);
  const float height = static_cast<float>(deviceGlobals.viewport.Height);

  device->BeginScene();
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  videoContext->setDefaultStates();

  // A texture that reports no size is taken as one texel wide.
  const int32_t size = videoTexture->getSize();
  const float edge = static_cast<float>(size < 1 ? 1 : size);
  const kwCBox2d texels(0.0f, 0.0f, static_cast<float>(video->Width) / edge, static_cast<float>(video->Height) / edge);

  videoContext->setColour(opaqueWhite());
  videoContext->setDepthMode(kDepthModeAlways);
  {
    kwCMaterial material(true);
    material.setTexture(videoTexture);
    setUpSpriteMaterial(material);
    material.select();
    videoContext->setFiltering(kFilteringLinear);
    videoContext->drawImageQuad(ImageQuad{kwCBox2d(0.0f, 0.0f, width + 4.0f, height), texels, 0.0f, 0});
    device->EndScene();
  }
}

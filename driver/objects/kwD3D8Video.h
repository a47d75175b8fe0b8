#ifndef KW_D3D8_VIDEO_H
#define KW_D3D8_VIDEO_H

#include <bink.h>
#include <d3d8.h>

#include <cstdint>

#include "kwName.h"
#include "kwTexture.h"

class kwCD3D8Context;
class kwCDeviceTexture;

// The engine texture that receives the frames of the playing video: a plain
// kwCTexture whose device texture is made by its first load.
class kwCD3D8VideoTexture final : public kwCTexture {
 public:
  kwCD3D8VideoTexture();
  ~kwCD3D8VideoTexture() override;
};

// One video playing through the Bink library. Its state is process-wide
// (one video at a time): the player itself holds nothing.
class kwCD3D8VideoPlayer {
 public:
  // Opens the file and prepares the video texture; a file that cannot be
  // opened leaves a player without a video.
  kwCD3D8VideoPlayer(kwCD3D8Context* context, const kwCName& file, float volume);
  // Closes the video and destroys the video texture.
  ~kwCD3D8VideoPlayer();
  kwCD3D8VideoPlayer(const kwCD3D8VideoPlayer&) = delete;
  kwCD3D8VideoPlayer& operator=(const kwCD3D8VideoPlayer&) = delete;

  // Shows the current frame when it is due and presents it; false once the
  // last frame has been shown (or without a video).
  bool showFrame();

  // Frames larger than this on either side are taken for a damaged file.
  static constexpr uint32_t kMaxVideoEdge = 4096;
  // The simulated read rate given to Bink, in bytes per second.
  static constexpr uint32_t kSimulatedDataRate = 1200000;
  static constexpr int32_t kFullVolume = 32768;

  // Bink's volume for an engine volume (1.0 full): NaN is silence, and the
  // product is held to 32 bits before it is truncated toward zero.
  static int32_t binkVolume(float volume);
  // Edge of the square texture that holds a frame: the smallest power of
  // two not below the larger side, 1 at least.
  static int32_t textureEdge(uint32_t width, uint32_t height);

  // Whether the frames of the open video go into this device texture.
  static bool receivesFramesIn(const kwCDeviceTexture* deviceTexture);
  // Deletes the video texture; the frames go to the back buffer from then
  // on. The context calls it once it has destroyed the video texture's
  // device texture.
  static void dropVideoTexture();

  // The video texture, for tests that read it; nothing in the driver goes
  // through it.
  struct TestingView {
    kwCD3D8VideoTexture* const& videoTexture;
  };
  static TestingView testing() { return {videoTexture}; }

 private:
  // The process-wide state only the player reads.
  static kwCD3D8VideoTexture* videoTexture;  // receives the frames, null when none
  static kwCD3D8Context* videoContext;  // the context that opened the video

  void prepareVideoTexture();
  // The Direct3D texture that receives the frames, or null for the back buffer.
  IDirect3DTexture8* usableTexture();
  // Writes the decoded frame into the video texture, or into the back
  // buffer when there is no usable video texture.
  void copyFrame(IDirect3DTexture8* texture);
  void drawVideoTexture();
};

// The process-wide playback state.
extern kwCD3D8VideoPlayer* videoPlayer;  // the open player, null when none
extern HBINK video;  // its video, null when none or not opened

#endif

// Video playback: one Bink video at a time, shown frame by frame by the
// engine's updateVideo calls outside its frames.
#include <new>

#include "kwD3D8Context.h"
#include "kwD3D8Device.h"
#include "kwD3D8Video.h"

void kwCD3D8Context::playVideo(const char* fileName, float volume) {
  closeVideo();
  // No file name is a file that cannot be opened.
  videoPlayer = new (std::nothrow) kwCD3D8VideoPlayer(this, kwCName(fileName ? fileName : ""), volume);
  if (deviceHolder) deviceHolder->present(0, true);
}

bool kwCD3D8Context::updateVideo() {
  if (!videoPlayer || !video) return false;
  return videoPlayer->showFrame();
}

void kwCD3D8Context::closeVideo() {
  if (!videoPlayer) return;
  delete videoPlayer;
  videoPlayer = nullptr;
}

// Video playback.
#include "kwD3D8Context.h"

// NOT BUILT YET:
void kwCD3D8Context::playVideo(const char*, float) {}

// NOT BUILT YET:
bool kwCD3D8Context::updateVideo() { return false; }

// NOT BUILT YET:
void kwCD3D8Context::closeVideo() {}

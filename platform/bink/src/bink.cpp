// The binkw32 API: handles, pacing, copies and the call log; decoding is the
// video sources' business.
#include "bink.h"

#include <d3d8.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "libraryState.h"

namespace bink {

// Built on the first call and shared by the whole API: open handles, the call log, recorded
// violations, the last error and the typed surface all live here.
LibraryState& state() {
  static LibraryState instance;
  return instance;
}

namespace {

int64_t address(const void* pointer) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(pointer)); }

void logCall(LibraryState& s, const char* function, std::vector<int64_t> args, const char* text = nullptr) {
  // A long playback must not grow the log without bound.
  constexpr size_t kMaxLoggedCalls = 1 << 16;
  // At 65536 entries the oldest 32768 go at once, so moving the rest down is paid for once in
  // 32768 calls rather than on every one.
  if (s.calls.size() >= kMaxLoggedCalls) s.calls.erase(s.calls.begin(), s.calls.begin() + kMaxLoggedCalls / 2);
  s.calls.push_back({function, std::move(args), text ? text : ""});
}

// The open video behind a handle, or null (recorded) for one that is not open.
Video* openVideo(LibraryState& s, HBINK bink, const char* function) {
  // The cast reads nothing from the object; the pointer is only looked up in the open set, so an
  // unknown handle is never dereferenced. A null handle returns null without a recorded violation.
  Video* video = static_cast<Video*>(bink);
  if (s.open.count(video)) return video;
  if (bink) s.violations.push_back(std::string(function) + " with a handle that is not open");
  return nullptr;
}

uint64_t nowMicroseconds() {
  LARGE_INTEGER count = {}, frequency = {};
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  if (frequency.QuadPart <= 0) return 0;
  const uint64_t ticks = static_cast<uint64_t>(count.QuadPart);
  const uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart);
  // Whole seconds and the remainder are converted apart, because ticks * 1000000 could overflow.
  // At 10000000 ticks per second, 25000000 ticks give 2000000 + 500000 = 2500000.
  return ticks / perSecond * 1000000u + ticks % perSecond * 1000000u / perSecond;
}

// Rounds down: 30000 frames per 1001 seconds gives 33366. A rate of zero gives 0, which makes each
// frame due at once.
uint64_t frameIntervalMicroseconds(const Video& video) {
  if (video.FrameRate == 0) return 0;
  return uint64_t(video.FrameRateDiv) * 1000000u / video.FrameRate;
}

// Counts from the anchor pair scheduleStart and scheduleFrame: anchored at 5000000 on frame 1 with
// an interval of 40000, frame 4 is due at 5120000. The frame must not lie before the anchor, as
// the unsigned difference would wrap.
uint64_t dueTime(const Video& video, U32 frame) {
  return video.scheduleStart + uint64_t(frame - video.scheduleFrame) * frameIntervalMicroseconds(video);
}

PixelLayout layoutOf(U32 flags) {
  // The mask drops high bits such as BINKCOPYALL, leaving only the surface type.
  switch (flags & BINKSURFACEMASK) {
    // clang-format off
    case BINKSURFACE565: return PixelLayout::R5G6B5;
    case BINKSURFACE555: return PixelLayout::X1R5G5B5;
    case BINKSURFACE32: return PixelLayout::X8R8G8B8;
    case BINKSURFACE32A: return PixelLayout::A8R8G8B8;
    default: return PixelLayout::None;
  }
  // clang-format on
}

// Narrows a copy to the surface BinkDX8SurfaceType typed for it and to the
// row pitch, recording a caller that asked for more: the library has no
// other way to see how large the caller's memory is.
void clipToSurface(LibraryState& s, U32 destX, U32 destY, CopyTarget& target) {
  // The sums are 64 bits wide so that a huge offset cannot wrap around and pass the check.
  if (s.typedSurface &&
      (uint64_t(destX) + target.columns > s.typedWidth || uint64_t(destY) + target.rows > s.typedHeight)) {
    s.violations.push_back("BinkCopyToBuffer writes past the surface (" + std::to_string(target.columns) + " x " +
                           std::to_string(target.rows) + " at " + std::to_string(destX) + ", " + std::to_string(destY) +
                           " into " + std::to_string(s.typedWidth) + " x " + std::to_string(s.typedHeight) + ")");
    // Example: 320 columns at destX 600 on a surface 640 wide become 40; an offset beyond the edge
    // leaves 0.
    target.columns = uint32_t(std::min<uint64_t>(target.columns, s.typedWidth > destX ? s.typedWidth - destX : 0));
    target.rows = uint32_t(std::min<uint64_t>(target.rows, s.typedHeight > destY ? s.typedHeight - destY : 0));
  }
  const uint64_t bytes = uint64_t(bytesPerPixel(target.layout));
  const uint64_t pitchBytes = uint64_t(target.pitch < 0 ? -target.pitch : target.pitch);
  // A single row has no following row to run into, so the pitch matters only from two rows on. A
  // negative pitch counts by its size.
  if (target.rows > 1 && pitchBytes < (uint64_t(destX) + target.columns) * bytes) {
    s.violations.push_back("BinkCopyToBuffer rows are wider than the pitch");
    // Example: a pitch of 1280 at 2 bytes per pixel holds 640 columns, so 800 columns at destX 0
    // are cut to 640.
    target.columns = pitchBytes / bytes > destX ? uint32_t(pitchBytes / bytes - destX) : 0;
  }
}

}  // namespace
}  // namespace bink

using namespace bink;

extern "C" {

BINKSNDOPEN BinkOpenDirectSound(U32 param) {
  // Sound is not played: the opener exists so that callers can name it.
  (void)param;
  return nullptr;
}

S32 BinkSetSoundSystem(BINKSNDSYSOPEN open, U32 param) {
  LibraryState& s = state();
  logCall(s, "BinkSetSoundSystem", {address(reinterpret_cast<const void*>(open)), param});
  // The opener is kept but not called here; the result only tells whether one was given.
  s.soundSystem = open;
  s.soundSystemParam = param;
  return open ? 1 : 0;
}

void BinkSetSimulate(U32 bytesPerSecond) {
  LibraryState& s = state();
  logCall(s, "BinkSetSimulate", {bytesPerSecond});
  s.simulateRate = bytesPerSecond;
}

HBINK BinkOpen(const char* name, U32 flags) {
  LibraryState& s = state();
  logCall(s, "BinkOpen", {address(name), flags}, name);
  if (!name || !*name) {
    s.error = "no file name";
    return nullptr;
  }
  // A scripted source takes precedence over a file; FFmpeg is tried only when there is none, and
  // gets s.error to write its reason into.
  std::unique_ptr<VideoSource> source = openScripted(name);
  if (!source) source = openWithFfmpeg(name, s.error);
  if (!source) return nullptr;

  auto* video = new Video();
  const StreamInfo& info = source->info();
  video->Width = info.width;
  video->Height = info.height;
  video->Frames = info.frames;
  // Frames count from 1 while LastFrameNum starts at 0, so the first BinkDoFrame has exactly one
  // frame to decode.
  video->FrameNum = 1;
  video->FrameRate = info.frameRate;
  video->FrameRateDiv = info.frameRateDiv;
  video->OpenFlags = flags;
  video->source = std::move(source);
  // The open set holds plain pointers; the video lives until BinkClose deletes it.
  s.open.insert(video);
  s.error.clear();
  return video;
}

void BinkClose(HBINK bink) {
  LibraryState& s = state();
  logCall(s, "BinkClose", {address(bink)});
  Video* video = openVideo(s, bink, "BinkClose");
  if (!video) return;
  s.open.erase(video);
  delete video;
}

// The text belongs to the library and may change with the next BinkOpen, so a caller that needs it
// longer must copy it.
const char* BinkGetError(void) {
  LibraryState& s = state();
  return s.error.c_str();
}

void BinkSetVolume(HBINK bink, U32 trackId, S32 volume) {
  LibraryState& s = state();
  logCall(s, "BinkSetVolume", {address(bink), trackId, volume});
  if (Video* video = openVideo(s, bink, "BinkSetVolume")) video->volumes[trackId] = volume;
}

S32 BinkWait(HBINK bink) {
  LibraryState& s = state();
  logCall(s, "BinkWait", {address(bink)});
  Video* video = openVideo(s, bink, "BinkWait");
  if (!video) return 0;
  // Queued answers replace the clock, one per call in order, and leave the schedule untouched.
  if (!s.waitAnswers.empty()) {
    const S32 answer = s.waitAnswers.front();
    s.waitAnswers.erase(s.waitAnswers.begin());
    return answer;
  }
  const uint64_t now = nowMicroseconds();
  // The first frame is due when the caller first asks.
  if (!video->scheduled) {
    video->scheduled = true;
    video->scheduleStart = now;
    video->scheduleFrame = video->FrameNum;
  }
  return now < dueTime(*video, video->FrameNum) ? 1 : 0;
}

S32 BinkDoFrame(HBINK bink) {
  LibraryState& s = state();
  logCall(s, "BinkDoFrame", {address(bink)});
  Video* video = openVideo(s, bink, "BinkDoFrame");
  if (!video) return -1;
  // Decoding runs forward only: a frame already decoded is not decoded again.
  while (video->LastFrameNum < video->FrameNum) {
    // If FrameNum is 4 and LastFrameNum is 1, frames 2, 3 and 4 are decoded in turn. On failure
    // LastFrameNum stays at the last frame that succeeded.
    if (!video->source->decodeNext()) {
      video->ReadError = 1;
      return -1;
    }
    ++video->LastFrameNum;
  }
  return 0;
}

S32 BinkCopyToBuffer(HBINK bink, void* dest, S32 destPitch, U32 destHeight, U32 destX, U32 destY, U32 flags) {
  LibraryState& s = state();
  logCall(s, "BinkCopyToBuffer", {address(bink), address(dest), destPitch, destHeight, destX, destY, flags});
  Video* video = openVideo(s, bink, "BinkCopyToBuffer");
  CopyTarget target;
  target.layout = layoutOf(flags);
  // All bits set is the -1 of BinkDX8SurfaceType passed straight on. The destY test also keeps
  // destHeight - destY below from wrapping.
  if (!video || !dest || target.layout == PixelLayout::None || flags == 0xFFFFFFFFu || destY >= destHeight) {
    s.typedSurface = false;
    return 1;
  }
  target.columns = video->Width;
  target.rows = std::min(video->Height, destHeight - destY);
  target.pitch = destPitch;
  clipToSurface(s, destX, destY, target);
  // A typed size serves one copy only; kept longer, it would clip a later copy into other memory.
  s.typedSurface = false;
  // The 64-bit signed offset lets a negative pitch step backwards from dest.
  target.bits =
      static_cast<uint8_t*>(dest) + int64_t(destY) * destPitch + int64_t(destX) * bytesPerPixel(target.layout);
  if (target.columns == 0 || target.rows == 0) return 1;
  return video->source->copyTo(target) ? 0 : 1;
}

void BinkNextFrame(HBINK bink) {
  LibraryState& s = state();
  logCall(s, "BinkNextFrame", {address(bink)});
  Video* video = openVideo(s, bink, "BinkNextFrame");
  if (!video) return;
  ++video->FrameNum;
  // A caller that fell more than a frame behind plays on from now rather
  // than racing through the frames it missed.
  if (video->scheduled) {
    const uint64_t now = nowMicroseconds();
    // With an interval of 40000 and a frame due at 1000000, the schedule holds up to 1040000; at
    // 1050000 this frame becomes the new anchor.
    if (now > dueTime(*video, video->FrameNum) + frameIntervalMicroseconds(*video)) {
      video->scheduleStart = now;
      video->scheduleFrame = video->FrameNum;
    }
  }
}

S32 BinkDX8SurfaceType(IDirect3DSurface8* surface) {
  LibraryState& s = state();
  logCall(s, "BinkDX8SurfaceType", {address(surface)});
  // Cleared first, so a failed query cannot leave an earlier surface's size behind.
  s.typedSurface = false;
  D3DSURFACE_DESC desc = {};
  if (!surface || FAILED(surface->GetDesc(&desc))) return -1;
  // The size is kept for the next BinkCopyToBuffer, whose arguments give a height but no width.
  s.typedSurface = true;
  s.typedWidth = desc.Width;
  s.typedHeight = desc.Height;
  switch (desc.Format) {
    // clang-format off
    case D3DFMT_R5G6B5: return BINKSURFACE565;
    case D3DFMT_X1R5G5B5: return BINKSURFACE555;
    case D3DFMT_X8R8G8B8: return BINKSURFACE32;
    case D3DFMT_A8R8G8B8: return BINKSURFACE32A;
    default: s.typedSurface = false; return -1;
  }
  // clang-format on
}

}  // extern "C"

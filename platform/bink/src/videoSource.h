// The decoders behind an open video: a stream of pictures of one size that
// are decoded in order and written into caller memory in a chosen layout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace bink {

// Pixel layouts a frame can be written in, named by their Direct3D format.
enum class PixelLayout { None, R5G6B5, X1R5G5B5, X8R8G8B8, A8R8G8B8 };

int bytesPerPixel(PixelLayout layout);
// Stores one 0xAARRGGBB colour at `at` in the layout's little-endian bytes.
void storePixel(uint8_t* at, PixelLayout layout, uint32_t argb);

// Where a copy goes: `columns` x `rows` pixels, rows `pitch` bytes apart.
struct CopyTarget {
  uint8_t* bits = nullptr;
  int64_t pitch = 0;
  uint32_t columns = 0;
  uint32_t rows = 0;
  PixelLayout layout = PixelLayout::None;
};

struct StreamInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t frames = 0;
  uint32_t frameRate = 30;
  uint32_t frameRateDiv = 1;
};

class VideoSource {
 public:
  virtual ~VideoSource() = default;
  const StreamInfo& info() const { return stream; }
  // Decodes the next picture of the stream; false when there is none, and
  // the previous picture stays.
  virtual bool decodeNext() = 0;
  // Writes the top-left columns x rows of the last decoded picture; false
  // when nothing was decoded yet.
  virtual bool copyTo(const CopyTarget& target) = 0;

 protected:
  StreamInfo stream;
};

// The scripted video registered under `name`, or null.
std::unique_ptr<VideoSource> openScripted(const char* name);
// A file through FFmpeg; null with `error` set when it cannot be played.
std::unique_ptr<VideoSource> openWithFfmpeg(const char* name, std::string& error);

}  // namespace bink

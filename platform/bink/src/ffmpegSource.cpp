// Video files through FFmpeg: the first video stream of any container and
// codec FFmpeg reads, decoded in order. Built without FFmpeg, no file opens.
#include "videoSource.h"

#ifdef BINK_WITH_FFMPEG

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <vector>

namespace bink {
namespace {

// Larger pictures are taken for a damaged or hostile file.
constexpr int kMaxDimension = 16384;

struct FormatCloser {
  void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct CodecCloser {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameFreer {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

AVPixelFormat ffmpegLayout(PixelLayout layout) {
  switch (layout) {
    // clang-format off
    case PixelLayout::R5G6B5: return AV_PIX_FMT_RGB565LE;
    case PixelLayout::X1R5G5B5: return AV_PIX_FMT_RGB555LE;
    case PixelLayout::X8R8G8B8: return AV_PIX_FMT_BGR0;
    case PixelLayout::A8R8G8B8: return AV_PIX_FMT_BGRA;
    case PixelLayout::None: break;
  }
  // clang-format on
  return AV_PIX_FMT_NONE;
}

// An open input with its video stream and decoder.
struct Input {
  FormatPtr format;
  CodecPtr codec;
  int streamIndex = -1;
};

bool openInput(const char* name, Input& input, std::string& error) {
  // Local files only: FFmpeg would otherwise take names such as "http://..."
  // or "pipe:" for network addresses and standard input, here and in the
  // files a playlist-like container names.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVFormatContext* format = nullptr;
  const int opened = avformat_open_input(&format, name, nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) {
    error = "cannot open the file";
    return false;
  }
  input.format.reset(format);
  if (avformat_find_stream_info(format, nullptr) < 0) {
    error = "cannot read the file's streams";
    return false;
  }
  const AVCodec* decoder = nullptr;
  input.streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (input.streamIndex < 0 || !decoder) {
    error = "the file holds no video that can be decoded";
    return false;
  }
  input.codec.reset(avcodec_alloc_context3(decoder));
  if (!input.codec ||
      avcodec_parameters_to_context(input.codec.get(), format->streams[input.streamIndex]->codecpar) < 0 ||
      avcodec_open2(input.codec.get(), decoder, nullptr) < 0) {
    error = "cannot open the video decoder";
    return false;
  }
  return true;
}

// Counts the video packets of the stream when the container does not say
// how many frames it holds.
uint32_t countFrames(const char* name, std::string& error) {
  Input input;
  if (!openInput(name, input, error)) return 0;
  PacketPtr packet(av_packet_alloc());
  uint32_t frames = 0;
  while (packet && av_read_frame(input.format.get(), packet.get()) >= 0) {
    if (packet->stream_index == input.streamIndex) ++frames;
    av_packet_unref(packet.get());
  }
  return frames;
}

class FfmpegSource final : public VideoSource {
 public:
  bool open(const char* name, std::string& error) {
    if (!openInput(name, input, error)) return false;
    const AVStream* video = input.format->streams[input.streamIndex];
    const AVCodecParameters* parameters = video->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > kMaxDimension ||
        parameters->height > kMaxDimension) {
      error = "the video's picture size is not usable";
      return false;
    }
    stream.width = static_cast<uint32_t>(parameters->width);
    stream.height = static_cast<uint32_t>(parameters->height);
    stream.frames =
        video->nb_frames > 0 && video->nb_frames <= INT32_MAX ? uint32_t(video->nb_frames) : countFrames(name, error);
    if (stream.frames == 0) {
      error = "the video has no frames";
      return false;
    }
    AVRational rate =
        video->avg_frame_rate.num > 0 && video->avg_frame_rate.den > 0 ? video->avg_frame_rate : video->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
      stream.frameRate = static_cast<uint32_t>(rate.num);
      stream.frameRateDiv = static_cast<uint32_t>(rate.den);
    }
    packet.reset(av_packet_alloc());
    picture.reset(av_frame_alloc());
    next.reset(av_frame_alloc());
    return packet && picture && next;
  }

  ~FfmpegSource() override { sws_freeContext(scaler); }

  bool decodeNext() override {
    for (;;) {
      // Received aside, so that a failure keeps the picture decoded before.
      const int received = avcodec_receive_frame(input.codec.get(), next.get());
      if (received == 0) {
        av_frame_unref(picture.get());
        av_frame_move_ref(picture.get(), next.get());
        hasPicture = true;
        return true;
      }
      if (received != AVERROR(EAGAIN)) return false;  // drained, or a decoding error
      if (!feedDecoder()) return false;
    }
  }

  bool copyTo(const CopyTarget& target) override {
    if (!hasPicture) return false;
    const AVPixelFormat wanted = ffmpegLayout(target.layout);
    // The picture is scaled to the stream's size whatever a damaged frame says.
    scaler = sws_getCachedContext(scaler, picture->width, picture->height, AVPixelFormat(picture->format),
                                  int(stream.width), int(stream.height), wanted, SWS_POINT, nullptr, nullptr, nullptr);
    if (!scaler) return false;
    const bool whole = target.columns == stream.width && target.rows == stream.height;
    if (whole) {
      uint8_t* planes[4] = {target.bits, nullptr, nullptr, nullptr};
      int pitches[4] = {int(target.pitch), 0, 0, 0};
      sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, planes, pitches);
      return true;
    }
    // A clipped copy: convert the whole picture aside, then copy what fits.
    const int bytes = bytesPerPixel(target.layout);
    const size_t rowBytes = size_t(stream.width) * bytes;
    staging.resize(rowBytes * stream.height);
    uint8_t* planes[4] = {staging.data(), nullptr, nullptr, nullptr};
    int pitches[4] = {int(rowBytes), 0, 0, 0};
    sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, planes, pitches);
    for (uint32_t y = 0; y < target.rows; ++y)
      std::copy_n(staging.data() + y * rowBytes, size_t(target.columns) * bytes,
                  target.bits + int64_t(y) * target.pitch);
    return true;
  }

 private:
  // Hands the decoder the next packet of the video stream, or the end of the
  // stream once the file is read through; false when nothing is left.
  bool feedDecoder() {
    if (draining) return false;
    while (av_read_frame(input.format.get(), packet.get()) >= 0) {
      const bool ours = packet->stream_index == input.streamIndex;
      const int sent = ours ? avcodec_send_packet(input.codec.get(), packet.get()) : 0;
      av_packet_unref(packet.get());
      if (ours && sent >= 0) return true;
    }
    draining = true;
    return avcodec_send_packet(input.codec.get(), nullptr) >= 0;
  }

  Input input;
  PacketPtr packet;
  FramePtr picture;
  FramePtr next;
  SwsContext* scaler = nullptr;
  std::vector<uint8_t> staging;
  bool hasPicture = false;
  bool draining = false;
};

}  // namespace

std::unique_ptr<VideoSource> openWithFfmpeg(const char* name, std::string& error) {
  av_log_set_level(AV_LOG_QUIET);
  auto source = std::make_unique<FfmpegSource>();
  if (!source->open(name, error)) return nullptr;
  return source;
}

}  // namespace bink

#else

namespace bink {

std::unique_ptr<VideoSource> openWithFfmpeg(const char*, std::string& error) {
  error = "this build of the library decodes no video files";
  return nullptr;
}

}  // namespace bink

#endif

// Video files through FFmpeg: a small lossless file made here is decoded
// frame by frame to its exact pixels; missing and damaged files do not open.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bink.h"
#include "bink_testing.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Checks the Bink calls against real files on disk. One test has FFmpeg write a short uncompressed
// video whose pixels follow a formula, then opens, decodes and copies each frame and compares it
// with the same formula. The other passes names that must be refused and expects a null handle.
// Both reset the test state first, end with no open videos and remove the files they made, whose
// names carry the process id so that parallel runs do not collide.
std::string temporaryPath(const char* name) {
  return ::testing::TempDir() + "bink_test_" + std::to_string(::getpid()) + "_" + name;
}

// Each colour channel depends on one input, so a swapped axis, channel or frame shows up as a
// wrong value. Frame 3, x 5, y 1 gives red 80, green 32 and blue 150, which is 0xFF502096. The
// channels stay apart only while x is below 16, y below 8 and frame at most 5.
uint32_t filePixel(uint32_t frame, uint32_t x, uint32_t y) {
  return 0xFF000000u | (x * 16u) << 16 | (y * 32u) << 8 | (frame * 50u);
}

// Writes `frames` BGRA frames of `width` x `height` from filePixel, uncompressed
// in a NUT container at 10 frames per second. False when FFmpeg lacks the parts.
bool writeRawVideo(const std::string& path, int width, int height, int frames) {
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO);
  AVFormatContext* format = nullptr;
  // Nothing else has been allocated yet, so returning here needs no cleanup.
  if (!encoder || avformat_alloc_output_context2(&format, nullptr, "nut", path.c_str()) < 0) return false;
  AVStream* stream = avformat_new_stream(format, nullptr);
  AVCodecContext* codec = avcodec_alloc_context3(encoder);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  bool ok = stream && codec && frame && packet;
  if (ok) {
    codec->width = width;
    codec->height = height;
    codec->pix_fmt = AV_PIX_FMT_BGRA;
    // One tick lasts one frame, which is why the frame number can serve directly as the timestamp
    // below.
    codec->time_base = AVRational{1, 10};
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = AVRational{10, 1};
    // The order matters: the codec is opened before its parameters are copied to the stream, and
    // the file is opened before the header is written to it.
    ok = avcodec_open2(codec, encoder, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, codec) >= 0 &&
         avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(format, nullptr) >= 0;
  }
  frame->format = AV_PIX_FMT_BGRA;
  frame->width = width;
  frame->height = height;
  // FFmpeg sizes the buffer from the format, width and height set just above.
  ok = ok && av_frame_get_buffer(frame, 0) >= 0;
  for (int n = 1; ok && n <= frames; ++n) {
    // The encoder may still hold a reference to the previous picture; this gives the frame its own
    // copy in that case.
    ok = av_frame_make_writable(frame) >= 0;
    for (int y = 0; ok && y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint32_t argb = filePixel(uint32_t(n), uint32_t(x), uint32_t(y));
        // Rows may be padded, so the step between them is linesize and not width times 4.
        uint8_t* at = frame->data[0] + y * frame->linesize[0] + x * 4;
        // BGRA stores blue first, so 0xFF502096 is written as 96 20 50 FF.
        at[0] = uint8_t(argb), at[1] = uint8_t(argb >> 8), at[2] = uint8_t(argb >> 16), at[3] = uint8_t(argb >> 24);
      }
    frame->pts = n - 1;
    ok = ok && avcodec_send_frame(codec, frame) >= 0;
    while (ok && avcodec_receive_packet(codec, packet) == 0) {
      // Writing the header may have changed the stream's time base, so the codec's ticks have to
      // be converted.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      ok = av_interleaved_write_frame(format, packet) >= 0;
    }
  }
  if (ok) ok = av_write_trailer(format) >= 0;
  // Freeing the format context does not close the file, so it is closed first, while the context
  // still exists.
  if (format && format->pb) avio_closep(&format->pb);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&codec);
  avformat_free_context(format);
  return ok;
}

TEST(BinkFileTest, ALosslessFileIsDecodedFrameByFrameToItsPixels) {
  binktest::reset();
  const std::string path = temporaryPath("frames.nut");
  ASSERT_TRUE(writeRawVideo(path, 6, 4, 3));
  HBINK bink = BinkOpen(path.c_str(), BINKSIMULATE);
  ASSERT_NE(bink, nullptr) << BinkGetError();
  EXPECT_EQ(bink->Width, 6u);
  EXPECT_EQ(bink->Height, 4u);
  EXPECT_EQ(bink->Frames, 3u);
  EXPECT_EQ(bink->FrameRate / bink->FrameRateDiv, 10u);
  constexpr int kPitch = 6 * 4;
  // Counts from 1 as writeRawVideo does, so n can be passed straight to filePixel.
  for (uint32_t n = 1; n <= bink->Frames; ++n) {
    ASSERT_EQ(BinkDoFrame(bink), 0) << "frame " << n;
    std::vector<uint32_t> pixels(6 * 4, 0);
    ASSERT_EQ(BinkCopyToBuffer(bink, pixels.data(), kPitch, 4, 0, 0, BINKSURFACE32A), 0);
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(pixels[y * 6 + x], filePixel(n, x, y)) << n << ": " << x << "," << y;
    // Skipped after the last frame, which leaves FrameNum at 3 and that picture in place for the
    // smaller copy.
    if (n < bink->Frames) BinkNextFrame(bink);
  }
  EXPECT_EQ(bink->FrameNum, bink->Frames);
  // A smaller destination takes the top rows only.
  std::vector<uint32_t> two(6 * 2, 0);
  // Two rows of six pixels are all the buffer holds, so a copy that ignored the height of 2 would
  // write past it.
  ASSERT_EQ(BinkCopyToBuffer(bink, two.data(), kPitch, 2, 0, 0, BINKSURFACE32), 0);
  // Index 11 is the last pixel of the second row, expected to be 0xFF502096.
  EXPECT_EQ(two[6 + 5], filePixel(3, 5, 1));
  BinkClose(bink);
  EXPECT_EQ(binktest::openCount(), 0);
  std::remove(path.c_str());
}

TEST(BinkFileTest, MissingEmptyAndDamagedFilesDoNotOpen) {
  binktest::reset();
  const std::string garbage = temporaryPath("garbage.bik");
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // file is opened.
  std::ofstream(garbage, std::ios::binary) << std::string(4096, '\x5A');
  const std::string empty = temporaryPath("empty.bik");
  std::ofstream(empty, std::ios::binary).flush();
  // Names FFmpeg would take for other sources than a local file.
  const std::string notFiles[] = {"pipe:0", "http://127.0.0.1:9/video.bik", "tcp://127.0.0.1:9"};
  for (const std::string& name :
       {temporaryPath("missing.bik"), garbage, empty, std::string(), notFiles[0], notFiles[1], notFiles[2]}) {
    EXPECT_EQ(BinkOpen(name.c_str(), BINKSIMULATE), nullptr) << name;
    // A refusal must also leave an error text, including for the empty name.
    EXPECT_STRNE(BinkGetError(), "") << name;
  }
  EXPECT_EQ(BinkOpen(nullptr, 0), nullptr);
  // Refused opens must not be counted as open videos.
  EXPECT_EQ(binktest::openCount(), 0);
  std::remove(garbage.c_str());
  std::remove(empty.c_str());
}

}  // namespace

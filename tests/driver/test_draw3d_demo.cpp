// The demo program end to end: it loads the driver, renders frames of its
// scene and writes them as PNGs that are real pictures and the same on
// every run. Its PNG encoder is checked on its own against libpng's
// decoder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

// The program's own encoder, compiled in here: the program is a separate
// process and this test links none of its code.
#include "pngWriter.h"
#include "test_scratch_folder.h"

extern char** environ;

namespace {

struct Picture {
  bool read = false;
  png_uint_32 width = 0, height = 0;
  std::vector<png_byte> rgba;
};

Picture decode(png_image& image) {
  Picture picture;
  image.format = PNG_FORMAT_RGBA;
  picture.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) return picture;
  picture.read = true;
  picture.width = image.width;
  picture.height = image.height;
  return picture;
}

Picture readPng(const std::string& path) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return Picture();
  return decode(image);
}

Picture readPng(const std::vector<uint8_t>& bytes) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return Picture();
  return decode(image);
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs kwdemo with the arguments given; answers its exit status. With a
// report file, the program reports into it; without, it runs quiet.
int runDemo(std::vector<std::string> arguments, const std::string& reportFile = std::string()) {
  arguments.insert(arguments.begin(), {KWDEMO_PROGRAM_PATH, "--driver", KWDX8_LIBRARY_PATH});
  if (reportFile.empty()) arguments.push_back("--quiet");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!reportFile.empty())
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, reportFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class DemoProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.made()); }

  std::string outputFolder(const std::string& name) { return folder / name; }
  std::string frameFile(const std::string& sub, int frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "/frame_%03d.png", frame);
    return sub + name;
  }

  ScratchFolder folder{"kwdemo_test_"};
};

TEST_F(DemoProgramTest, TwoRunsWriteTheSameRealFrames) {
  const std::string first = outputFolder("first"), second = outputFolder("second");
  ASSERT_EQ(runDemo({"--out", first, "--frames", "2"}), 0);
  ASSERT_EQ(runDemo({"--out", second, "--frames", "2"}), 0);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const Picture picture = readPng(frameFile(first, frame));
    ASSERT_TRUE(picture.read);
    EXPECT_EQ(picture.width, 640u);
    EXPECT_EQ(picture.height, 480u);
    // A scene, not a cleared screen: many distinct colours.
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 3 < picture.rgba.size(); i += 4)
      colours.insert(uint32_t(picture.rgba[i]) << 16 | uint32_t(picture.rgba[i + 1]) << 8 | picture.rgba[i + 2]);
    EXPECT_GT(colours.size(), 200u);
    EXPECT_EQ(fileBytes(frameFile(first, frame)), fileBytes(frameFile(second, frame))) << "runs differ";
  }
  EXPECT_NE(fileBytes(frameFile(first, 0)), fileBytes(frameFile(first, 1))) << "the scene does not move";
  EXPECT_FALSE(readPng(frameFile(first, 2)).read) << "more frames than asked for";
}

TEST_F(DemoProgramTest, SizeOptionSetsTheFrameSize) {
  const struct {
    const char* size;
    png_uint_32 width, height;
  } sizes[] = {{"1024x768", 1024, 768}, {"1x1", 1, 1}, {"37x23", 37, 23}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.size);
    const std::string out = outputFolder(std::string("size") + size.size);
    ASSERT_EQ(runDemo({"--out", out, "--frames", "1", "--size", size.size}), 0);
    const Picture picture = readPng(frameFile(out, 0));
    ASSERT_TRUE(picture.read);
    EXPECT_EQ(picture.width, size.width);
    EXPECT_EQ(picture.height, size.height);
  }
}

// The largest texture is the device's: the report asks for it once the
// driver has initialised.
TEST_F(DemoProgramTest, ReportGivesTheLargestTextureOfTheDevice) {
  const std::string report = folder / "report.txt";
  ASSERT_EQ(runDemo({"--frames", "1"}, report), 0);
  const std::string text = fileBytes(report);
  EXPECT_NE(text.find("adapter 0: "), std::string::npos) << text;
  EXPECT_NE(text.find("largest texture: 2048\n"), std::string::npos) << text;
}

TEST_F(DemoProgramTest, BadOptionsAreRefused) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--size", "640"},
                                                    {"--size", "0x480"},
                                                    {"--frames", "-1"},
                                                    {"--frames"},
                                                    {"--bogus"}}) {
    SCOPED_TRACE(arguments[0]);
    EXPECT_EQ(runDemo(arguments), 2);
  }
}

// Pictures that drive every path of the encoder: single pixels and rows,
// noise (literals only), flat and striped areas (long and short matches),
// repeats far back in the window, and one picture larger than the window.
TEST(DemoPngEncoder, LibpngDecodesExactlyThePixelsGiven) {
  std::mt19937 random(1234);
  struct Case {
    const char* name;
    int width, height;
    uint32_t (*pixel)(std::mt19937&, size_t index, const std::vector<uint32_t>& before);
  };
  const Case cases[] = {
      {"one pixel", 1, 1, [](std::mt19937& r, size_t, const std::vector<uint32_t>&) { return uint32_t(r()); }},
      {"one column", 1, 57, [](std::mt19937& r, size_t, const std::vector<uint32_t>&) { return uint32_t(r()); }},
      {"noise", 61, 43, [](std::mt19937& r, size_t, const std::vector<uint32_t>&) { return uint32_t(r()); }},
      {"flat", 300, 200, [](std::mt19937&, size_t, const std::vector<uint32_t>&) { return 0xFF96AAC4u; }},
      {"few colours", 97, 89,
       [](std::mt19937& r, size_t, const std::vector<uint32_t>&) { return uint32_t(r() % 3) * 0x00405060u; }},
      {"gradient", 255, 131,
       [](std::mt19937&, size_t i, const std::vector<uint32_t>&) { return uint32_t(i / 97) * 0x00030507u; }},
      {"far repeats", 400, 300,
       [](std::mt19937& r, size_t i, const std::vector<uint32_t>& before) {
         // Copies from 10,000 pixels back (30,000 bytes), with a few changes.
         return i >= 10000 && r() % 64 != 0 ? before[i - 10000] : uint32_t(r() % 16) * 0x00111111u;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> argb;
    for (size_t i = 0; i < size_t(c.width) * size_t(c.height); ++i) argb.push_back(c.pixel(random, i, argb));
    const Picture picture = readPng(encodePng(c.width, c.height, argb));
    ASSERT_TRUE(picture.read);
    ASSERT_EQ(picture.width, png_uint_32(c.width));
    ASSERT_EQ(picture.height, png_uint_32(c.height));
    size_t wrong = 0;
    for (size_t i = 0; i < argb.size(); ++i) {
      const png_byte* p = &picture.rgba[i * 4];
      const uint32_t decoded = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      wrong += decoded != (argb[i] | 0xFF000000u);
    }
    EXPECT_EQ(wrong, 0u);
  }
}

TEST(DemoPngEncoder, RefusesPixelsThatDoNotMatchTheSize) {
  EXPECT_TRUE(encodePng(0, 1, {}).empty());
  EXPECT_TRUE(encodePng(2, 2, std::vector<uint32_t>(3)).empty());
  EXPECT_FALSE(writePng("/nonexistent-folder/frame.png", 1, 1, {0xFF000000u}));
}

}  // namespace

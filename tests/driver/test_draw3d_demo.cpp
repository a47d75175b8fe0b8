// The demo program end to end: it loads the driver, renders frames of its
// scene and writes them as PNGs that are real pictures and the same on
// every run.
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Picture {
  bool read = false;
  png_uint_32 width = 0, height = 0;
  std::vector<png_byte> rgba;
};

Picture readPng(const std::string& path) {
  Picture picture;
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_RGBA;
  picture.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) return picture;
  picture.read = true;
  picture.width = image.width;
  picture.height = image.height;
  return picture;
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs kwdemo with the arguments given; answers its exit status.
int runDemo(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {KWDEMO_PROGRAM_PATH, "--driver", KWDX8_LIBRARY_PATH, "--quiet"});
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class DemoProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kwdemo_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    for (const std::string& file : written) std::remove(file.c_str());
    for (const std::string& sub : subfolders) rmdir(sub.c_str());
    rmdir(folder.c_str());
  }

  std::string outputFolder(const std::string& name) {
    subfolders.push_back(folder + "/" + name);
    return subfolders.back();
  }
  std::string frameFile(const std::string& sub, int frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "/frame_%03d.png", frame);
    written.push_back(sub + name);
    return written.back();
  }

  std::string folder;
  std::vector<std::string> subfolders, written;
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
  const std::string out = outputFolder("large");
  ASSERT_EQ(runDemo({"--out", out, "--frames", "1", "--size", "1024x768"}), 0);
  const Picture picture = readPng(frameFile(out, 0));
  ASSERT_TRUE(picture.read);
  EXPECT_EQ(picture.width, 1024u);
  EXPECT_EQ(picture.height, 768u);
}

TEST_F(DemoProgramTest, BadOptionsAreRefused) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--size", "640"}, {"--size", "0x480"}, {"--frames", "-1"}, {"--frames"},
        {"--bogus"}}) {
    SCOPED_TRACE(arguments[0]);
    EXPECT_EQ(runDemo(arguments), 2);
  }
}

}  // namespace

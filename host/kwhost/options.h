#ifndef KW_HOST_OPTIONS_H
#define KW_HOST_OPTIONS_H

#include <string>

// What kwdemo was asked to do.
struct Options {
  std::string driverPath;  // the driver library; DriverLoader::defaultPath() when not given
  std::string outputFolder;  // where frame_NNN.png go; none written when empty
  int width = 640;
  int height = 480;
  int frames = 8;
  bool realWindow = false;  // show the frames on screen when a display is present
  bool quiet = false;  // no adapter report
};

// Reads the command line; false (with a message on stderr) when it cannot.
//   kwdemo [--driver PATH] [--out DIR] [--size WxH] [--frames N] [--window] [--quiet]
bool parseOptions(int argc, char** argv, Options& options);

// "1024x768" into width and height; false unless both are 1 to 4096.
bool parseSize(const std::string& text, int& width, int& height);

#endif

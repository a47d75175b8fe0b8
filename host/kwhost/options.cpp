/*
 * Turns the command line into an Options record, leaving the defaults for whatever is not given.
 * Parsing stops at the first argument it cannot use, prints that argument and the usage line, and
 * answers false; options read before it stay changed.
 */
#include "options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driverLoader.h"

namespace {

constexpr int kMaxEdge = 4096;
constexpr int kMaxFrames = 100000;

// A whole number from first to last, nothing else in the text.
bool parseNumber(const char* text, int first, int last, int& out) {
  // strtol would read empty text as 0 with nothing left over, so it is refused first.
  if (!text || !*text) return false;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // "12a" stops at the 'a' and fails. A number too big for long comes back as the largest long,
  // which the range check refuses.
  if (*end != '\0' || value < first || value > last) return false;
  out = static_cast<int>(value);
  return true;
}

void printUsage(const char* program) {
  std::fprintf(stderr, "usage: %s [--driver PATH] [--out DIR] [--size WxH] [--frames N] [--window] [--quiet]\n",
               program);
}

}  // namespace

bool parseSize(const std::string& text, int& width, int& height) {
  const size_t cross = text.find('x');
  if (cross == std::string::npos) return false;
  // "640x480x2" fails because the second part is "480x2". The width may already be stored when the
  // height is refused.
  return parseNumber(text.substr(0, cross).c_str(), 1, kMaxEdge, width) &&
         parseNumber(text.substr(cross + 1).c_str(), 1, kMaxEdge, height);
}

bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const char* option = argv[i];
    // Only a look ahead: the options that take a value skip it with their own ++i.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    bool understood = true;
    if (std::strcmp(option, "--window") == 0) {
      options.realWindow = true;
    } else if (std::strcmp(option, "--quiet") == 0) {
      options.quiet = true;
    } else if (!value) {
      // The last argument is neither flag, so it lacks its value or is unknown.
      understood = false;
    } else if (std::strcmp(option, "--driver") == 0) {
      options.driverPath = value;
      ++i;
    } else if (std::strcmp(option, "--out") == 0) {
      options.outputFolder = value;
      ++i;
    } else if (std::strcmp(option, "--size") == 0) {
      understood = parseSize(value, options.width, options.height);
      ++i;
    } else if (std::strcmp(option, "--frames") == 0) {
      understood = parseNumber(value, 1, kMaxFrames, options.frames);
      ++i;
    } else {
      understood = false;
    }
    if (!understood) {
      std::fprintf(stderr, "%s: cannot use '%s'%s%s\n", argv[0], option, value ? " " : "", value ? value : "");
      printUsage(argv[0]);
      return false;
    }
  }
  // Comes after the loop, so an empty --driver value also gets the default.
  if (options.driverPath.empty()) options.driverPath = DriverLoader::defaultPath();
  return true;
}

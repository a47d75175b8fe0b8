// Splitting a Windows command line (see processthreadsapi.h for the rules).
#pragma once

#include <string>
#include <vector>

namespace w32 {

struct ParsedCommandLine {
  std::string program;  // the first token, quotes removed
  std::vector<std::string> arguments;  // the rest, split as CommandLineToArgvW does
};

ParsedCommandLine parseCommandLine(const std::string& commandLine);

}  // namespace w32

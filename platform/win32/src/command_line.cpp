/*
 * Splits one command line string into a program name and arguments. The parse runs left to right
 * with a single index: the program token is read first by its own rule, then blanks are skipped
 * and one argument is read at a time until the text ends. The helper for tests runs the same parse
 * and flattens its result into one list, program first.
 */
#include "command_line.h"

#include "win32_launcher_testing.h"

namespace w32 {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The program token: CreateProcess takes it literally, without the backslash rules.
size_t readProgram(const std::string& line, std::string& program) {
  size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i < line.size() && line[i] == '"') {
    size_t close = line.find('"', i + 1);
    if (close == std::string::npos) close = line.size();
    program = line.substr(i + 1, close - i - 1);
    // With the closing quote missing this is size + 1, so the caller must test the index with < or
    // >=, not ==.
    return close + 1;
  }
  size_t end = i;
  while (end < line.size() && !isBlank(line[end])) ++end;
  program = line.substr(i, end - i);
  return end;
}

// One argument from position `i`: blanks end it outside quotes; backslashes count only
// before a quote.
std::string readArgument(const std::string& line, size_t& i) {
  std::string argument;
  bool quoted = false;
  while (i < line.size() && (quoted || !isBlank(line[i]))) {
    size_t backslashes = 0;
    while (i < line.size() && line[i] == '\\') {
      ++backslashes;
      ++i;
    }
    if (i < line.size() && line[i] == '"') {
      // Backslashes before a quote halve: three give one backslash and a literal quote, four give
      // two and a quote that opens or closes.
      argument.append(backslashes / 2, '\\');
      if (backslashes % 2 == 1) {
        argument += '"';
      } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        argument += '"';  // "" inside quotes is a literal quote
        ++i;
      } else {
        quoted = !quoted;
      }
      ++i;
    } else {
      argument.append(backslashes, '\\');
      if (i < line.size() && (quoted || !isBlank(line[i]))) argument += line[i++];
    }
  }
  return argument;
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::string& commandLine) {
  ParsedCommandLine parsed;
  size_t i = readProgram(commandLine, parsed.program);
  while (true) {
    while (i < commandLine.size() && isBlank(commandLine[i])) ++i;
    if (i >= commandLine.size()) break;
    // The index stands on a non-blank here, so each call moves it forward and the loop ends. A
    // lone pair of quotes gives an empty argument.
    parsed.arguments.push_back(readArgument(commandLine, i));
  }
  return parsed;
}

}  // namespace w32

namespace w32test {

std::vector<std::string> splitCommandLine(const std::string& commandLine) {
  w32::ParsedCommandLine parsed = w32::parseCommandLine(commandLine);
  std::vector<std::string> words{parsed.program};
  words.insert(words.end(), parsed.arguments.begin(), parsed.arguments.end());
  return words;
}

}  // namespace w32test

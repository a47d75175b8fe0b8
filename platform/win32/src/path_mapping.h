// The one rule by which Windows path names reach the Linux file system (see fileapi.h).
#pragma once

#include <string>

namespace w32 {

// Backslashes to slashes, separators collapsed, the drive letter replaced by its folder, and
// each existing component found without regard to case.
std::string mapWindowsPath(const std::string& windowsPath);
// The folder that drive `letter` stands for.
std::string driveFolder(char letter);
bool isRegularFile(const std::string& linuxPath);
bool isDirectory(const std::string& linuxPath);

}  // namespace w32

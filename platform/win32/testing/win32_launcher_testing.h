// Test-only extension of the Win32 stand-in, launcher side: read-backs of the handle tables,
// the command-line splitter and the path rule as CreateProcessA and the file calls apply them.
// Launcher code never includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "windef.h"

namespace w32test {

// Kernel handles (mutexes, processes, threads, files) and registry keys open in this process.
size_t openKernelHandleCount();
size_t openRegistryKeyCount();

// The program and the arguments that CreateProcessA makes of a command line.
std::vector<std::string> splitCommandLine(const std::string& commandLine);
// The Linux path a Windows path name stands for.
std::string mapWindowsPath(const std::string& windowsPath);
// Where the registry is kept now ($KW_REGISTRY_FILE or its default).
std::string registryFile();
// Called at each step of writing the registry file: "opened" (the temporary file exists),
// "written", "synced" and "renamed"; null for none. Lets a test stop or kill a save midway.
void setRegistrySaveHook(void (*hook)(const char* step));
// The lock file that stands for the named mutex.
std::string mutexLockFile(const std::string& name);
// The size and BGRA pixels of an icon made by CreateIcon or LoadIconA.
bool iconPixels(HICON icon, int& width, int& height, std::vector<uint32_t>& bgra);

}  // namespace w32test

// A scratch folder for Win32 stand-in tests, with the stand-in's settings pointed into it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "test_scratch_folder.h"

namespace w32launchertest {

// Gives each test a fresh directory tree and tears it down afterwards, failing the test if removal
// does not succeed. Environment variables carry the paths, so code under test must read them after
// SetUp has run.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion returns from SetUp at once, before any directory or variable is set up
    // under an empty root_.
    ASSERT_TRUE(scratch_.made());
    root_ = scratch_.path();
    mkdir((root_ + "/c").c_str(), 0700);
    mkdir((root_ + "/run").c_str(), 0700);
    setenv("KW_DRIVE_C", (root_ + "/c").c_str(), 1);
    setenv("KW_REGISTRY_FILE", (root_ + "/registry.reg").c_str(), 1);
    setenv("KW_WIN32_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    unsetenv("KW_REGISTRY_READ_ONLY");
  }
  void TearDown() override {
    unsetenv("KW_REGISTRY_READ_ONLY");
    if (!scratch_.remove()) ADD_FAILURE() << "cannot remove " << root_;
  }
  void write(const std::string& path, const std::string& text, bool executable = false) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // mode changes.
    std::ofstream(path, std::ios::binary) << text;
    if (executable) chmod(path.c_str(), 0755);
  }
  std::string read(const std::string& path) const {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  ScratchFolder scratch_{"win32-launcher-"};
  std::string root_;  // scratch_'s path
};

}  // namespace w32launchertest

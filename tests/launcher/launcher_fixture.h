// A scratch installation for the launcher: drive C: in a temporary folder, a registry file,
// stand-in programs that log how they were started, and the launcher run headless on it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "StdAfx.h"
#include "mfc_testing.h"
#include "test_scratch_folder.h"

namespace launchertest {

// One start of a stand-in program, as it logged it.
struct Start {
  std::string commandLine;  // what a Windows program reads with GetCommandLine
  std::string folder;  // its working folder (Linux path)
  std::vector<std::string> arguments;
  bool ended = false;  // it ran to its end
};

struct LauncherRun {
  bool dialogShown = false;
  std::vector<mfctest::Button> buttons;  // as shown, before any action
  std::string title;
  std::vector<std::string> events;  // framework events during the actions
  bool ended = false;  // the dialog ended during the actions
};

class LauncherTest : public ::testing::Test {
 protected:
  // Windows names of the fixture's folders.
  static constexpr const char* kGameDir = "C:\\Stone Bridge\\bin";
  static constexpr const char* kRootDir = "C:\\Stone Bridge\\";
  static constexpr const char* kArcadeDir = "C:\\Game Spy";

  void SetUp() override;
  void TearDown() override;

  // The Linux folder for a path below the fixture's drive C: ("Stone Bridge/bin").
  std::string onDrive(const std::string& relative) const;
  // Installs a stand-in program at a path below drive C:.
  void addProgram(const std::string& relative);
  void writeFile(const std::string& path, const std::string& text = "");
  // Registry text after the REGEDIT4 header.
  void writeRegistry(const std::string& sections);
  std::string readRegistry() const;
  // The usual registry: the product key with ExePath (and what else is given), and GameSpy
  // Arcade's key with InstDir, without it, or not at all.
  enum class Arcade { Installed, KeyOnly, Absent };
  void writeInstalledRegistry(const std::string& extraProductValues = "", Arcade arcade = Arcade::Installed);
  // Every stand-in of a complete installation.
  void addAllPrograms();
  // Runs InitInstance; `actions` act on the shown dialog.
  LauncherRun runLauncher(const std::function<void(CDialog&)>& actions = nullptr);
  // The logged starts of a program by its file name; waits up to a few seconds for
  // `expected` starts of programs that run on after the launcher.
  std::vector<Start> startsOf(const std::string& program, size_t expected = 0) const;

  ScratchFolder scratch_{"launcher-test-"};  // the temporary folder
  std::string root_;  // its path
  std::string gameDir_;  // Linux path of the game folder, the launcher's current folder

 private:
  std::string savedFolder_;
  std::map<std::string, std::string> savedEnvironment_;
  void setEnvironment(const char* name, const std::string& value);
};

std::string regString(const std::string& text);  // "..." with REGEDIT4 escapes

}  // namespace launchertest

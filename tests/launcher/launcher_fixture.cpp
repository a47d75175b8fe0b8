/*
 * Builds a throwaway installation for each launcher test and runs the launcher inside it. SetUp
 * points the environment at a scratch folder and makes the game folder current; the helpers then
 * add programs and registry text, and runLauncher() drives the dialog through a hook. Programs
 * started from there are shell scripts that append to a log named after them, and startsOf() reads
 * that log back. The scripts may outlive the launcher, so startsOf() polls. TearDown restores the
 * environment and the current folder before it removes the scratch folder.
 */
#include "launcher_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace launchertest {
namespace {

// The stand-in program: logs its command line, folder and arguments, then its end.
// STANDIN_WRITES_OPTIONS makes it write "options.mev" into its folder, as the profile tool does.
const char kStandIn[] = R"SH(#!/bin/sh
[ -d "$KW_TEST_LOG_DIR" ] || exit 0  # a program that outlived its test
log="$KW_TEST_LOG_DIR/$(basename "$0").log"
{
  printf 'start\n'
  printf 'line %s\n' "$KW_WIN32_COMMAND_LINE"
  printf 'folder %s\n' "$(pwd)"
  for argument in "$@"; do printf 'arg %s\n' "$argument"; done
} >>"$log"
if [ -n "$STANDIN_WRITES_OPTIONS" ]; then : >options.mev; fi
sleep 0.1
if [ -d "$KW_TEST_LOG_DIR" ]; then printf 'end\n' >>"$log"; fi
)SH";

// Works like `mkdir -p`: for "/a/b/c" it makes "/a", "/a/b" and then the whole path. The search
// starts at 1 to skip the leading slash, and folders that exist already simply make mkdir fail,
// which is ignored.
void makeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0700);
  mkdir(path.c_str(), 0700);
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is returned.
std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

std::string regString(const std::string& text) {
  std::string result = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') result += '\\';
    result += c;
  }
  return result + "\"";
}

void LauncherTest::setEnvironment(const char* name, const std::string& value) {
  // Only the first call for a name saves the old value; a later one would save the test's own. A
  // leading "=" marks a variable that existed: "x" is kept as "=x", an empty one as "=", an unset
  // one as "".
  if (!savedEnvironment_.count(name)) {
    const char* old = std::getenv(name);
    savedEnvironment_[name] = old ? std::string("=") + old : "";
  }
  setenv(name, value.c_str(), 1);
}

void LauncherTest::SetUp() {
  ASSERT_TRUE(scratch_.made());
  root_ = scratch_.path();
  char* folder = getcwd(nullptr, 0);
  savedFolder_ = folder;
  // getcwd allocated this buffer itself because it was given none, so it has to be freed here.
  std::free(folder);
  makeFolders(root_ + "/c");
  makeFolders(root_ + "/log");
  makeFolders(root_ + "/run");
  setEnvironment("KW_DRIVE_C", root_ + "/c");
  setEnvironment("KW_REGISTRY_FILE", root_ + "/registry.reg");
  setEnvironment("KW_WIN32_RUNTIME_DIR", root_ + "/run");
  setEnvironment("KW_TEST_LOG_DIR", root_ + "/log");
  setEnvironment("KW_SHELL_OPEN", root_ + "/c/opener");
  setEnvironment("WINDIR", "C:\\WINDOWS");
  setEnvironment("KW_LAUNCHER_WEB_ADDRESS", "");
  setEnvironment("STANDIN_WRITES_OPTIONS", "");
  unsetenv("KW_REGISTRY_READ_ONLY");
  gameDir_ = onDrive("Stone Bridge/bin");
  makeFolders(gameDir_);
  // The launcher looks for its files in the current folder, and tests use relative names such as
  // "options.mev".
  ASSERT_EQ(chdir(gameDir_.c_str()), 0);
  addProgram("opener");
  mfctest::setHeadless(true);
  mfctest::clearEvents();
}

void LauncherTest::TearDown() {
  mfctest::setDialogHook(nullptr);
  mfctest::clearEvents();
  // The process has to leave the scratch folder before that is removed below.
  if (chdir(savedFolder_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << savedFolder_;
  for (const auto& [name, value] : savedEnvironment_) {
    if (value.empty()) {
      unsetenv(name.c_str());
    } else {
      // Skips the "=" that marks a variable as having been set.
      setenv(name.c_str(), value.c_str() + 1, 1);
    }
  }
  unsetenv("KW_REGISTRY_READ_ONLY");
  if (!scratch_.remove()) ADD_FAILURE() << "cannot remove " << root_;
}

std::string LauncherTest::onDrive(const std::string& relative) const { return root_ + "/c/" + relative; }

void LauncherTest::writeFile(const std::string& path, const std::string& text) {
  // The path needs a slash, since everything before the last one is made as the parent folder.
  makeFolders(path.substr(0, path.rfind('/')));
  std::ofstream(path, std::ios::binary) << text;
}

void LauncherTest::addProgram(const std::string& relative) {
  std::string path = onDrive(relative);
  writeFile(path, kStandIn);
  // The script is started as a program, so it needs the execute permission.
  chmod(path.c_str(), 0755);
}

void LauncherTest::writeRegistry(const std::string& sections) {
  writeFile(root_ + "/registry.reg", "REGEDIT4\n\n" + sections);
}

std::string LauncherTest::readRegistry() const {
  std::ifstream file(root_ + "/registry.reg", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void LauncherTest::writeInstalledRegistry(const std::string& extraProductValues, Arcade arcade) {
  std::string text =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harlow Pike Works\\Stonebridge Tactics\\1.00]\n"
      "\"ExePath\"=" +
      regString(kGameDir) + "\n" + extraProductValues + "\n";
  // KeyOnly writes the header without InstDir, which gives a key that exists but names no folder.
  if (arcade != Arcade::Absent) text += "[HKEY_CURRENT_USER\\SOFTWARE\\GameSpy\\GameSpy Arcade]\n";
  if (arcade == Arcade::Installed) text += "\"InstDir\"=" + regString(kArcadeDir) + "\n";
  writeRegistry(text);
}

void LauncherTest::addAllPrograms() {
  for (const char* program : {"tarn.exe", "tarnsetup.exe", "lobbyreg.exe", "setup.exe"})
    addProgram(std::string("Stone Bridge/bin/") + program);
  addProgram("Stone Bridge/ArcadeInstallKETTLE111b.exe");
  addProgram("Stone Bridge/uninstall.exe");
  addProgram("Game Spy/Zizav.exe");
  addProgram("WINDOWS/NOTEPAD.EXE");
}

LauncherRun LauncherTest::runLauncher(const std::function<void(CDialog&)>& actions) {
  LauncherRun run;
  mfctest::clearEvents();
  mfctest::setDialogHook([&](CDialog& dialog) {
    run.dialogShown = true;
    run.buttons = mfctest::buttons(dialog);
    run.title = mfctest::title(dialog);
    // Drops the events of opening the dialog, so run.events holds only what the actions caused.
    mfctest::clearEvents();
    if (actions) actions(dialog);
    run.events = mfctest::events();
    for (const std::string& event : run.events)
      if (event.rfind("EndDialog", 0) == 0) run.ended = true;
  });
  EXPECT_FALSE(AfxGetApp()->InitInstance());
  // The hook refers to locals of this call, so it must be gone before they are.
  mfctest::setDialogHook(nullptr);
  return run;
}

std::vector<Start> LauncherTest::startsOf(const std::string& program, size_t expected) const {
  std::string path = root_ + "/log/" + baseName(program) + ".log";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::vector<Start> starts;
  while (true) {
    // Each round reads the log from the beginning, since a program may still have been writing
    // during the last one.
    starts.clear();
    std::ifstream log(path);
    std::string line;
    while (std::getline(log, line)) {
      if (line == "start") starts.emplace_back();
      // Lines before the first "start" belong to no record.
      if (starts.empty()) continue;
      Start& start = starts.back();
      if (line.rfind("line ", 0) == 0) start.commandLine = line.substr(5);
      if (line.rfind("folder ", 0) == 0) start.folder = line.substr(7);
      if (line.rfind("arg ", 0) == 0) start.arguments.push_back(line.substr(4));
      if (line == "end") start.ended = true;
    }
    // Enough starts are there and the latest has finished. With `expected` 0 a missing log counts
    // as complete at once; after five seconds whatever was found is returned.
    bool complete = starts.size() >= expected && (starts.empty() || starts.back().ended);
    if (complete || std::chrono::steady_clock::now() > deadline) return starts;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace launchertest

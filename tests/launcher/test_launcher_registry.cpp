// The launcher against unusual registry contents: the values it reads, the one it writes,
// and values that are missing, of another type, too long or stored without a terminator.
#include <sys/stat.h>
#include <unistd.h>

#include "launcher_fixture.h"
#include "resource.h"

namespace launchertest {
namespace {

// Feeds the launcher registry files with ordinary, odd and broken values and reads the outcome
// from the buttons, the recorded starts and the registry text itself. A test writes the file, runs
// the launcher and often runs it again, because what one run writes is judged by what the next one
// enables. The profiler button stands for an accepted ExePath and the arcade button for an
// accepted PlayedOnce. Tests that write raw sections build them from the two section headers, with
// hexText supplying values as bytes.
bool enabled(const LauncherRun& run, int id) {
  for (const auto& button : run.buttons)
    if (button.id == id) return button.enabled;
  // An id that the run did not report counts as disabled.
  return false;
}

// Both headers end in a line break, so value lines can be appended directly.
const char kProductSection[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harlow Pike Works\\Stonebridge Tactics\\1.00]\n";
const char kArcadeSection[] = "[HKEY_CURRENT_USER\\SOFTWARE\\GameSpy\\GameSpy Arcade]\n";

// Gives the byte list used after "hex(1):" and similar prefixes: "C:" becomes "43,3a". No
// terminator is added, so a caller that wants one puts it into the text.
std::string hexText(const std::string& text) {
  std::string hex;
  char byte[4];
  // Unsigned, because a negative char would be widened and print more than two digits.
  for (unsigned char c : text) {
    std::snprintf(byte, sizeof byte, "%02x,", c);
    hex += byte;
  }
  // Drops the comma after the last byte; an empty text has none to drop.
  if (!hex.empty()) hex.pop_back();
  return hex;
}

// Uses three values to show that the write adds PlayedOnce and leaves its neighbours in the same
// key alone.
TEST_F(LauncherTest, PlayingWritesPlayedOnceIntoTheRegistryFile) {
  writeInstalledRegistry("\"Uninstall\"=\"keep me\"\n");
  writeFile(gameDir_ + "/options.mev");
  addAllPrograms();
  LauncherRun first = runLauncher([&](CDialog& dialog) { mfctest::press(dialog, IDC_PLAY); });
  // The play recorded in this run does not enable the arcade button in the same run.
  EXPECT_FALSE(enabled(first, IDC_LAUNCH_ARCADE));
  std::string registry = readRegistry();
  EXPECT_NE(registry.find("\"PlayedOnce\"=dword:00000001"), std::string::npos) << registry;
  EXPECT_NE(registry.find("\"Uninstall\"=\"keep me\""), std::string::npos) << registry;
  EXPECT_NE(registry.find("\"ExePath\"=" + regString(kGameDir)), std::string::npos) << registry;
  // The next launcher finds it, and GameSpy Arcade can be launched now.
  EXPECT_TRUE(enabled(runLauncher(), IDC_LAUNCH_ARCADE));
}

// The product key's last value is wrapped and its last line still ends in a continuation.
TEST_F(LauncherTest, PlayingRecordsTheFirstPlayAfterADanglingWrappedValue) {
  // The product key comes last so that the file ends in the backslash of the wrapped value. A
  // PlayedOnce line simply added there would be read as more bytes of "Settings" and be lost.
  writeRegistry(std::string(kArcadeSection) + "\"InstDir\"=" + regString(kArcadeDir) + "\n\n" + kProductSection +
                "\"ExePath\"=" + regString(kGameDir) + "\n\"Settings\"=hex:01,02,03,\\\n");
  writeFile(gameDir_ + "/options.mev");
  addAllPrograms();
  LauncherRun first = runLauncher([&](CDialog& dialog) { mfctest::press(dialog, IDC_PLAY); });
  EXPECT_TRUE(enabled(first, IDC_PLAY));
  EXPECT_FALSE(enabled(first, IDC_LAUNCH_ARCADE));
  EXPECT_TRUE(enabled(runLauncher(), IDC_LAUNCH_ARCADE)) << readRegistry();
}

// The machine's settings may not be written by this user, or the user made the registry file
// read-only: either way the registry stays as it was and the game starts all the same.
TEST_F(LauncherTest, PlayingStartsTheGameWhenPlayedOnceCannotBeWritten) {
  writeFile(gameDir_ + "/options.mev");
  addAllPrograms();
  for (bool readOnlyFile : {false, true}) {
    SCOPED_TRACE(readOnlyFile ? "a read-only file" : "a read-only root");
    // Written anew in each round, since the end of the loop removes the file.
    writeInstalledRegistry();
    if (readOnlyFile) {
      chmod((root_ + "/registry.reg").c_str(), 0444);
    } else {
      setenv("KW_REGISTRY_READ_ONLY", "HKEY_LOCAL_MACHINE", 1);
    }
    std::string before = readRegistry();
    LauncherRun run = runLauncher([&](CDialog& dialog) { mfctest::press(dialog, IDC_PLAY); });
    EXPECT_EQ(run.events, std::vector<std::string>{"EndDialog 1"});
    // Starts add up over the two rounds: one after the read-only root, two after the read-only
    // file.
    EXPECT_EQ(startsOf("tarn.exe", readOnlyFile ? 2 : 1).size(), readOnlyFile ? 2u : 1u);
    EXPECT_EQ(readRegistry(), before);
    // Left set, this would also block the write in the second round, where only the file's mode
    // should do so.
    unsetenv("KW_REGISTRY_READ_ONLY");
    unlink((root_ + "/registry.reg").c_str());
  }
}

// No program is installed, so the start fails, yet the first play is recorded: the write does not
// depend on the game having started.
TEST_F(LauncherTest, PlayingWithoutTheGameStillRecordsTheFirstPlay) {
  writeInstalledRegistry();
  LauncherRun run = runLauncher([&](CDialog& dialog) { mfctest::command(dialog, IDC_PLAY); });
  EXPECT_EQ(run.events, (std::vector<std::string>{"AfxMessageBox \"File not found\"", "EndDialog 1"}));
  EXPECT_NE(readRegistry().find("\"PlayedOnce\"=dword:00000001"), std::string::npos);
}

// With only the arcade's key present, the whole file must stay identical, so neither the value nor
// an empty product key may appear.
TEST_F(LauncherTest, PlayedOnceNeverCreatesTheProductKey) {
  writeRegistry(kArcadeSection);
  std::string before = readRegistry();
  runLauncher([&](CDialog& dialog) { mfctest::command(dialog, IDC_PLAY); });
  EXPECT_EQ(readRegistry(), before);
}

TEST_F(LauncherTest, UnusualExePathValues) {
  // The type decides before the content does: the full path as hex(2) is refused, while the same
  // path as hex(1) is accepted even without its terminator. On length, 999 characters plus a
  // terminator make 1000 bytes and fit, and 1200 characters do not. The folder need not exist, as
  // "x" shows.
  struct Case {
    const char* name;
    std::string value;  // the ExePath line's data
    bool installed;
  } cases[] = {
      {"text", regString(kGameDir), true},
      {"one character", "\"x\"", true},
      {"empty", "\"\"", false},
      {"expandable text", "hex(2):" + hexText(std::string(kGameDir) + '\0'), false},
      {"dword", "dword:00000001", false},
      {"too long", regString(std::string(1200, 'a')), false},
      {"exactly the buffer", regString(std::string(999, 'a')), true},
      {"without terminator", "hex(1):" + hexText(kGameDir), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeRegistry(std::string(kProductSection) + "\"ExePath\"=" + c.value + "\n" + kArcadeSection);
    EXPECT_EQ(enabled(runLauncher(), IDC_PROFILER), c.installed);
  }
}

TEST_F(LauncherTest, AnExePathWithoutTerminatorEndsWhereItsBytesEnd) {
  // The value's bytes fill the start of the read buffer; nothing beyond them may join it.
  writeRegistry(std::string(kProductSection) + "\"ExePath\"=hex(1):" + hexText(kGameDir) + "\n");
  addAllPrograms();
  runLauncher([&](CDialog& dialog) { mfctest::press(dialog, IDC_PROFILER); });
  std::vector<Start> starts = startsOf("tarnsetup.exe");
  ASSERT_EQ(starts.size(), 1u);
  // Leftover bytes from the buffer would show up between "bin" and "\tarnsetup.exe".
  EXPECT_EQ(starts[0].commandLine, "\"C:\\Stone Bridge\\bin\\tarnsetup.exe\"");
}

TEST_F(LauncherTest, UnusualPlayedOnceValues) {
  // The value must be of the dword type and hold one to four bytes as far as these rows go: 01,00
  // reads as 1, while eight bytes, no bytes and the text "1" count as not played. 80000000 is the
  // case that a signed "greater than zero" test would get wrong.
  struct Case {
    const char* name;
    const char* value;
    bool played;
  } cases[] = {
      {"one", "dword:00000001", true},     {"any non-zero", "dword:80000000", true},
      {"zero", "dword:00000000", false},   {"text", "\"1\"", false},
      {"two bytes", "hex(4):01,00", true}, {"too long", "hex(4):01,00,00,00,00,00,00,00", false},
      {"empty", "hex(4):", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeInstalledRegistry(std::string("\"PlayedOnce\"=") + c.value + "\n");
    EXPECT_EQ(enabled(runLauncher(), IDC_LAUNCH_ARCADE), c.played);
  }
}

TEST_F(LauncherTest, AMissingOrBrokenRegistryLeavesOnlyExit) {
  // In the second text the section header is never closed, so the ExePath line below it belongs to
  // no key.
  for (const char* text : {"", "not a registry at all\n[unclosed\n\"ExePath\"=\"C:\\\\x\"\n"}) {
    SCOPED_TRACE(text);
    writeFile(root_ + "/registry.reg", text);
    LauncherRun run = runLauncher();
    // Comparing the two flags checks both directions: exit must be enabled and the other buttons
    // must not be.
    for (const auto& button : run.buttons) EXPECT_EQ(button.enabled, button.id == IDC_EXIT) << button.symbol;
  }
}

}  // namespace
}  // namespace launchertest

// What each button and command starts: the program, its command line and working folder,
// whether the launcher waits (minimised) for it, the "File not found" message and whether the
// dialog closes. Real processes are started from a scratch installation.
#include <sys/stat.h>
#include <unistd.h>

#include "launcher_fixture.h"
#include "resource.h"
#include "win32_launcher_testing.h"

namespace launchertest {
namespace {

const std::string kMinimise = "ShowWindow SW_MINIMIZE";
const std::string kRestore = "ShowWindow SW_RESTORE";
const std::string kFileNotFound = "AfxMessageBox \"File not found\"";
const std::string kEnd = "EndDialog 1";

// Press must be accepted by the button, which act checks; Command goes straight to the dialog and
// has no such check.
enum class Action { Press, Command };

// One row of the table test. The events are the complete expected list in order, so an empty list
// would mean that nothing visible happens.
struct CommandCase {
  const char* name;
  Action action;
  int id;
  const char* program;  // file name of the stand-in expected to start ("" for none)
  const char* commandLine;  // its command line
  // The comparison maps a non-empty value through onDrive and takes gameDir_ for an empty one.
  const char* folder;  // its folder below drive C:, "" for the launcher's own
  std::vector<std::string> events;
};

void act(CDialog& dialog, Action action, int id) {
  if (action == Action::Press) {
    EXPECT_TRUE(mfctest::press(dialog, id));
  } else {
    mfctest::command(dialog, id);
  }
}

// All rows share one installation and run in table order, each with a new dialog, so starts
// recorded by earlier rows are still there for later ones.
TEST_F(LauncherTest, EachCommandStartsItsProgram) {
  // The rows fix the quoting too: programs started by full path are quoted, setup.exe is a bare
  // name found through the launcher's own folder, and the readme's path follows the quoted program
  // unquoted although it holds a blank.
  const CommandCase cases[] = {
      {"play", Action::Press, IDC_PLAY, "tarn.exe", "\"C:\\Stone Bridge\\bin\\tarn.exe\"", "Stone Bridge/bin", {kEnd}},
      {"profiler",
       Action::Press,
       IDC_PROFILER,
       "tarnsetup.exe",
       "\"C:\\Stone Bridge\\bin\\tarnsetup.exe\"",
       "Stone Bridge/bin",
       {kMinimise, kRestore}},
      {"install arcade",
       Action::Press,
       IDC_INSTALL_ARCADE,
       "ArcadeInstallKETTLE111b.exe",
       "\"C:\\Stone Bridge\\ArcadeInstallKETTLE111b.exe\"",
       "",
       {kMinimise, kRestore}},
      {"launch arcade",
       Action::Press,
       IDC_LAUNCH_ARCADE,
       "Zizav.exe",
       "\"C:\\Game Spy\\Zizav.exe\" +svc tarnquay",
       "Game Spy",
       {kMinimise, kRestore, kEnd}},
      {"exit", Action::Press, IDC_EXIT, "", "", "", {kEnd}},
      {"setup", Action::Command, IDC_SETUP, "setup.exe", "setup.exe", "", {kMinimise, kRestore}},
      {"readme",
       Action::Command,
       IDC_README,
       "NOTEPAD.EXE",
       "\"C:\\WINDOWS\\NOTEPAD.EXE\" C:\\Stone Bridge\\bin\\readme_eng.txt",
       "",
       {kMinimise, kRestore}},
      {"uninstall",
       Action::Command,
       IDC_UNINSTALL,
       "uninstall.exe",
       "\"C:\\Stone Bridge\\uninstall.exe\" /S",
       "",
       {kEnd}},
  };
  // PlayedOnce has to be non-zero here because the "launch arcade" row presses its button, which
  // is disabled until the game has been played. The Uninstall text comes back unchanged as the
  // command line of its row, including the quotes and the /S.
  writeInstalledRegistry(
      "\"PlayedOnce\"=dword:00000001\n\"Uninstall\"=" + regString("\"C:\\Stone Bridge\\uninstall.exe\" /S") + "\n");
  // The tests that press IDC_PLAY create this file first; those that send IDC_PLAY as a command do
  // without it.
  writeFile(gameDir_ + "/options.mev");
  addAllPrograms();
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Counting first lets the check below ask for exactly one new start. The "exit" row names no
    // program and is left at 0.
    size_t before = *c.program ? startsOf(c.program).size() : 0;
    LauncherRun run = runLauncher([&](CDialog& dialog) { act(dialog, c.action, c.id); });
    EXPECT_EQ(run.events, c.events);
    // For "exit" the events are the whole check.
    if (!*c.program) continue;
    // With no earlier start this asks for 1 and takes the only entry. The assertion on the size
    // also guards back(), which must not be called on an empty vector.
    std::vector<Start> starts = startsOf(c.program, before + 1);
    ASSERT_EQ(starts.size(), before + 1);
    const Start& start = starts.back();
    EXPECT_EQ(start.commandLine, c.commandLine);
    EXPECT_EQ(start.folder, *c.folder ? onDrive(c.folder) : gameDir_);
    // A program waited for has ended before the dialog is restored.
    if (std::count(c.events.begin(), c.events.end(), kRestore)) {
      EXPECT_TRUE(start.ended);
    }
  }
  // Launching GameSpy Arcade registers the game with it first, and waits for that.
  std::vector<Start> registrations = startsOf("lobbyreg.exe");
  // Only the "launch arcade" row may cause this start. Its single minimise and restore pair
  // belongs to lobbyreg.exe: the "no InstDir" case of the failure test gets the same pair without
  // Zizav.exe being started.
  ASSERT_EQ(registrations.size(), 1u);
  EXPECT_EQ(registrations[0].commandLine, "\"C:\\Stone Bridge\\bin\\lobbyreg.exe\"");
  // Unlike tarn.exe, which runs in the bin folder, this program lies in bin but runs in the
  // launcher's own folder.
  EXPECT_EQ(registrations[0].folder, gameDir_);
  EXPECT_TRUE(registrations[0].ended);
}

// Checks the arguments as the started program receives them, after the command line has been
// split. The registry has no PlayedOnce, so the button would be disabled and the request is sent
// as a command.
TEST_F(LauncherTest, ArgumentsReachTheStartedPrograms) {
  writeInstalledRegistry();
  addAllPrograms();
  runLauncher([&](CDialog& dialog) { mfctest::command(dialog, IDC_LAUNCH_ARCADE); });
  std::vector<Start> arcade = startsOf("Zizav.exe", 1);
  ASSERT_EQ(arcade.size(), 1u);
  EXPECT_EQ(arcade[0].arguments, (std::vector<std::string>{"+svc", "tarnquay"}));
}

// Each row rewrites the registry and the environment. No programs are installed apart from
// lobbyreg.exe for the "no InstDir" row, so a start that is attempted elsewhere has to fail.
TEST_F(LauncherTest, FailuresShowFileNotFoundAndFollowEachCloseRule) {
  struct FailureCase {
    const char* name;
    // An Uninstall value that is present but empty gives the message and closes the dialog, while
    // an absent one, or one of type hex(2), does nothing and leaves the dialog open.
    std::string registry;  // extra product values
    // False writes the arcade's key without its InstDir value.
    bool arcade;
    // A null pointer removes the variable, which differs from a value that is too long: unset, the
    // start is still tried and so minimises first; too long, the launcher stops before minimising.
    const char* windir;
    Action action;
    int id;
    std::vector<std::string> events;
  };
  // The table keeps a pointer into this string, so it must outlive the cases.
  const std::string longWindir(1200, 'W');
  const FailureCase cases[] = {
      // The game closes the launcher even when it could not be started.
      {"missing game", "", true, "C:\\WINDOWS", Action::Command, IDC_PLAY, {kFileNotFound, kEnd}},
      // A waiting start is restored before the message is shown.
      {"missing profile tool",
       "",
       true,
       "C:\\WINDOWS",
       Action::Command,
       IDC_PROFILER,
       {kMinimise, kRestore, kFileNotFound}},
      {"missing setup", "", true, "C:\\WINDOWS", Action::Command, IDC_SETUP, {kMinimise, kRestore, kFileNotFound}},
      {"empty uninstall",
       "\"Uninstall\"=\"\"\n",
       true,
       "C:\\WINDOWS",
       Action::Command,
       IDC_UNINSTALL,
       {kFileNotFound, kEnd}},
      {"no uninstall value", "", true, "C:\\WINDOWS", Action::Command, IDC_UNINSTALL, {}},
      {"uninstall of another type",
       "\"Uninstall\"=hex(2):61,00\n",
       true,
       "C:\\WINDOWS",
       Action::Command,
       IDC_UNINSTALL,
       {}},
      // The registration runs; without InstDir GameSpy Arcade is not started.
      {"no InstDir", "", false, "C:\\WINDOWS", Action::Command, IDC_LAUNCH_ARCADE, {kMinimise, kRestore}},
      {"WINDIR unset", "", true, nullptr, Action::Command, IDC_README, {kMinimise, kRestore, kFileNotFound}},
      // An expansion that does not fit starts nothing.
      {"WINDIR too long", "", true, longWindir.c_str(), Action::Command, IDC_README, {kFileNotFound}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    writeInstalledRegistry(c.registry, c.arcade ? Arcade::Installed : Arcade::KeyOnly);
    // Registration must succeed in this row, otherwise its missing program would add a message and
    // hide what the absent InstDir does.
    if (!c.arcade) addProgram("Stone Bridge/bin/lobbyreg.exe");
    // The environment belongs to the whole test process, so each row sets or removes WINDIR itself
    // and does not inherit the previous row's state.
    if (c.windir) {
      setenv("WINDIR", c.windir, 1);
    } else {
      unsetenv("WINDIR");
    }
    LauncherRun run = runLauncher([&](CDialog& dialog) { act(dialog, c.action, c.id); });
    EXPECT_EQ(run.events, c.events);
  }
  // These are totals over all rows: the one registration comes from "no InstDir", and no row gets
  // as far as the arcade program.
  EXPECT_EQ(startsOf("lobbyreg.exe").size(), 1u);
  EXPECT_EQ(startsOf("Zizav.exe").size(), 0u);
}

// An empty folder joined with "\tarn.exe" would name a file in the root of the drive. Both folder
// values are therefore present but empty, and the programs are placed in that root to be found by
// mistake.
TEST_F(LauncherTest, WithoutAGameFolderNoProgramStartsFromTheRoot) {
  // Commands reach the dialog even while their buttons are disabled.
  writeRegistry(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harlow Pike Works\\Stonebridge Tactics\\1.00]\n"
      "\"ExePath\"=\"\"\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\GameSpy\\GameSpy Arcade]\n\"InstDir\"=\"\"\n");
  addProgram("tarn.exe");
  addProgram("ArcadeInstallKETTLE111b.exe");
  addProgram("lobbyreg.exe");
  addProgram("Zizav.exe");
  // No row holds a minimise event, since the launcher gives up before a waiting start begins. The
  // single message for IDC_LAUNCH_ARCADE is for the registration; the arcade itself is skipped
  // silently.
  struct {
    int id;
    std::vector<std::string> events;
  } cases[] = {
      {IDC_PLAY, {kFileNotFound, kEnd}},
      {IDC_INSTALL_ARCADE, {kFileNotFound}},
      {IDC_LAUNCH_ARCADE, {kFileNotFound}},  // and an empty InstDir counts as missing
      {IDC_README, {kFileNotFound}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    LauncherRun run = runLauncher([&](CDialog& dialog) { mfctest::command(dialog, c.id); });
    EXPECT_EQ(run.events, c.events);
    for (const auto& button : run.buttons)
      if (button.id != IDC_EXIT) {
        EXPECT_FALSE(button.enabled);
      }
  }
  // The files exist in the root, so an empty record shows that they were passed over and not
  // merely absent.
  for (const char* program : {"tarn.exe", "ArcadeInstallKETTLE111b.exe", "lobbyreg.exe", "Zizav.exe"})
    EXPECT_TRUE(startsOf(program).empty()) << program;
}

TEST_F(LauncherTest, AFolderWithBlanksStartsTheRightProgram) {
  writeInstalledRegistry();
  addAllPrograms();
  // Unquoted, "C:\Stone Bridge\bin\tarn.exe" would name the program "C:\Stone".
  addProgram("Stone");
  // Plays the same part for "C:\Game Spy\Zizav.exe", which unquoted would be cut to "C:\Game".
  addProgram("Game");
  runLauncher([&](CDialog& dialog) { mfctest::command(dialog, IDC_PLAY); });
  runLauncher([&](CDialog& dialog) { mfctest::press(dialog, IDC_INSTALL_ARCADE); });
  runLauncher([&](CDialog& dialog) { mfctest::command(dialog, IDC_LAUNCH_ARCADE); });
  // The launcher does not wait for tarn.exe or Zizav.exe, so these calls name the count they
  // expect; it does wait for the installer, whose start is on record once the run returns.
  EXPECT_EQ(startsOf("tarn.exe", 1).size(), 1u);
  EXPECT_EQ(startsOf("ArcadeInstallKETTLE111b.exe").size(), 1u);
  EXPECT_EQ(startsOf("Zizav.exe", 1).size(), 1u);
  EXPECT_TRUE(startsOf("Stone").empty());
  EXPECT_TRUE(startsOf("Game").empty());
}

TEST_F(LauncherTest, AQuoteInAFolderStartsNoProgramAtAll) {
  // Linux folders may hold a quote; quoted as a whole, "<c>/evil" x/bin/tarn.exe" would
  // start <c>/evil.
  const std::string gameDir = onDrive("evil\" x/bin");
  const std::string arcadeDir = onDrive("spy\" y");
  writeRegistry(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harlow Pike Works\\Stonebridge Tactics\\1.00]\n"
      "\"ExePath\"=" +
      regString(gameDir) +
      "\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\GameSpy\\GameSpy Arcade]\n"
      "\"InstDir\"=" +
      regString(arcadeDir) + "\n");
  // These two are what a command line cut at the quote would start.
  addProgram("evil");
  addProgram("spy");
  // The real programs are installed as well, so "File not found" below comes from the quote in the
  // path and not from a missing file.
  for (const char* program : {"tarn.exe", "tarnsetup.exe", "lobbyreg.exe"})
    addProgram(std::string("evil\" x/bin/") + program);
  // The installer belongs one level above bin, in the folder left when the last part of ExePath is
  // removed.
  addProgram("evil\" x/ArcadeInstallKETTLE111b.exe");
  addProgram("spy\" y/Zizav.exe");
  addProgram("WINDOWS/NOTEPAD.EXE");
  // IDC_LAUNCH_ARCADE shows the message twice, once for the registration and once for the arcade,
  // and still closes the dialog. In contrast to an empty InstDir, a folder with a quote counts as
  // present but unusable.
  const struct {
    int id;
    std::vector<std::string> events;
  } cases[] = {
      {IDC_PLAY, {kFileNotFound, kEnd}},     {IDC_PROFILER, {kFileNotFound}},
      {IDC_INSTALL_ARCADE, {kFileNotFound}}, {IDC_LAUNCH_ARCADE, {kFileNotFound, kFileNotFound, kEnd}},
      {IDC_README, {kFileNotFound}},  // the readme's path would reach Notepad cut
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    LauncherRun run = runLauncher([&](CDialog& dialog) { mfctest::command(dialog, c.id); });
    EXPECT_EQ(run.events, c.events);
  }
  // Covers the names reached by cutting as well as the real programs, so neither reading of the
  // path may start anything.
  for (const char* program : {"evil", "spy", "tarn.exe", "tarnsetup.exe", "lobbyreg.exe", "ArcadeInstallKETTLE111b.exe",
                              "Zizav.exe", "NOTEPAD.EXE"})
    EXPECT_TRUE(startsOf(program).empty()) << program;
}

// Without a configured address the command has no visible effect. The total of one "opener" start
// at the end covers both runs.
TEST_F(LauncherTest, WebSiteOpensTheConfiguredAddressOnly) {
  writeInstalledRegistry();
  LauncherRun silent = runLauncher([&](CDialog& dialog) { mfctest::command(dialog, IDC_WEBSITE); });
  EXPECT_TRUE(silent.events.empty());
  setenv("KW_LAUNCHER_WEB_ADDRESS", "https://maker.example/stonebridge?a=1&b=2", 1);
  LauncherRun run = runLauncher([&](CDialog& dialog) { mfctest::command(dialog, IDC_WEBSITE); });
  EXPECT_TRUE(run.events.empty());  // the dialog stays open and nothing is waited for
  std::vector<Start> opened = startsOf("opener", 1);
  ASSERT_EQ(opened.size(), 1u);
  // The address must arrive as one argument with its "?" and "&" intact; a shell would treat the
  // "&" as the end of a command.
  EXPECT_EQ(opened[0].arguments, (std::vector<std::string>{"https://maker.example/stonebridge?a=1&b=2"}));
}

// Goes through a start that is waited for and one that is not within a single dialog, since the
// two treat the process handle differently in time.
TEST_F(LauncherTest, NoHandleOrKeyIsLeftOpen) {
  writeInstalledRegistry();
  writeFile(gameDir_ + "/options.mev");
  addAllPrograms();
  // The test process may already hold handles, so the count is compared with this baseline,
  // whereas open registry keys are expected to be exactly zero.
  size_t handles = w32test::openKernelHandleCount();
  runLauncher([&](CDialog& dialog) {
    mfctest::press(dialog, IDC_PROFILER);
    mfctest::press(dialog, IDC_PLAY);
  });
  startsOf("tarn.exe", 1);
  EXPECT_EQ(w32test::openKernelHandleCount(), handles);
  EXPECT_EQ(w32test::openRegistryKeyCount(), 0u);
}

}  // namespace
}  // namespace launchertest

namespace launchertest {
namespace {

// The folder must be read again within the same dialog, because both the button check and the
// second command happen before the run ends.
TEST_F(LauncherTest, SetupRereadsTheGameFolderAndDropsAStaleRoot) {
  writeInstalledRegistry();
  addAllPrograms();
  // This setup program uninstalls the game: the product key loses its ExePath.
  writeFile(gameDir_ + "/setup.exe",
            "#!/bin/sh\nprintf 'REGEDIT4\\n\\n[HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Harlow Pike Works\\\\"
            "Stonebridge Tactics\\\\1.00]\\n' >\"$KW_REGISTRY_FILE\"\n");
  // The script can only be started once it is executable. It is written after addAllPrograms so
  // that it is the setup.exe that remains. Its backslashes pass through C++ and then printf: four
  // in the source are two in the script and one in the registry file.
  chmod((gameDir_ + "/setup.exe").c_str(), 0755);
  LauncherRun run = runLauncher([&](CDialog& dialog) {
    mfctest::command(dialog, IDC_SETUP);
    for (const auto& button : mfctest::buttons(dialog)) {
      if (button.id == IDC_PROFILER) {
        EXPECT_FALSE(button.enabled);
      }
    }
    // The installer is still on disk in the old folder, so a launcher that kept its earlier path
    // would start it here.
    mfctest::command(dialog, IDC_INSTALL_ARCADE);
  });
  // The first two events belong to setup; the message alone belongs to the installer, which is
  // refused before any minimising.
  EXPECT_EQ(run.events, (std::vector<std::string>{kMinimise, kRestore, kFileNotFound}));
  EXPECT_TRUE(startsOf("ArcadeInstallKETTLE111b.exe").empty());
}

}  // namespace
}  // namespace launchertest

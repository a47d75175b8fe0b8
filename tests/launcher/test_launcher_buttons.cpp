// What the dialog shows: the buttons enabled by the installation probes, the captions of the
// language chosen by the readme files, and the single-instance test.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Captions.h"
#include "launcher_fixture.h"
#include "resource.h"
#include "test_child_process.h"
#include "win32_launcher_testing.h"

namespace launchertest {
namespace {

// A missing button is reported as a failure of its own, so the false returned for it cannot pass
// for a disabled button.
bool enabled(const LauncherRun& run, int id) {
  for (const auto& button : run.buttons)
    if (button.id == id) return button.enabled;
  ADD_FAILURE() << "no button " << id;
  return false;
}

std::string caption(const LauncherRun& run, int id) {
  for (const auto& button : run.buttons)
    if (button.id == id) return button.caption;
  // No caption in the table reads like this, so a missing button shows up as a mismatch in the
  // comparison.
  return "<no button>";
}

TEST_F(LauncherTest, ButtonsFollowEveryCombinationOfProbes) {
  for (int mask = 0; mask < 16; ++mask) {
    // Each bit is one probe: mask 5 is an installed game with the arcade key that was never
    // played, which must leave the arcade's launch button disabled.
    bool installed = mask & 1, options = mask & 2, arcade = mask & 4, played = mask & 8;
    SCOPED_TRACE("installed=" + std::to_string(installed) + " options=" + std::to_string(options) +
                 " arcade=" + std::to_string(arcade) + " played=" + std::to_string(played));
    std::string registry;
    // ExePath and PlayedOnce share one key, so with mask 8 the key exists without ExePath and the
    // game must still count as not installed.
    if (installed || played) {
      registry += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harlow Pike Works\\Stonebridge Tactics\\1.00]\n";
      if (installed) registry += "\"ExePath\"=" + regString(kGameDir) + "\n";
      if (played) registry += "\"PlayedOnce\"=dword:00000001\n";
    }
    if (arcade) registry += "[HKEY_CURRENT_USER\\SOFTWARE\\GameSpy\\GameSpy Arcade]\n";
    writeRegistry(registry);
    // Removes what the previous round left; the relative name works because SetUp made the game
    // folder current.
    unlink("options.mev");
    if (options) writeFile(gameDir_ + "/options.mev");

    LauncherRun run = runLauncher();
    ASSERT_TRUE(run.dialogShown);
    EXPECT_EQ(enabled(run, IDC_PLAY), installed && options);
    EXPECT_EQ(enabled(run, IDC_PROFILER), installed);
    EXPECT_EQ(enabled(run, IDC_INSTALL_ARCADE), installed);
    EXPECT_TRUE(enabled(run, IDC_EXIT));
    // The arcade's key is not enough: the game must also be installed and have been played once.
    EXPECT_EQ(enabled(run, IDC_LAUNCH_ARCADE), installed && arcade && played);
  }
}

TEST_F(LauncherTest, ButtonsFollowTheInstallationAfterAProgramChangedIt) {
  writeInstalledRegistry();
  addAllPrograms();
  setenv("STANDIN_WRITES_OPTIONS", "1", 1);
  LauncherRun run = runLauncher([&](CDialog& dialog) {
    EXPECT_FALSE(mfctest::press(dialog, IDC_PLAY));  // disabled: no options file yet
    EXPECT_TRUE(mfctest::press(dialog, IDC_PROFILER));
    // The buttons are read again from the live dialog, because run.buttons keeps their state from
    // before the actions.
    for (const auto& button : mfctest::buttons(dialog))
      if (button.id == IDC_PLAY) {
        EXPECT_TRUE(button.enabled);
      }
  });
  // The press on the disabled Play button must have started nothing.
  EXPECT_EQ(startsOf("tarn.exe").size(), 0u);
  EXPECT_FALSE(run.ended);
}

TEST_F(LauncherTest, CaptionsFollowTheFirstReadmeFound) {
  writeInstalledRegistry();
  struct Case {
    // Readme files to create, then the expected row of g_captions. With several files the lowest
    // row wins, whatever order they are listed in: usa, ita and ger together give 2. Without a
    // readme it is row 0.
    std::vector<const char*> readmes;
    int language;
  } cases[] = {
      {{}, 0},
      {{"readme_eng.txt"}, 0},
      {{"readme_fre.txt"}, 1},
      {{"readme_ger.txt"}, 2},
      {{"readme_spa.txt"}, 3},
      {{"readme_ita.txt"}, 4},
      {{"readme_usa.txt"}, 5},
      {{"readme_usa.txt", "readme_ita.txt", "readme_ger.txt"}, 2},
      {{"readme_usa.txt", "readme_eng.txt"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("language " + std::to_string(c.language));
    // Clears the readmes of the previous case, since one left over could win over those of this
    // case.
    for (const char* name : g_readmeNames) unlink(name);
    for (const char* name : c.readmes) writeFile(gameDir_ + "/" + name);
    LauncherRun run = runLauncher();
    const char* const* expected = g_captions[c.language];
    EXPECT_EQ(run.title, expected[kCaptionTitle]);
    EXPECT_EQ(caption(run, IDC_PLAY), expected[kCaptionPlay]);
    EXPECT_EQ(caption(run, IDC_PROFILER), expected[kCaptionProfiler]);
    EXPECT_EQ(caption(run, IDC_EXIT), expected[kCaptionExit]);
    EXPECT_EQ(caption(run, IDC_INSTALL_ARCADE), expected[kCaptionInstallArcade]);
    EXPECT_EQ(caption(run, IDC_LAUNCH_ARCADE), expected[kCaptionLaunchArcade]);
  }
}

TEST_F(LauncherTest, CaptionTableHoldsTheTextsOfEachLanguage) {
  EXPECT_STREQ(g_captions[1][kCaptionTitle], "Programme de lancement");
  EXPECT_STREQ(g_captions[2][kCaptionProfiler], "Profilerstellung");
  EXPECT_STREQ(g_captions[3][kCaptionProfiler], "Administrador de perfiles");
  EXPECT_STREQ(g_captions[4][kCaptionLaunchArcade], "Avvia GameSpy Arcade");
  // Row 5, chosen by readme_usa.txt, must repeat row 0 in every column.
  for (int column = 0; column < kCaptionColumns; ++column) EXPECT_STREQ(g_captions[5][column], g_captions[0][column]);
}

TEST_F(LauncherTest, AReadmeFolderIsNoReadme) {
  writeInstalledRegistry();
  // A folder takes the name of a readme that would win over the Italian one. The Italian title
  // shows that the probe passed it over and went on.
  mkdir((gameDir_ + "/readme_fre.txt").c_str(), 0700);
  writeFile(gameDir_ + "/readme_ita.txt");
  EXPECT_EQ(runLauncher().title, "Avvio");
}

// FIFOs in place of the files the probes open and of the registry: the dialog appears at once
// (opening one would wait for a writer for ever) and a FIFO counts as no file.
TEST_F(LauncherTest, FifosHoldNoProbeBackAndCountAsMissing) {
  struct Case {
    const char* name;
    std::vector<std::string> fifos;
    std::vector<std::string> files;
    const char* title;
    bool playEnabled;
    bool profilerEnabled;
  };
  const std::string registry = root_ + "/registry.reg";
  const Case cases[] = {
      {"the options file and a readme",
       {gameDir_ + "/options.mev", gameDir_ + "/readme_fre.txt"},
       {gameDir_ + "/readme_ger.txt"},
       "Starter",
       false,
       true},
      {"the registry", {registry}, {gameDir_ + "/options.mev"}, "Launcher", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to come before the FIFOs are made: in the second case the registry itself becomes one,
    // and opening that for writing would wait for a reader.
    writeInstalledRegistry();
    for (const std::string& fifo : c.fifos) {
      // mkfifo fails on a name that exists, as the registry file just written does.
      unlink(fifo.c_str());
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << fifo;
    }
    for (const std::string& file : c.files) writeFile(file);
    // The run's outcome, one bit each: the dialog shown, Play enabled, Profiler enabled, the title.
    int outcome = exitCodeInChild(20, [&] {
      LauncherRun run = runLauncher();
      return (run.dialogShown ? 1 : 0) | (enabled(run, IDC_PLAY) ? 2 : 0) | (enabled(run, IDC_PROFILER) ? 4 : 0) |
             (run.title == c.title ? 8 : 0);
    });
    // The first case expects 1 + 4 + 8 = 13 and the second 1 + 8 = 9.
    EXPECT_EQ(outcome, 1 | (c.playEnabled ? 2 : 0) | (c.profilerEnabled ? 4 : 0) | 8);
    // A FIFO left at options.mev would block the next case, which writes a plain file of that
    // name.
    for (const std::string& path : c.fifos) unlink(path.c_str());
    for (const std::string& path : c.files) unlink(path.c_str());
  }
}

TEST_F(LauncherTest, EndsAtOnceWhileTheGameMutexExists) {
  writeInstalledRegistry();
  // The handle stays open while the launcher runs, which keeps the name in existence as a running
  // game would.
  HANDLE mutex = CreateMutexA(NULL, FALSE, "MutexKettle");
  ASSERT_NE(mutex, nullptr);
  LauncherRun run = runLauncher();
  EXPECT_FALSE(run.dialogShown);
  // runLauncher() clears the events before it starts, so an empty list means this run caused none.
  EXPECT_TRUE(mfctest::events().empty());
  CloseHandle(mutex);
  // Closing the only handle frees the name, and the same installation now shows its dialog. That
  // proves the mutex alone had stopped it.
  EXPECT_TRUE(runLauncher().dialogShown);
}

// Another local user made the mutex folder first, open to all, and holds the game's name in it:
// the launcher does not trust that folder, so it shows its dialog all the same.
TEST_F(LauncherTest, AGameMutexInAFolderOfSomeoneElseIsNotBelieved) {
  writeInstalledRegistry();
  const std::string folder = root_ + "/shared-run";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // The mode given to mkdir is cut down by the umask, so opening the folder to everyone takes a
  // separate chmod.
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  // SetUp has saved this variable, so TearDown puts the old value back.
  setenv("KW_WIN32_RUNTIME_DIR", folder.c_str(), 1);
  int planted = open(w32test::mutexLockFile("MutexKettle").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(planted, 0);
  // The lock lasts as long as this descriptor is open, so it has to stay open until the launcher
  // has run.
  ASSERT_EQ(flock(planted, LOCK_SH), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(runLauncher().dialogShown);
  // The dialog alone would also appear if the held name had simply gone unnoticed; the message
  // shows that the folder was examined and refused.
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("not a private folder"), std::string::npos);
  close(planted);
}

}  // namespace
}  // namespace launchertest

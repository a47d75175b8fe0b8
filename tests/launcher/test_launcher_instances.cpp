// Many launchers started at the same moment, as a player double-clicking repeatedly or a
// script would: each decides alone whether the game runs, and none takes another's look at
// the game's mutex for the game.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "launcher_fixture.h"
#include "win32_launcher_testing.h"
#include "windows.h"

namespace launchertest {
namespace {

const char kGameMutex[] = "MutexKettle";

// Starts `count` headless launchers at once and answers how many showed their dialog.
int launchTogether(const std::string& root, int count) {
  int gate[2];
  if (pipe(gate) != 0) return -1;
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    std::string output = root + "/out." + std::to_string(i);
    pid_t child = fork();
    if (child == 0) {
      close(gate[1]);
      char byte;
      while (::read(gate[0], &byte, 1) > 0) {
      }
      int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(100);
      setenv("KW_MFC_HEADLESS", "1", 1);
      unsetenv("KW_MFC_SCRIPT");
      execl(LAUNCHER_PROGRAM, LAUNCHER_PROGRAM, static_cast<char*>(nullptr));
      _exit(101);
    }
    children.push_back(child);
  }
  close(gate[0]);
  close(gate[1]);
  int shown = 0;
  for (int i = 0; i < count; ++i) {
    int status = 0;
    waitpid(children[i], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 100) << status;
    std::ifstream file(root + "/out." + std::to_string(i));
    std::ostringstream text;
    text << file.rdbuf();
    if (text.str().find("title \"Launcher\"") != std::string::npos) ++shown;
  }
  return shown;
}

TEST_F(LauncherTest, LaunchersStartedTogetherAllFollowTheGamesMutex) {
  const int kLaunchers = 100;
  writeInstalledRegistry();
  HANDLE game = CreateMutexA(nullptr, TRUE, kGameMutex);  // this process plays the game
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(launchTogether(root_, kLaunchers), 0);
  CloseHandle(game);
  // The game has ended; its lock file stays behind, as after every run.
  ASSERT_EQ(access(w32test::mutexLockFile(kGameMutex).c_str(), F_OK), 0);
  EXPECT_EQ(launchTogether(root_, kLaunchers), kLaunchers);
}

}  // namespace
}  // namespace launchertest

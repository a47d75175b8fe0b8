// Named mutexes live exactly as long as a process holds them, across processes.
#include <signal.h>
#include <sys/wait.h>

#include "test_win32_launcher_support.h"
#include "windows.h"

namespace w32launchertest {
namespace {

class MutexTest : public ScratchTest {
 protected:
  // A child process that creates the mutex and holds it until it is killed.
  pid_t holdInChild(const char* name) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
      HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
      char byte = mutex ? 1 : 0;
      if (::write(ready[1], &byte, 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 1);
    close(ready[0]);
    close(ready[1]);
    return child;
  }
  static bool exists(const char* name) {
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, name);
    if (mutex) CloseHandle(mutex);
    return mutex != nullptr;
  }
};

TEST_F(MutexTest, ExistsWhileAnotherProcessHoldsIt) {
  EXPECT_FALSE(exists("MutexKettle"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  pid_t child = holdInChild("MutexKettle");
  EXPECT_TRUE(exists("MutexKettle"));
  EXPECT_FALSE(exists("mutexkettle2"));
  // However the holder ends, the name goes with it.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(exists("MutexKettle"));
}

TEST_F(MutexTest, CreatingAnExistingNameOpensIt) {
  HANDLE first = CreateMutexA(nullptr, TRUE, "Global\\odd name/\\*");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  HANDLE second = CreateMutexA(nullptr, FALSE, "Global\\odd name/\\*");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  CloseHandle(first);
  EXPECT_TRUE(exists("Global\\odd name/\\*"));
  CloseHandle(second);
  EXPECT_FALSE(exists("Global\\odd name/\\*"));
}

}  // namespace
}  // namespace w32launchertest

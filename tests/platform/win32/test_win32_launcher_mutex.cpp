// Named mutexes live exactly as long as a process holds them, across processes.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "test_win32_launcher_support.h"
#include "win32_launcher_testing.h"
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

// Children forked by a test: each waits until the gate closes, so that all start at once.
class Gate {
 public:
  Gate() {
    if (pipe(fds_) != 0) ADD_FAILURE() << "no pipe";
  }
  ~Gate() {
    for (int fd : fds_)
      if (fd >= 0) close(fd);
  }
  void waitInChild() {
    close(fds_[1]);
    char byte;
    while (::read(fds_[0], &byte, 1) > 0) {
    }
  }
  void open() {
    close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

enum Outcome : char { kFailed = 0, kFirst = 1, kExisted = 2 };

TEST_F(MutexTest, OfTwoSimultaneousCreatorsExactlyOneIsFirst) {
  const int kPairs = 200, kPairsAtOnce = 25;
  int firstPerPair[kPairs] = {};
  for (int batch = 0; batch < kPairs; batch += kPairsAtOnce) {
    Gate start, release;
    int results[2];
    ASSERT_EQ(pipe(results), 0);
    std::vector<pid_t> children;
    for (int pair = batch; pair < batch + kPairsAtOnce; ++pair) {
      for (int side = 0; side < 2; ++side) {
        pid_t child = fork();
        if (child == 0) {
          close(results[0]);
          start.waitInChild();
          std::string name = "Pair" + std::to_string(pair);
          HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
          char report[2] = {char(pair - batch), !mutex                                   ? kFailed
                                                : GetLastError() == ERROR_ALREADY_EXISTS ? kExisted
                                                                                         : kFirst};
          if (::write(results[1], report, 2) != 2) _exit(1);
          release.waitInChild();  // both hold their handles until both have answered
          _exit(0);
        }
        children.push_back(child);
      }
    }
    close(results[1]);
    start.open();
    for (size_t i = 0; i < children.size(); ++i) {
      char report[2];
      ASSERT_EQ(::read(results[0], report, 2), 2);
      ASSERT_NE(report[1], kFailed);
      if (report[1] == kFirst) ++firstPerPair[batch + report[0]];
    }
    close(results[0]);
    release.open();
    for (pid_t child : children) waitpid(child, nullptr, 0);
  }
  int wrongPairs = 0;
  for (int pair = 0; pair < kPairs; ++pair) wrongPairs += firstPerPair[pair] != 1;
  EXPECT_EQ(wrongPairs, 0);
}

// Many processes probing at once never take one another's probe for a holder, and all of
// them see a holder that is there.
TEST_F(MutexTest, SimultaneousOpensSeeOnlyRealHolders) {
  const int kProcesses = 8, kOpensEach = 200;
  HANDLE earlier = CreateMutexA(nullptr, FALSE, "Probed");  // leaves the lock file behind
  ASSERT_NE(earlier, nullptr);
  CloseHandle(earlier);
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "not held");
    pid_t holder = held ? holdInChild("Probed") : 0;
    Gate start;
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
      pid_t child = fork();
      if (child == 0) {
        start.waitInChild();
        int opened = 0;
        for (int attempt = 0; attempt < kOpensEach; ++attempt) opened += exists("Probed");
        _exit(opened == (held ? kOpensEach : 0) ? 0 : 1);
      }
      children.push_back(child);
    }
    start.open();
    int wrong = 0;
    for (pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      wrong += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    EXPECT_EQ(wrong, 0);
    if (holder) {
      kill(holder, SIGKILL);
      waitpid(holder, nullptr, 0);
    }
  }
}

// Holds a name as another program would without the stand-in: a shared lock on its lock file,
// planted in whatever folder the stand-in would look in.
class PlantedHolder {
 public:
  explicit PlantedHolder(const std::string& lockFile) {
    fd_ = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) flock(fd_, LOCK_SH);
  }
  ~PlantedHolder() {
    if (fd_ >= 0) close(fd_);
  }
  bool holds() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Names are shared only through a runtime folder that is the user's own. Any other may have
// been made by another local user to hold a name for ever: it is refused, with a message, and
// then names are not shared at all.
TEST_F(MutexTest, OnlyAFolderOfTheUsersOwnSharesNames) {
  const std::string elsewhere = root_ + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> make;  // false when it cannot be made here
    bool shared;
  };
  const Case cases[] = {
      {"missing (made private)", [](const std::string&) { return true; }, true},
      {"private", [](const std::string& folder) { return mkdir(folder.c_str(), 0700) == 0; }, true},
      {"open to others",
       [](const std::string& folder) { return mkdir(folder.c_str(), 0700) == 0 && chmod(folder.c_str(), 0777) == 0; },
       false},
      {"readable by others",
       [](const std::string& folder) { return mkdir(folder.c_str(), 0700) == 0 && chmod(folder.c_str(), 0755) == 0; },
       false},
      {"a link to a private folder",
       [&](const std::string& folder) { return symlink(elsewhere.c_str(), folder.c_str()) == 0; }, false},
      {"a file", [](const std::string& folder) { return close(open(folder.c_str(), O_WRONLY | O_CREAT, 0600)) == 0; },
       false},
      {"another user's",
       [](const std::string& folder) {
         // Only a privileged test run can give a folder away.
         return mkdir(folder.c_str(), 0700) == 0 && chown(folder.c_str(), 54321, 54321) == 0;
       },
       false},
  };
  int caseNumber = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = root_ + "/run" + std::to_string(caseNumber++);
    if (!c.make(folder)) {
      std::printf("skipped: %s (not possible for this user)\n", c.name);
      continue;
    }
    struct stat before {};
    lstat(folder.c_str(), &before);
    setenv("KW_WIN32_RUNTIME_DIR", folder.c_str(), 1);
    ::testing::internal::CaptureStderr();
    {
      PlantedHolder planted(w32test::mutexLockFile("MutexKettle"));
      EXPECT_EQ(exists("MutexKettle"), c.shared && planted.holds());
      pid_t child = holdInChild("Held");
      EXPECT_EQ(exists("Held"), c.shared);
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    std::string messages = ::testing::internal::GetCapturedStderr();
    if (c.shared) {
      EXPECT_EQ(messages, "");
      struct stat status;
      ASSERT_EQ(lstat(folder.c_str(), &status), 0);
      EXPECT_TRUE(S_ISDIR(status.st_mode));
      EXPECT_EQ(status.st_mode & 0777, 0700u);
    } else {
      EXPECT_NE(messages.find(folder + " is not a private folder"), std::string::npos) << messages;
      struct stat after {};
      lstat(folder.c_str(), &after);
      EXPECT_EQ(after.st_mode, before.st_mode);  // left as it was
      EXPECT_EQ(after.st_uid, before.st_uid);
    }
  }
}

// A lock file that is a link (planted, since the folder is the user's own) is never followed.
TEST_F(MutexTest, ALockFileThatIsALinkIsNeverFollowed) {
  const std::string target = root_ + "/target";
  PlantedHolder planted(target);
  ASSERT_TRUE(planted.holds());
  const std::string lockFile = w32test::mutexLockFile("Linked");
  ASSERT_EQ(symlink(target.c_str(), lockFile.c_str()), 0);
  EXPECT_FALSE(exists("Linked"));
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "Linked"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  const std::string dangling = w32test::mutexLockFile("Dangling");
  ASSERT_EQ(symlink((root_ + "/made-through-a-link").c_str(), dangling.c_str()), 0);
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "Dangling"), nullptr);
  EXPECT_EQ(access((root_ + "/made-through-a-link").c_str(), F_OK), -1);
}

}  // namespace
}  // namespace w32launchertest

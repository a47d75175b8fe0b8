// CreateProcessA: the Windows command-line rules, the path rule, working folders, waiting
// and exit codes, run with real processes.
#include "test_win32_launcher_support.h"
#include "win32_launcher_testing.h"
#include "windows.h"

namespace w32launchertest {
namespace {

using Words = std::vector<std::string>;

// Checks how a Windows command line becomes a running Linux process: splitting the line into
// words, mapping Windows paths to Linux ones, then starting, waiting for, ending and reading the
// exit code of real processes. The first two parts are tested directly through helpers of w32test,
// the rest through CreateProcessA. The process tests share a script, record.exe, which writes down
// what it was given so that a test can read it back.
TEST(CommandLineTest, SplitsAsWindowsDoes) {
  // Backslashes matter only before a quote: pairs become one backslash each, and an odd one left
  // over makes the quote literal. So three and a quote give one backslash and a quote, while four
  // and a quote give two backslashes and start a quoted part. Two quotes inside a quoted part give
  // one literal quote.
  struct Case {
    const char* line;
    Words words;
  } cases[] = {
      {"prog", {"prog"}},
      {"\"C:\\Program Files\\x.exe\" a b", {"C:\\Program Files\\x.exe", "a", "b"}},
      {"C:\\Program Files\\x.exe a", {"C:\\Program", "Files\\x.exe", "a"}},  // no prefix search
      {"\"C:\\a\\\" b", {"C:\\a\\", "b"}},  // the program token knows no escapes
      // The examples of CommandLineToArgvW's documentation, after a program token.
      {"p \"abc\" d e", {"p", "abc", "d", "e"}},
      {"p a\\\\\\b d\"e f\"g h", {"p", "a\\\\\\b", "de fg", "h"}},
      {"p a\\\\\\\"b c d", {"p", "a\\\"b", "c", "d"}},
      {"p a\\\\\\\\\"b c\" d e", {"p", "a\\\\b c", "d", "e"}},
      {"p \"a\"\"b\"", {"p", "a\"b"}},
      {"  p\t x  ", {"p", "x"}},
      {"p \"\"", {"p", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(w32test::splitCommandLine(c.line), c.words) << c.line;
}

class PathTest : public ScratchTest {};

// Parts that exist take the spelling they have on disk; from the first missing part on, the name
// is kept as written, as in Missing/File. Runs of backslashes become one slash, and a closing one
// stays. Paths without a drive only have their separators changed.
TEST_F(PathTest, MapsDrivesSeparatorsAndCase) {
  mkdir((root_ + "/c/Games").c_str(), 0700);
  mkdir((root_ + "/c/Games/Tarn").c_str(), 0700);
  // The drive's folder is given with a closing slash, yet "D:\x" must map to a path with a single
  // slash before x. The folder itself is not created, so mapping does not depend on it.
  setenv("KW_DRIVE_D", (root_ + "/d/").c_str(), 1);
  struct Case {
    std::string windows;
    std::string linux;
  } cases[] = {
      {"C:\\Games\\Tarn", root_ + "/c/Games/Tarn"},
      {"c:\\GAMES\\tarn\\", root_ + "/c/Games/Tarn/"},  // found without regard to case
      {"C:\\\\Games\\\\\\Tarn\\\\x.exe", root_ + "/c/Games/Tarn/x.exe"},
      {"C:Games", root_ + "/c/Games"},
      {"C:", root_ + "/c"},
      {"D:\\x", root_ + "/d/x"},
      {"C:\\Games\\Missing\\File", root_ + "/c/Games/Missing/File"},
      {"/usr/bin", "/usr/bin"},
      {"sub\\file.txt", "sub/file.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(w32test::mapWindowsPath(c.windows), c.linux) << c.windows;
  unsetenv("KW_DRIVE_D");
}

class ProcessTest : public ScratchTest {
 protected:
  // The base class goes first because the script is written below root_.
  void SetUp() override {
    ScratchTest::SetUp();
    // Writes its command line, folder and arguments to out.txt beside itself, exits with $CODE.
    write(root_ + "/c/record.exe",
          "#!/bin/sh\n"
          "out=\"$(dirname \"$0\")/out.txt\"\n"
          "printf 'line=%s\\n' \"$KW_WIN32_COMMAND_LINE\" >\"$out\"\n"
          "printf 'folder=%s\\n' \"$(pwd)\" >>\"$out\"\n"
          "for a in \"$@\"; do printf 'arg=%s\\n' \"$a\" >>\"$out\"; done\n"
          "exit ${CODE:-0}\n",
          true);
  }
  // CreateProcessA takes a writable command line, so the line is passed by value and the call gets
  // this copy. The null application name makes the first word of the line name the program.
  BOOL start(std::string line, const char* folder, PROCESS_INFORMATION& info) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    return CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder, &startup, &info);
  }
  // 0xDEAD marks a failed start; it lies above 255, the highest exit code a Linux process can
  // report, so it cannot be mistaken for one. The process and thread handles are separate and both
  // need closing.
  DWORD runToEnd(const std::string& line, const char* folder = nullptr) {
    PROCESS_INFORMATION info = {};
    if (!start(line, folder, info)) return 0xDEAD;
    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), DWORD(WAIT_OBJECT_0));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_TRUE(CloseHandle(info.hProcess));
    EXPECT_TRUE(CloseHandle(info.hThread));
    return code;
  }
  std::string output() { return read(root_ + "/c/out.txt"); }
};

// The script sees the untouched line in KW_WIN32_COMMAND_LINE and the split words as its
// arguments. The semicolon and $IFS must arrive as plain text, which shows that no shell reads the
// line.
TEST_F(ProcessTest, StartsTheProgramWithItsArgumentsAndFolder) {
  mkdir((root_ + "/c/work dir").c_str(), 0700);
  EXPECT_EQ(runToEnd("\"C:\\RECORD.exe\" one \"two words\" ;touch$IFS/tmp/x", "C:\\work dir\\"), 0u);
  EXPECT_EQ(output(),
            "line=\"C:\\RECORD.exe\" one \"two words\" ;touch$IFS/tmp/x\n"
            "folder=" +
                root_ +
                "/c/work dir\n"
                "arg=one\narg=two words\narg=;touch$IFS/tmp/x\n");
}

TEST_F(ProcessTest, FindsBareNamesInTheCurrentFolderAndAddsExe) {
  // getcwd allocates the buffer here, hence the free below. The old folder is restored because the
  // current folder belongs to the whole test process.
  char* saved = getcwd(nullptr, 0);
  ASSERT_EQ(chdir((root_ + "/c").c_str()), 0);
  EXPECT_EQ(runToEnd("record"), 0u);
  EXPECT_NE(output().find("folder=" + root_ + "/c\n"), std::string::npos);
  EXPECT_EQ(chdir(saved), 0);
  free(saved);
}

TEST_F(ProcessTest, ReportsExitCodesAndWaitsWithTimeouts) {
  setenv("CODE", "7", 1);
  EXPECT_EQ(runToEnd("C:\\record.exe"), 7u);
  unsetenv("CODE");
  // With exec, sleep takes the shell's place, so ending the process leaves no sleep running on.
  write(root_ + "/c/slow.exe", "#!/bin/sh\nexec sleep 5\n", true);
  PROCESS_INFORMATION info = {};
  ASSERT_TRUE(start("C:\\slow.exe", nullptr, info));
  DWORD code = 0;
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10), DWORD(WAIT_TIMEOUT));
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, DWORD(STILL_ACTIVE));
  EXPECT_TRUE(TerminateProcess(info.hProcess, 3));
  // The thread handle stands for the same process and is signalled at its end too.
  EXPECT_EQ(WaitForSingleObject(info.hThread, INFINITE), DWORD(WAIT_OBJECT_0));
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  // The code given to TerminateProcess is what is reported, although the process was ended from
  // outside.
  EXPECT_EQ(code, 3u);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
}

TEST_F(ProcessTest, FailsForWhatCannotBeStarted) {
  write(root_ + "/c/plain.exe", "not a program\n");
  write(root_ + "/c/pe.exe", "MZ\x90\x00", true);
  mkdir((root_ + "/c/folder.exe").c_str(), 0700);
  struct Case {
    const char* line;
    const char* folder;
    DWORD error;
  } cases[] = {
      {"C:\\missing.exe", nullptr, ERROR_FILE_NOT_FOUND}, {"", nullptr, ERROR_FILE_NOT_FOUND},
      {"C:\\folder.exe", nullptr, ERROR_FILE_NOT_FOUND},  {"C:\\plain.exe", nullptr, ERROR_ACCESS_DENIED},
      {"C:\\pe.exe", nullptr, ERROR_BAD_EXE_FORMAT},      {"C:\\record.exe", "C:\\no such folder", ERROR_DIRECTORY},
  };
  size_t handles = w32test::openKernelHandleCount();
  for (const Case& c : cases) {
    PROCESS_INFORMATION info = {};
    // Cleared for each case, so that an error left by the case before cannot pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(start(c.line, c.folder, info)) << c.line;
    EXPECT_EQ(GetLastError(), c.error) << c.line;
  }
  // A failed start must give back the handles it took on the way, whichever step failed.
  EXPECT_EQ(w32test::openKernelHandleCount(), handles);
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x4321)));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

}  // namespace
}  // namespace w32launchertest

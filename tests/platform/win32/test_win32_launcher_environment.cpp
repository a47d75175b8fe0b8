// Environment expansion, file probes and the shell's "open".
#include <chrono>
#include <cstring>
#include <thread>

#include "test_child_process.h"
#include "test_win32_launcher_support.h"
#include "windows.h"

namespace w32launchertest {
namespace {

// Checks the launcher's Windows calls for environment variables, file probes and opening an
// address against real Linux variables, files and a real opener program. The file and shell tests
// build what they need below root_, where drive C: is the folder c, and compare results and
// last-error codes with what Windows programs expect. Variables set here belong to the whole test
// process, so the tests unset them when done.
TEST(EnvironmentTest, ExpandsSetNamesAndKeepsOthers) {
  setenv("KW_TEST_DIR", "C:\\WINDOWS", 1);
  unsetenv("KW_TEST_UNSET");
  struct Case {
    const char* source;
    const char* result;
  } cases[] = {
      {"%KW_TEST_DIR%\\NOTEPAD.EXE", "C:\\WINDOWS\\NOTEPAD.EXE"},
      {"%KW_TEST_UNSET%\\x", "%KW_TEST_UNSET%\\x"},
      {"%KW_TEST_UNSET%KW_TEST_DIR%", "%KW_TEST_UNSETC:\\WINDOWS"},
      {"100%", "100%"},
      {"%%", "%%"},
      {"", ""},
  };
  // An unset name keeps its text, and its closing percent sign may open the next name: in the
  // third case "%KW_TEST_UNSET" is copied as it stands, then "%KW_TEST_DIR%" is expanded.
  for (const Case& c : cases) {
    char buffer[64];
    DWORD size = ExpandEnvironmentStringsA(c.source, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.result) << c.source;
    // The size counts the terminator, so the empty string gives 1 and "100%" gives 5.
    EXPECT_EQ(size, std::strlen(c.result) + 1) << c.source;
  }
  char tiny[4] = "abc";
  // "C:\WINDOWS" has 10 characters, so 11 bytes are needed. With room for 4 the call answers the
  // needed size and leaves the buffer alone.
  EXPECT_EQ(ExpandEnvironmentStringsA("%KW_TEST_DIR%", tiny, sizeof tiny), 11u);
  EXPECT_STREQ(tiny, "abc");
  EXPECT_EQ(ExpandEnvironmentStringsA(nullptr, tiny, sizeof tiny), 0u);
  unsetenv("KW_TEST_DIR");
}

TEST(EnvironmentTest, GetEnvironmentVariableAnswersLengthsAsWindowsDoes) {
  setenv("KW_TEST_VALUE", "abcdef", 1);
  char buffer[16];
  EXPECT_EQ(GetEnvironmentVariableA("KW_TEST_VALUE", buffer, sizeof buffer), 6u);
  EXPECT_STREQ(buffer, "abcdef");
  // Success answers 6, without the terminator; a buffer that is too small answers 7, with it. A
  // caller tells the two apart by comparing the result with its buffer size.
  EXPECT_EQ(GetEnvironmentVariableA("KW_TEST_VALUE", buffer, 6), 7u);
  unsetenv("KW_TEST_VALUE");
  EXPECT_EQ(GetEnvironmentVariableA("KW_TEST_VALUE", buffer, sizeof buffer), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ENVVAR_NOT_FOUND));
}

class FileTest : public ScratchTest {};

TEST_F(FileTest, ProbesFilesAndFolders) {
  write(root_ + "/c/Options.MEV", "");
  mkdir((root_ + "/c/folder").c_str(), 0700);
  EXPECT_EQ(GetFileAttributesA("C:\\options.mev"), DWORD(FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA("C:\\folder"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesA("C:\\missing"), INVALID_FILE_ATTRIBUTES);
  HANDLE file = CreateFileA("c:\\OPTIONS.mev", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(file, nullptr), 0u);
  EXPECT_TRUE(CloseHandle(file));
  // A folder exists but does not open as a file, so its error must differ from that of a missing
  // name.
  EXPECT_EQ(CreateFileA("C:\\folder", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(CreateFileA("C:\\missing", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// Only a regular file opens, and what is not one is refused at once: a FIFO would make the
// open wait for a writer for ever.
TEST_F(FileTest, OnlyRegularFilesOpenAndNothingWaits) {
  write(root_ + "/c/plain.txt", "text");
  ASSERT_EQ(mkfifo((root_ + "/c/pipe.txt").c_str(), 0600), 0);
  // The link names are relative and resolve from the folder that holds the link, c, not from the
  // current folder.
  ASSERT_EQ(symlink("pipe.txt", (root_ + "/c/to-pipe.txt").c_str()), 0);
  ASSERT_EQ(symlink("plain.txt", (root_ + "/c/to-plain.txt").c_str()), 0);
  struct Case {
    const char* name;
    bool opens;
  } cases[] = {
      {"C:\\plain.txt", true}, {"C:\\to-plain.txt", true}, {"C:\\pipe.txt", false}, {"C:\\to-pipe.txt", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 1: opened and read, 2: refused with ERROR_ACCESS_DENIED.
    int outcome = exitCodeInChild(10, [&] {
      HANDLE file = CreateFileA(c.name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      // Code 3 sets a refusal with some other error apart from the expected one, and 4 below means
      // opened but not read.
      if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED ? 2 : 3;
      char text[8] = {};
      DWORD count = 0;
      // The file holds 4 bytes and the buffer 8, so the read must succeed and report the short
      // count.
      bool read = ReadFile(file, text, sizeof text, &count, nullptr) && count == 4;
      CloseHandle(file);
      return read ? 1 : 4;
    });
    EXPECT_EQ(outcome, c.opens ? 1 : 2);
  }
}

TEST_F(FileTest, ShellOpenPassesTheAddressAsOneArgument) {
  std::string out = root_ + "/opened.txt";
  // The opener ends each argument with a bar, so an address split in two would show two bars. It
  // writes to a .part file and renames it, so the loop below cannot see half an answer.
  write(root_ + "/opener",
        "#!/bin/sh\nprintf '%s|' \"$@\" >\"" + out + ".part\"; mv \"" + out + ".part\" \"" + out + "\"\n", true);
  setenv("KW_SHELL_OPEN", (root_ + "/opener").c_str(), 1);
  // The space, ampersand, semicolon and $(x) would be split or expanded if the address passed
  // through a shell.
  const char* address = "https://example.invalid/a b?c=1&d=$(x);e";
  HINSTANCE result = ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecuteA reports success as a value above 32; smaller ones are error codes.
  EXPECT_GT(reinterpret_cast<intptr_t>(result), 32);
  // The opener runs on its own after the call returns, so its output is polled for about 5 seconds
  // at most (250 times 20 ms).
  for (int i = 0; i < 250 && read(out).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(read(out), std::string(address) + "|");
  EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "print", address, nullptr, nullptr, 1)), SE_ERR_NOASSOC);
  EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", "", nullptr, nullptr, 1)), SE_ERR_FNF);
  setenv("KW_SHELL_OPEN", (root_ + "/no-such-opener").c_str(), 1);
  // A null verb is accepted like "open": the error concerns the opener that cannot be found, not
  // the verb.
  EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, nullptr, address, nullptr, nullptr, 1)), SE_ERR_FNF);
  unsetenv("KW_SHELL_OPEN");
}

}  // namespace
}  // namespace w32launchertest

// The install root cut from the game folder, and how folders and programs are joined.
#include <gtest/gtest.h>

#include "InstallPaths.h"

namespace {

TEST(InstallRootTest, CutsOnlyAWholeLastBinComponent) {
  struct Case {
    const char* exeDir;
    const char* root;
  } cases[] = {
      {"C:\\Games\\Tarn\\bin", "C:\\Games\\Tarn\\"},
      {"C:\\Games\\Tarn\\Bin", "C:\\Games\\Tarn\\"},
      {"C:\\Games\\Tarn\\BIN", "C:\\Games\\Tarn\\"},
      {"C:\\Games\\Tarn\\bin\\", "C:\\Games\\Tarn\\"},  // one trailing backslash is ignored
      {"/opt/tarn/bin", "/opt/tarn/"},
      {"C:\\Games\\Cabin", "C:\\Games\\Cabin"},  // a folder that merely ends in bin
      {"C:\\Games\\Tarn", "C:\\Games\\Tarn"},
      {"C:\\Games\\bin\\x", "C:\\Games\\bin\\x"},
      {"bin", ""},
      {"ab", "ab"},
      {"b", "b"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(InstallRootOf(c.exeDir), c.root) << c.exeDir;
}

TEST(InstallRootTest, JoinsAFileToTheRootWithOneSeparator) {
  EXPECT_STREQ(FileInRoot("C:\\Games\\Tarn\\", "x.exe"), "C:\\Games\\Tarn\\x.exe");
  EXPECT_STREQ(FileInRoot("C:\\Games\\Tarn", "x.exe"), "C:\\Games\\Tarn\\x.exe");
  EXPECT_STREQ(FileInRoot("/opt/tarn/", "x.exe"), "/opt/tarn/x.exe");
  EXPECT_STREQ(FileInRoot("", "x.exe"), "");
}

TEST(InstallRootTest, CommandLinesQuoteTheProgram) {
  EXPECT_STREQ(ProgramCommandLine("C:\\A B\\z.exe"), "\"C:\\A B\\z.exe\"");
  EXPECT_STREQ(ProgramCommandLine("C:\\A B\\z.exe", "+svc tarnquay"), "\"C:\\A B\\z.exe\" +svc tarnquay");
  EXPECT_STREQ(ProgramCommandLine("", "+svc tarnquay"), "");
}

}  // namespace

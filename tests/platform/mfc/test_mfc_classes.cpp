// CString and CFile of the MFC stand-in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "afxwin.h"
#include "test_scratch_folder.h"

namespace {

TEST(CStringTest, PartsClampToTheText) {
  CString text("C:\\Games\\Bin");
  EXPECT_STREQ(text.Right(3), "Bin");
  // A count beyond the length yields the whole text, a negative one yields an empty text, and so
  // does a Mid start past the end.
  EXPECT_STREQ(text.Right(99), "C:\\Games\\Bin");
  EXPECT_STREQ(text.Left(2), "C:");
  EXPECT_STREQ(text.Left(-1), "");
  EXPECT_STREQ(text.Mid(9), "Bin");
  EXPECT_STREQ(text.Mid(20), "");
  EXPECT_EQ(text.Right(3).CompareNoCase("bIN"), 0);
  EXPECT_NE(text.Right(3).Compare("bin"), 0);
  EXPECT_EQ(text.ReverseFind('\\'), 8);
  EXPECT_STREQ("x" + text.Left(1) + '\\' + CString("y"), "xC\\y");
}

TEST(CStringTest, BuffersAndFormatting) {
  CString text;
  char* buffer = text.GetBuffer(10);
  std::strcpy(buffer, "abc");
  // Writing through the raw buffer does not update the length. ReleaseBuffer finds it again from
  // the terminator, giving 3 for "abc".
  text.ReleaseBuffer();
  EXPECT_EQ(text.GetLength(), 3);
  text.Format("%s-%04d", "n", 42);
  EXPECT_STREQ(text, "n-0042");
  // With an explicit length the embedded null is an ordinary character and does not end the text.
  CString counted("ab\0cd", 5);
  EXPECT_EQ(counted.GetLength(), 5);
  // The cast gives the null pointer the type of a text pointer, which selects the constructor
  // under test.
  CString empty(static_cast<LPCTSTR>(nullptr));
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(CFileTest, OpensFilesForReadingOnly) {
  ScratchFolder scratch("mfc-file-");
  ASSERT_TRUE(scratch.made());
  const char* folder = scratch.path().c_str();
  std::string path = scratch / "Options.mev";
  // The temporary stream closes at the end of this statement, so the five bytes are in the file
  // before it is opened below.
  std::ofstream(path) << "12345";
  CFile file;
  ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
  EXPECT_EQ(file.GetLength(), 5u);
  char bytes[8] = {};
  // Eight bytes are requested, but the file ends after five, and the count returned says so.
  EXPECT_EQ(file.Read(bytes, sizeof bytes), 5u);
  file.Close();
  CFileException error;
  EXPECT_FALSE(file.Open(folder, CFile::modeRead, &error));  // a folder is no file
  EXPECT_EQ(error.m_cause, CFileException::accessDenied);
  EXPECT_FALSE(file.Open((std::string(folder) + "/missing").c_str(), CFile::modeRead, &error));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  // The file exists and has just been read, so the refusal is due to the write mode alone.
  EXPECT_FALSE(file.Open(path.c_str(), CFile::modeWrite));
}

}  // namespace
